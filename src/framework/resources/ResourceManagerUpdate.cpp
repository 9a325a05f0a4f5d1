// The resource manager's self-update, archive extraction and checksums: the
// scripts download files into memory, and these operations turn them into
// files of the work or write directory and compare installed files by digest.
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Checksum.h"
#include "framework/resources/PhysfsGuard.h"

namespace {

// Read and decode in steps of this size.
constexpr size_t ChunkSize = 8192;

// One extracted entry is held in memory before it is written; an entry may
// not grow past what a compressed download may expand to, so that a small
// archive cannot exhaust memory.
constexpr size_t ArchiveEntryLimit = ResourceManager::LzmaOutputLimit;

// The decoder may use no more memory than a dictionary as large as the whole
// permitted output needs, whatever the stream's header asks for.
constexpr uint64_t LzmaMemoryLimit = ResourceManager::LzmaOutputLimit + 16 * 1024 * 1024;

// Reads an open file to its end. A read error, or fewer bytes than the length
// the file announces, is a failure: a checksum of part of a file would be
// taken for the file's own.
bool readWholeFile(PHYSFS_File* file, std::string& out)
{
    // PHYSFS_fileLength gives -1 when the length cannot be determined; the comparison at the end
    // is then passed over, and reaching the end of the data counts as success.
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    char buffer[64 * 1024];
    while (true) {
        const PHYSFS_sint64 read = PHYSFS_readBytes(file, buffer, sizeof(buffer));
        if (read < 0)
            return false;
        if (read == 0)
            break;
        // Data is added to what out already holds, so callers pass an empty string: leftover bytes
        // would make the size differ from the announced length.
        out.append(buffer, static_cast<size_t>(read));
    }
    return length < 0 || out.size() == static_cast<uint64_t>(length);
}

// True for "C:/a" and also for "C:a", false for "1:/a". The cast keeps bytes above 127 from
// reaching std::isalpha as negative numbers, which is undefined.
bool hasDriveLetter(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string archiveErrorText(archive* reader)
{
    // libarchive gives a null pointer when no error text is set, and a std::string must not be
    // built from null.
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

} // namespace

// ---------------------------------------------------------------------------
// Downloads

std::optional<std::string> ResourceManager::getDownloadedFile(std::string_view name)
{
    // Normalized before the prefix test, so that the test sees one spelling of the path.
    // "downloads/a.zip" and "a.zip" then ask for the same download.
    std::string relative = normalizeRelativePath(name);
    constexpr std::string_view Prefix = "downloads/";
    if (relative.starts_with(Prefix))
        relative.erase(0, Prefix.size());
    // Without a lookup function the answer is the same as for a name that was not downloaded, so
    // callers have a single case to handle.
    if (!m_downloadLookup)
        return std::nullopt;
    return m_downloadLookup(relative);
}

// Saves a downloaded executable as a new file in the work directory instead of overwriting the one
// at m_executablePath. The body is fetched before the write directory is changed, so a missing
// download leaves that setting alone.
void ResourceManager::updateExecutable(std::string fileName)
{
    // The leading "/" still counts here: "/a" has two characters and is refused, "/ab" passes and
    // becomes "ab".
    if (fileName.size() <= 2) {
        g_logger.fatal("Invalid executable name");
        return;
    }
    if (fileName.starts_with('/'))
        fileName.erase(0, 1);

    // The download cache drops one more leading "/" of its own.
    std::optional<std::string> body;
    if (m_downloadLookup)
        body = m_downloadLookup(fileName.starts_with('/') ? std::string_view(fileName).substr(1) : fileName);
    if (!body) {
        g_logger.fatal("Cannot find executable: {} in downloads", fileName);
        return;
    }

    // The write directory is a setting shared by all writing through the manager, so the current
    // one is remembered and set back once the copy is complete.
    const std::string saved = getWriteDir();
    const bool inWorkDir = setWriteDir(getWorkDir());

    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
    // The seconds go between stem and extension: "client.exe" at second 1700000000 becomes
    // "client-1700000000.exe", and "client" without an extension becomes "client-1700000000". A
    // later update thus gets a higher number.
    const std::string name = m_executablePath.stem().string() + "-" + std::to_string(seconds) +
                             m_executablePath.extension().string();
    g_logger.info("Updating binary file: {}", name);

    // Anywhere but the work directory the launcher would never find it.
    if (!inWorkDir) {
        g_logger.fatal("Can't open {} for writing: {}", name, "the work directory is not writable");
        return;
    }
    PHYSFS_File* file = PHYSFS_openWrite(name.c_str());
    if (!file) {
        g_logger.fatal("Can't open {} for writing: {}", name, physfsErrorText());
        return;
    }

    // The launcher starts the newest copy at the next start, so a copy cut
    // short must not stay behind; and it must be executable like this one.
    const PHYSFS_sint64 written = PHYSFS_writeBytes(file, body->data(), body->size());
    // Closing flushes what is still buffered, so a failed close means lost data even when the
    // write itself reported the full count.
    const bool closed = PHYSFS_close(file) != 0;
    std::string failure;
    if (written < 0 || static_cast<uint64_t>(written) != body->size() || !closed) {
        // A short count need not come with a PhysFS error, so that case gets a message made from
        // the two sizes.
        failure = written < 0 || !closed ? physfsErrorText()
                                         : fmt::format("only {} of {} bytes were written", written, body->size());
    } else {
        std::error_code error;
        // Both calls report through the same error code, and the second runs just when the first
        // succeeded, so the first failure is the one shown. std::filesystem knows nothing of the
        // PhysFS write directory and needs the full path.
        const auto permissions = std::filesystem::status(m_executablePath, error).permissions();
        if (!error)
            std::filesystem::permissions(std::filesystem::path(getWorkDir()) / name, permissions, error);
        if (error)
            failure = error.message();
    }
    // The deletion takes a name relative to the write directory, so it has to happen while that is
    // still the work directory.
    if (!failure.empty()) {
        PHYSFS_delete(name.c_str());
        g_logger.fatal("Can't write {}: {}", name, failure);
        return;
    }
    setWriteDir(saved);
}

// Writes each named download to the work directory. The files are handled one by one: a missing or
// unwritable one is logged and the rest still go through, so an update may be applied in part.
void ResourceManager::updateFiles(const std::set<std::string>& fileNames)
{
    g_logger.info("Updating client, {} files", fileNames.size());

    const std::string saved = getWriteDir();
    // Written anywhere else the files would update nothing.
    const bool inWorkDir = setWriteDir(getWorkDir());

    for (const std::string& fileName : fileNames) {
        if (fileName.empty())
            continue;
        // One leading "/" is dropped, so "/data/a.lua" is written as "data/a.lua". A lone "/" is
        // kept here and becomes the empty name in the lookup below.
        std::string_view name = fileName;
        if (name.size() > 1 && name.starts_with('/'))
            name.remove_prefix(1);
        if (!inWorkDir) {
            g_logger.error("Cannot write file: {}", name);
            continue;
        }

        std::optional<std::string> body;
        if (m_downloadLookup)
            body = m_downloadLookup(name.starts_with('/') ? name.substr(1) : name);
        if (!body)
            g_logger.error("Cannot find file: {} in downloads", name);
        else if (!writeFileBytes(name, body->data(), body->size(), true))
            g_logger.error("Cannot write file: {}", name);
    }

    // The loop wrote nothing in this case, so there is no new file to make visible.
    if (!inWorkDir)
        return;
    setWriteDir(saved);
    // Files just written to the work directory can be read back through the manager once it is
    // among the search paths.
    addSearchPath(getWorkDir(), true);
}

// The caller says through lzma whether the download is compressed; the data is not examined to
// find out. Decompression finishes in memory before anything is written, so a broken stream leaves
// an existing destination file untouched.
bool ResourceManager::writeDownloadedFile(std::string_view name, std::string_view destination, bool lzma)
{
    std::optional<std::string> data = getDownloadedFile(name);
    if (!data) {
        g_logger.error("Cannot find downloaded file '{}'", name);
        return false;
    }
    if (lzma) {
        std::string decompressed;
        if (!decompressLzma(*data, decompressed))
            return false;
        data = std::move(decompressed);
    }
    return writeFileBytes(normalizeRelativePath(destination), data->data(), data->size(), true);
}

bool ResourceManager::writeDownloadedFileToWorkDir(std::string_view name, std::string_view destination, bool lzma)
{
    // The lambda holds references to the parameters, which is fine because it runs within this
    // call.
    return withWorkDirAsWriteDir([&] { return writeDownloadedFile(name, destination, lzma); });
}

// On success output holds the whole decompressed data; on failure it is empty, so a caller cannot
// pick up a partial result. Each way out after the decoder is set up calls lzma_end, which frees
// its memory.
bool ResourceManager::decompressLzma(std::string_view input, std::string& output)
{
    output.clear();
    lzma_stream stream = LZMA_STREAM_INIT;
    // The auto decoder recognizes .xz and the older .lzma format by the header. With flags 0 it
    // stops after the first stream. A stream that needs more than the memory limit makes lzma_code
    // return an error, handled in the loop.
    lzma_ret code = lzma_auto_decoder(&stream, LzmaMemoryLimit, 0);
    if (code != LZMA_OK) {
        g_logger.error("Unable to initialize LZMA decoder: {}", static_cast<int>(code));
        return false;
    }

    stream.next_in = reinterpret_cast<const uint8_t*>(input.data());
    stream.avail_in = input.size();
    uint8_t buffer[ChunkSize];
    while (true) {
        // The buffer is used anew in each round: 20000 bytes of output arrive as 8192, 8192 and
        // 3616.
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        // A truncated stream ends here too: once no progress is possible the
        // decoder answers with an error instead of asking for more input.
        code = lzma_code(&stream, LZMA_FINISH);
        if (code != LZMA_OK && code != LZMA_STREAM_END) {
            lzma_end(&stream);
            output.clear();
            g_logger.error("LZMA decompression failed: {}", static_cast<int>(code));
            return false;
        }
        const size_t produced = sizeof(buffer) - stream.avail_out;
        // Tested before appending, so output does not grow past the limit even for a moment;
        // exactly LzmaOutputLimit bytes are still accepted.
        if (output.size() + produced > LzmaOutputLimit) {
            lzma_end(&stream);
            output.clear();
            g_logger.error("LZMA decompression output exceeded limit ({} bytes)", LzmaOutputLimit);
            return false;
        }
        output.append(reinterpret_cast<const char*>(buffer), produced);
        // The call that reports the end may also have produced data, so this test has to follow
        // the append.
        if (code == LZMA_STREAM_END) {
            lzma_end(&stream);
            return true;
        }
    }
}

// ---------------------------------------------------------------------------
// Archives

std::string ResourceManager::mapArchiveEntryPath(std::string_view entryName, std::string_view rootFilter,
                                                 bool stripRoot)
{
    // Turns the name of an archive entry into a path relative to the destination. An empty result
    // means that the entry is to be skipped.
    std::string entry(entryName);
    std::string filter(rootFilter);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    std::replace(filter.begin(), filter.end(), '\\', '/');
    while (entry.starts_with("./"))
        entry.erase(0, 2);
    // For a filter of slashes alone the search finds nothing and returns npos; std::min turns that
    // into the full length, the filter becomes empty and thus matches everything.
    filter.erase(0, std::min(filter.find_first_not_of('/'), filter.size()));
    // A filter without an extension is taken as a folder: "client" becomes "client/", so that
    // "client2/a.lua" does not match. "client/init.lua" stays as it is and names a file. A folder
    // with a dot in its name has to be given with its closing "/".
    if (!filter.empty() && !std::filesystem::path(filter).has_extension() && !filter.ends_with('/'))
        filter += '/';

    std::string relative;
    if (filter.empty()) {
        relative = entry;
        // Without a filter the root is the first folder: "pack/data/a.lua" becomes "data/a.lua",
        // while "a.lua" has no folder to lose and stays.
        if (stripRoot) {
            const size_t slash = relative.find('/');
            if (slash != std::string::npos)
                relative.erase(0, slash + 1);
        }
    } else {
        // The filter may match at any depth, but it must begin a path component. With "data/" the
        // entry "olddata/x/data/a.lua" is first found at 3, after a "d", and rejected; the next
        // match at 10 follows a "/" and is taken.
        size_t match = entry.find(filter);
        while (match != std::string::npos && match != 0 && entry[match - 1] != '/')
            match = entry.find(filter, match + 1);
        if (match == std::string::npos)
            return {};
        // Folders before the match are dropped either way: the entry above gives "a.lua" with
        // stripRoot and "data/a.lua" without.
        relative = entry.substr(stripRoot ? match + filter.size() : match);
    }
    if (relative.empty())
        return {};

    // Whatever the archive says, an entry lands below the destination: no
    // absolute path, no drive, no climbing out with "..", and no name that
    // only names a directory.
    const std::string normal = std::filesystem::path(relative).lexically_normal().generic_string();
    // After normalizing, a ".." that is left over stands at the front, so looking there is enough:
    // "a/../b" has become "b" and is accepted, "a/../../b" has become "../b" and is refused.
    if (normal.empty() || normal == "." || normal == ".." || normal.starts_with("../") || normal.starts_with('/') ||
        hasDriveLetter(normal) || normal.ends_with('/'))
        return {};
    return normal;
}

// Writes the matching files of a downloaded archive below destination, in archive order and each
// as soon as it is read. A failure ends the run with false but leaves the files written before it.
// True requires at least one written file, so a filter that matches nothing also gives false.
bool ResourceManager::extractDownloadedArchive(std::string_view name, std::string_view destination,
                                               std::string_view rootFilter, bool stripRoot)
{
    const std::optional<std::string> body = getDownloadedFile(name);
    if (!body) {
        g_logger.error("Cannot find downloaded archive '{}'", name);
        return false;
    }
    if (body->empty()) {
        g_logger.error("Downloaded archive '{}' is empty", name);
        return false;
    }

    // libarchive reads straight from the memory of body, which must therefore outlive the reader;
    // being declared first, body is destroyed last. The smart pointer frees the reader on each
    // return.
    const ArchiveReader reader(archive_read_new(), &archive_read_free);
    if (!reader) {
        g_logger.error("Unable to initialize archive reader for '{}'", name);
        return false;
    }
    // Formats and compression filters have to be enabled before the archive is opened, since
    // opening already tries to recognize the data.
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_memory(reader.get(), body->data(), body->size()) != ARCHIVE_OK) {
        g_logger.error("Unable to open downloaded archive '{}': {}", name, archiveErrorText(reader.get()));
        return false;
    }

    std::string target = normalizeRelativePath(destination);
    if (!target.empty() && !target.ends_with('/'))
        target += '/';

    bool extracted = false;
    while (true) {
        archive_entry* entry = nullptr;
        const int code = archive_read_next_header(reader.get(), &entry);
        if (code == ARCHIVE_EOF)
            return extracted;
        // libarchive's warnings are also different from ARCHIVE_OK, so a header read with a
        // warning ends the extraction too.
        if (code != ARCHIVE_OK) {
            g_logger.error("Unable to read archive '{}': {}", name, archiveErrorText(reader.get()));
            return false;
        }

        // The UTF-8 name is missing when libarchive cannot convert it; the raw name then serves
        // instead. With neither, the name is empty and the entry is skipped below.
        const char* pathname = archive_entry_pathname_utf8(entry);
        if (!pathname)
            pathname = archive_entry_pathname(entry);
        const std::string entryName = pathname ? pathname : "";
        const bool directory = entryName.ends_with('/') || entryName.ends_with('\\');
        // Only plain files are made: a link could point the next entry's
        // write anywhere, and devices or pipes have no place in an update.
        const auto type = archive_entry_filetype(entry);
        // Type 0 means that the archive recorded no file type, and such an entry is treated as a
        // plain file.
        const bool plainFile = type == 0 || type == AE_IFREG;
        const std::string relative = mapArchiveEntryPath(entryName, rootFilter, stripRoot);
        if (directory || !plainFile || relative.empty()) {
            archive_read_data_skip(reader.get());
            continue;
        }

        // The entry is collected in full before it is written, so a read error in the middle does
        // not leave half a file.
        std::string data;
        char buffer[ChunkSize];
        while (true) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof(buffer));
            if (read < 0) {
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", entryName, name,
                               archiveErrorText(reader.get()));
                return false;
            }
            if (read == 0)
                break;
            if (data.size() + static_cast<size_t>(read) > ArchiveEntryLimit) {
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", entryName, name,
                               fmt::format("entry exceeds {} bytes", ArchiveEntryLimit));
                return false;
            }
            data.append(buffer, static_cast<size_t>(read));
        }
        if (!writeFileBytes(target + relative, data.data(), data.size(), true))
            return false;
        extracted = true;
    }
}

bool ResourceManager::extractDownloadedArchiveToWorkDir(std::string_view name, std::string_view destination,
                                                        std::string_view rootFilter, bool stripRoot)
{
    return withWorkDirAsWriteDir([&] { return extractDownloadedArchive(name, destination, rootFilter, stripRoot); });
}

// The format is recognized from the data, not from this method's name, so rar archives work here
// as well.
bool ResourceManager::extractDownloadedZip(std::string_view name, std::string_view destination,
                                           std::string_view rootFilter, bool stripRoot)
{
    return extractDownloadedArchive(name, destination, rootFilter, stripRoot);
}

std::map<std::string, std::string> ResourceManager::decompressArchive(std::string_view /*data*/)
{
    return {};
}

std::string ResourceManager::createArchive(const std::map<std::string, std::string>& /*files*/)
{
    return {};
}

// ---------------------------------------------------------------------------
// Checksums

std::string ResourceManager::fileChecksum(const std::string& path)
{
    // The cache is keyed by the path as given and is not compared with the file again, so a file
    // changed after its first checksum still gets the stored one while the entry exists.
    if (const auto cached = m_fileChecksums.find(path); cached != m_fileChecksums.end())
        return cached->second;

    PHYSFS_File* file = physfsRunning() ? PHYSFS_openRead(path.c_str()) : nullptr;
    if (!file)
        return {};
    std::string contents;
    const bool read = readWholeFile(file, contents);
    // Closed before the result is looked at, so that a failed read does not leave the file open.
    PHYSFS_close(file);
    if (!read)
        return {};
    // Reached on success alone: a file that could not be read is not cached and is tried again at
    // the next call.
    return m_fileChecksums[path] = stdext::crc32Hex(contents, false);
}

std::map<std::string, std::string> ResourceManager::filesChecksums(const std::vector<std::string>& paths)
{
    const std::vector<std::string> roots = paths.empty() ? std::vector<std::string>{"/"} : paths;
    std::map<std::string, std::string> result;
    for (const std::string& root : roots) {
        if (root.empty())
            continue;
        // With the leading "/" added, "data/a.lua" and "/data/a.lua" lead to the same key in the
        // result.
        const std::string path = root.starts_with('/') ? root : "/" + root;
        if (!physfsRunning() || !PHYSFS_exists(path.c_str()))
            continue;
        const std::vector<std::string> files =
            isPhysfsDirectory(path) ? listDirectoryFiles(path, true, false, true) : std::vector<std::string>{path};

        for (const std::string& fileName : files) {
            // Roots may overlap, such as "/data" and "/data/a.lua"; a file already in the result
            // is not read twice.
            if (result.contains(fileName))
                continue;
            PHYSFS_File* file = PHYSFS_openRead(fileName.c_str());
            if (!file)
                continue;
            std::string contents;
            // Stricter than fileChecksum: a file of unknown length is left out, as its
            // completeness cannot be checked. Files that fail are absent from the map instead of
            // having an empty checksum.
            const bool read = PHYSFS_fileLength(file) >= 0 && readWholeFile(file, contents);
            PHYSFS_close(file);
            if (read)
                result.emplace(fileName, stdext::crc32Hex(contents, false));
        }
    }
    return result;
}

std::string ResourceManager::selfChecksum()
{
    // An empty string stands for "not computed yet", so a failed attempt is repeated at the next
    // call while a success is kept.
    if (!m_selfChecksum.empty())
        return m_selfChecksum;
    std::ifstream file(m_executablePath, std::ios::binary);
    if (!file)
        return {};
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return {};
    return m_selfChecksum = stdext::crc32Hex(contents, false);
}

// A read that throws becomes an empty string, so scripts get no exception. An existing empty file
// still has a digest, which keeps the two cases apart.
std::string ResourceManager::fileSha256(std::string_view path)
{
    try {
        return stdext::sha256Hex(readFileContents(path));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}

std::string ResourceManager::fileSha256InWorkDir(std::string_view path)
{
    try {
        return stdext::sha256Hex(readFileContentsFromWorkDir(path));
    } catch (const std::exception& e) {
        g_logger.debug("Unable to read workdir file '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}
