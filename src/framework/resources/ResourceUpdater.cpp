/*
 * Installs downloaded files into the work directory, computes checksums of installed files and
 * starts the newest executable. The work goes through m_resources, whose download lookup supplies
 * the file bodies and whose write directory decides where they land; the updating methods switch
 * that directory for a while, so other writes must not run in between. updateExecutable adds a
 * copy with a time in its name, and relaunchNewestExecutable hands the choice among such copies to
 * ExecutableLauncher. CRC results for single files and for the program itself are cached, while
 * the SHA-256 methods read the file at each call.
 */
#include "framework/resources/ResourceUpdater.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Checksum.h"
#include "framework/resources/ExecutableLauncher.h"
#include "framework/resources/PhysfsGuard.h"
#include "framework/resources/ResourceArchives.h"
#include "framework/resources/ResourceManager.h"

namespace {

// Reads an open file to its end. A read error, or fewer bytes than the length
// the file announces, is a failure: a checksum of part of a file would be
// taken for the file's own.
bool readWholeFile(PHYSFS_File* file, std::string& out)
{
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    char buffer[64 * 1024];
    while (true) {
        const PHYSFS_sint64 read = PHYSFS_readBytes(file, buffer, sizeof(buffer));
        if (read < 0)
            return false;
        if (read == 0)
            break;
        out.append(buffer, static_cast<size_t>(read));
    }
    // The comparison relies on out having been empty at the start. A length of -1, meaning
    // unknown, passes without it.
    return length < 0 || out.size() == static_cast<uint64_t>(length);
}

}

bool ResourceUpdater::relaunchNewestExecutable(const std::vector<std::string>& args)
{
    // The first argument is the program path and is left out, so {"client", "-x"} passes on
    // {"-x"}. For an empty list both iterators are end(), since begin() + 1 would be undefined
    // there.
    const std::vector<std::string> afterProgramPath(args.empty() ? args.end() : args.begin() + 1, args.end());
    return ExecutableLauncher::relaunchNewestExecutable(m_resources.m_executablePath, afterProgramPath);
}

void ResourceUpdater::updateExecutable(std::string fileName)
{
    if (fileName.size() <= 2) {
        g_logger.fatal("Invalid executable name");
        return;
    }
    if (fileName.starts_with('/'))
        fileName.erase(0, 1);

    // The download cache drops one more leading "/" of its own.
    std::optional<std::string> body;
    if (m_resources.m_downloadLookup)
        body = m_resources.m_downloadLookup(fileName.starts_with('/') ? std::string_view(fileName).substr(1) : fileName);
    // Checked before anything is written or switched, so a missing download leaves the work
    // directory as it was.
    if (!body) {
        g_logger.fatal("Cannot find executable: {} in downloads", fileName);
        return;
    }

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
    // The launcher builds the name because it is also the one that has to recognize it when it
    // looks for the newest copy.
    const std::string name = ExecutableLauncher::updateExecutableName(m_resources.m_executablePath, seconds);
    g_logger.info("Updating binary file: {}", name);

    // Every failure inside ends the process, so false means only that the work
    // directory could not be written, where alone the launcher would find it.
    const bool written = m_resources.withWorkDirAsWriteDir([&] {
        PHYSFS_File* file = PHYSFS_openWrite(name.c_str());
        if (!file) {
            g_logger.fatal("Can't open {} for writing: {}", name, physfsErrorText());
            return false;
        }
        const PHYSFS_sint64 count = PHYSFS_writeBytes(file, body->data(), body->size());
        // The close result counts as much as the byte count, since buffered data may reach the
        // disk just then.
        const bool closed = PHYSFS_close(file) != 0;
        std::string failure;
        if (count < 0 || static_cast<uint64_t>(count) != body->size() || !closed) {
            failure = count < 0 || !closed ? physfsErrorText()
                                           : fmt::format("only {} of {} bytes were written", count, body->size());
        } else {
            // Executable only once whole: the launcher starts no copy without
            // the execute bit, so a copy cut short is never started.
            std::error_code error;
            // The bits add up to 0755 and replace whatever the file was created with: all rights
            // for the owner, read and execute for the others. The call needs the real path, as
            // std::filesystem does not know the PhysFS write directory.
            std::filesystem::permissions(std::filesystem::path(m_resources.getWorkDir()) / name,
                                         std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec,
                                         error);
            if (error)
                failure = error.message();
        }
        if (!failure.empty()) {
            // Still inside the lambda, where the work directory is the write directory, so the
            // relative name finds the partial copy.
            PHYSFS_delete(name.c_str());
            g_logger.fatal("Can't write {}: {}", name, failure);
            return false;
        }
        return true;
    });
    if (!written)
        g_logger.fatal("Can't open {} for writing: {}", name, "the work directory is not writable");
}

// Each file stands for itself: a failure is logged and the loop goes on, so some files may be new
// and others old afterwards. The set hands over each name once, in sorted order.
void ResourceUpdater::updateFiles(const std::set<std::string>& fileNames)
{
    g_logger.info("Updating client, {} files", fileNames.size());

    const std::string saved = m_resources.getWriteDir();
    // Written anywhere else the files would update nothing.
    const bool inWorkDir = m_resources.setWriteDir(m_resources.getWorkDir());

    for (const std::string& fileName : fileNames) {
        if (fileName.empty())
            continue;
        std::string_view name = fileName;
        if (name.size() > 1 && name.starts_with('/'))
            name.remove_prefix(1);
        if (!inWorkDir) {
            g_logger.error("Cannot write file: {}", name);
            continue;
        }

        std::optional<std::string> body;
        // For "//a.lua" name is "/a.lua" by now and the lookup gets "a.lua"; a missing lookup
        // function ends in the same message as a missing file.
        if (m_resources.m_downloadLookup)
            body = m_resources.m_downloadLookup(name.starts_with('/') ? name.substr(1) : name);
        if (!body)
            g_logger.error("Cannot find file: {} in downloads", name);
        else if (!m_resources.writeFileBytes(name, body->data(), body->size(), true))
            g_logger.error("Cannot write file: {}", name);
    }

    if (!inWorkDir)
        return;
    // The former write directory is set back before the work directory joins the search paths,
    // which makes the new files readable through the manager.
    m_resources.setWriteDir(saved);
    m_resources.addSearchPath(m_resources.getWorkDir(), true);
}

bool ResourceUpdater::writeDownloadedFile(std::string_view name, std::string_view destination, bool lzma)
{
    std::optional<std::string> data = m_resources.getDownloadedFile(name);
    if (!data) {
        g_logger.error("Cannot find downloaded file '{}'", name);
        return false;
    }
    if (lzma) {
        std::string decompressed;
        // On failure this returns before anything is written, and decompressLzma is relied on to
        // report the reason.
        if (!ResourceArchives::decompressLzma(*data, decompressed))
            return false;
        data = std::move(decompressed);
    }
    return m_resources.writeFileBytes(ResourceManager::normalizeRelativePath(destination), data->data(), data->size(),
                                      true);
}

std::string ResourceUpdater::fileChecksum(const std::string& path)
{
    // Refused paths are turned away ahead of the cache and the file system, and look to the caller
    // like a file that cannot be read.
    if (ResourceManager::refusedPath(path))
        return {};
    if (const auto cached = m_fileChecksums.find(path); cached != m_fileChecksums.end())
        return cached->second;

    PHYSFS_File* file = physfsRunning() ? PHYSFS_openRead(path.c_str()) : nullptr;
    if (!file)
        return {};
    std::string contents;
    const bool read = readWholeFile(file, contents);
    PHYSFS_close(file);
    if (!read)
        return {};
    // Stored under the path exactly as given, so "a.lua" and "/a.lua" take separate entries.
    // Failures return earlier and are not stored.
    return m_fileChecksums[path] = stdext::crc32Hex(contents, false);
}

std::map<std::string, std::string> ResourceUpdater::filesChecksums(const std::vector<std::string>& paths)
{
    const std::vector<std::string> roots = paths.empty() ? std::vector<std::string>{"/"} : paths;
    std::map<std::string, std::string> result;
    for (const std::string& root : roots) {
        // Empty and refused roots are passed over while the others are still processed. A list
        // made up of such roots gives an empty map, not the checksums of every file, which just an
        // empty list asks for.
        if (root.empty() || ResourceManager::refusedPath(root))
            continue;
        const std::string path = root.starts_with('/') ? root : "/" + root;
        if (!physfsRunning() || !PHYSFS_exists(path.c_str()))
            continue;
        const std::vector<std::string> files =
            isPhysfsDirectory(path) ? m_resources.listDirectoryFiles(path, true, false, true) : std::vector<std::string>{path};

        for (const std::string& fileName : files) {
            if (result.contains(fileName))
                continue;
            // Each file is read afresh here without a look at m_fileChecksums, so the result may
            // differ from a checksum that fileChecksum stored earlier.
            PHYSFS_File* file = PHYSFS_openRead(fileName.c_str());
            if (!file)
                continue;
            std::string contents;
            const bool read = PHYSFS_fileLength(file) >= 0 && readWholeFile(file, contents);
            PHYSFS_close(file);
            if (read)
                result.emplace(fileName, stdext::crc32Hex(contents, false));
        }
    }
    return result;
}

std::string ResourceUpdater::selfChecksum()
{
    if (!m_selfChecksum.empty())
        return m_selfChecksum;
    std::ifstream file(m_resources.m_executablePath, std::ios::binary);
    if (!file)
        return {};
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return {};
    // Kept from the first success on, so a later change of the file on disk does not alter the
    // answer of this object.
    return m_selfChecksum = stdext::crc32Hex(contents, false);
}

std::string ResourceUpdater::fileSha256(std::string_view path)
{
    // A refused path gives an empty string without a log line, whereas a failed read leaves a
    // debug message.
    if (ResourceManager::refusedPath(path))
        return {};
    try {
        return stdext::sha256Hex(m_resources.readFileContents(path));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}

std::string ResourceUpdater::fileSha256InWorkDir(std::string_view path)
{
    if (ResourceManager::refusedPath(path))
        return {};
    try {
        // Reads by way of the work directory instead of the search paths, so the digest belongs to
        // the copy there even if another search path holds a file of the same name.
        return stdext::sha256Hex(m_resources.readFileContentsFromWorkDir(path));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read workdir file '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}
