/*
 * Offers one virtual file system made of PhysFS mounts and of downloads held in memory, and beside
 * it access to a work directory on the real disk. A whole-file read makes its path absolute, then
 * tries the downloads, the direct reader and PhysFS in that order. Whole-file writes go into
 * PhysFS's single write directory through a temporary file. m_writeDir is kept in step with that
 * directory, and the direct reader must be told whenever the mounts change. init has to run first,
 * and the work directory must be found before the functions that use it.
 */
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <system_error>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/platform/Platform.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/PhysfsGuard.h"

ResourceManager g_resources;

namespace {

// The application's names for its per-user directory and its installed data.
constexpr const char* OrganizationName = "qelt";
constexpr const char* CompactName = "talvuren";

// Resolved paths under this prefix name downloads held in memory; dropping
// its first 10 characters leaves "/" + the download's name.
constexpr std::string_view DownloadMarker = "/downloads/";
// The directory itself, without the closing slash; directoryExists reports it as present though it
// need not be mounted.
constexpr std::string_view DownloadsDirectory = "/downloads";

// Gives forward slashes on every platform, so that the text can be joined with "/" like a virtual
// path.
std::string genericString(const std::filesystem::path& path)
{
    return path.generic_string();
}

} // namespace

bool ResourceManager::refusedPath(std::string_view path)
{
    return Platform::refusedPath(path);
}

// For the functions that report failure by exception; those that return false or an empty result
// ask refusedPath instead.
void ResourceManager::requireUsablePath(std::string_view path)
{
    if (const std::string refusal = stdext::nulPathRefusal(path); !refusal.empty())
        throw stdext::exception("{}", refusal);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void ResourceManager::init(const char* argv0)
{
    // Starting a running PhysFS again would only fail; the running one stays.
    if (!physfsRunning()) {
        if (PHYSFS_init(argv0)) {
            // Symbolic links inside a mounted directory could lead reads and
            // writes anywhere on the disk; the mounted roots are the boundary.
            PHYSFS_permitSymbolicLinks(0);
        } else {
            // Only logged: later operations find PhysFS not running and fail as they do for a
            // missing file.
            g_logger.error("Unable to start the virtual file system");
        }
    }
    // Resolved against the current directory of this moment, so a later change of directory does
    // not alter it.
    m_executablePath = std::filesystem::absolute(g_platform.getExecutablePath());
}

void ResourceManager::terminate()
{
    if (!physfsRunning())
        return;
    PHYSFS_deinit();
    // Shutting PhysFS down drops every mount and the write directory.
    m_searchPaths.clear();
    m_writeDir.clear();
    // Otherwise the direct reader could go on answering from directories that PhysFS has dropped.
    m_directReads.invalidate();
}

std::string ResourceManager::getBaseDir() const
{
    const char* dir = physfsRunning() ? PHYSFS_getBaseDir() : nullptr;
    return dir ? dir : "";
}

std::vector<std::string> ResourceManager::workDirectoryCandidates()
{
    const std::string baseDir = getBaseDir();
    // The order is the preference, as the first directory holding the probe file is taken. PhysFS
    // ends its base directory with a separator, so "../" can follow directly: "/opt/app/" gives
    // "/opt/app/../".
    return {
        g_platform.getCurrentDir(),
        baseDir,
        baseDir + "/game_data/",
        baseDir + "../",
        baseDir + "../share/" + CompactName + "/",
    };
}

bool ResourceManager::findWorkDirectory(std::string_view probeFile)
{
    return findWorkDirectoryAmong(workDirectoryCandidates(), probeFile);
}

void ResourceManager::requireWorkDirectory(std::string_view probeFile)
{
    if (!findWorkDirectory(probeFile))
        g_logger.fatal("Unable to find work directory, the application cannot be initialized.");
}

bool ResourceManager::findWorkDirectoryAmong(const std::vector<std::string>& candidates, std::string_view probeFile)
{
    // Without PhysFS nothing can be mounted, so no candidate could be tested.
    if (!physfsRunning())
        return false;
    const std::string probe(probeFile);
    // Each candidate is mounted in front of the search path just to look for the probe file and is
    // unmounted again when the file is not found. The one that matches stays mounted.
    for (const std::string& candidate : candidates) {
        m_directReads.invalidate();
        if (!PHYSFS_mount(candidate.c_str(), nullptr, 0))
            continue;
        // A directory of that name is no start script.
        PHYSFS_Stat stat;
        if (!PHYSFS_stat(probe.c_str(), &stat) || stat.filetype != PHYSFS_FILETYPE_REGULAR) {
            PHYSFS_unmount(candidate.c_str());
            continue;
        }
        g_logger.debug("Found work dir at '{}'", candidate);
        m_workDir = candidate;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Directories and search path

std::string ResourceManager::getUserDir()
{
    // Asked for once and then kept; while it is empty, a later call tries again. PHYSFS_getPrefDir
    // creates the directory if needed and ends it with a separator, which is why setupUserWriteDir
    // can append a name directly.
    if (m_userDir.empty() && physfsRunning()) {
        const char* dir = PHYSFS_getPrefDir(OrganizationName, CompactName);
        if (dir)
            m_userDir = dir;
    }
    return m_userDir;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    if (refusedPath(appWriteDirName))
        return false;
    // An override replaces the per-user directory as a whole: appWriteDirName is not added to it.
    if (!m_userDirOverride.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(m_userDirOverride, error);
        if (error) {
            g_logger.error("Unable to resolve user directory '{}': {}", m_userDirOverride, error.message());
            return false;
        }
        const std::string absoluteText = genericString(absolute);
        // An existing directory is no error here, so the override may name an old directory or a
        // new one.
        std::filesystem::create_directories(absolute, error);
        if (error) {
            g_logger.error("Unable to create user directory '{}': {}", absoluteText, error.message());
            return false;
        }
        return setWriteDir(absoluteText);
    }

    const std::string userDir = getUserDir();
    const std::string target = userDir + appWriteDirName;
    if (!physfsRunning()) {
        g_logger.error("Unable to create write directory '{}': {}", target, physfsErrorText());
        return false;
    }
    // PhysFS accepts the target when it already exists. setWriteDir then repeats the call so that
    // m_writeDir and the search path follow.
    if (PHYSFS_setWriteDir(target.c_str()))
        return setWriteDir(target);
    // PhysFS creates directories only below its write directory. On a first run the parent
    // therefore becomes the write directory just long enough to make the target in it.
    if (PHYSFS_setWriteDir(userDir.c_str()) && PHYSFS_mkdir(appWriteDirName.c_str()))
        return setWriteDir(target);
    g_logger.error("Unable to create write directory '{}': {}", target, physfsErrorText());
    return false;
}

bool ResourceManager::setWriteDir(const std::string& path, bool /*create*/)
{
    if (refusedPath(path))
        return false;
    if (!physfsRunning() || !PHYSFS_setWriteDir(path.c_str())) {
        g_logger.error("Unable to set write directory '{}': {}", path, physfsErrorText());
        // PhysFS forgets the previous write directory when the new one is
        // refused; keep the one the rest of this object still describes.
        if (physfsRunning() && !m_writeDir.empty())
            PHYSFS_setWriteDir(m_writeDir.c_str());
        return false;
    }
    // The old directory must go before the new one is added. When both are the same, adding first
    // would change nothing, and the removal would then leave the directory unmounted.
    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    m_writeDir = path;
    // Mounted at the end, so a file of the same name in an earlier mount is read in preference to
    // one written here. A failure is only logged, because writing does not depend on the mount.
    if (!addSearchPath(path, false))
        g_logger.error("Unable to add write '{}' directory to search path", path);
    return true;
}

bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    if (refusedPath(path))
        return false;
    if (!physfsRunning())
        return false;
    m_directReads.invalidate();
    std::string mounted = path;
    // With 0 the mount goes in front, with 1 at the end. The front is searched first, so it hides
    // files of the same name further back.
    if (!PHYSFS_mount(path.c_str(), nullptr, pushFront ? 0 : 1)) {
        // Why the path itself failed says more than why a joined guess did.
        const PHYSFS_ErrorCode error = PHYSFS_getLastErrorCode();
        bool found = false;
        // A path that cannot be mounted as given is tried below each known directory, the two
        // texts joined as they stand: "/game/" and "mods" give "/game/mods".
        for (const std::string& searchPath : m_searchPaths) {
            std::string candidate = searchPath + path;
            if (PHYSFS_mount(candidate.c_str(), nullptr, pushFront ? 0 : 1)) {
                // The list keeps the text that was really mounted, since PhysFS needs the same
                // text to unmount it.
                mounted = std::move(candidate);
                found = true;
                break;
            }
        }
        if (!found) {
            // The attempts above have replaced the last error; it is put back for callers that log
            // it, as searchAndAddPackages does.
            PHYSFS_setErrorCode(error);
            return false;
        }
    }
    if (pushFront)
        m_searchPaths.push_front(mounted);
    else
        m_searchPaths.push_back(mounted);
    return true;
}

bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (refusedPath(path))
        return false;
    m_directReads.invalidate();
    if (!physfsRunning() || !PHYSFS_unmount(path.c_str()))
        return false;
    // Done only after PhysFS has let go of the mount. It refuses while a file from there is still
    // open, and the list must then go on naming it.
    std::erase(m_searchPaths, path);
    return true;
}

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt)
{
    if (refusedPath(packagesDir) || refusedPath(packageExt))
        return;
    // The real directory that holds the packages: the mount point that has
    // the directory, joined with the directory's own path below that mount.
    std::string directory = getRealDir(packagesDir);
    // The slash is added only when it is missing, as a mounted directory may be reported with or
    // without one.
    if (!directory.ends_with('/'))
        directory += '/';
    // For the mount "/game" and the packages directory "/mods" the prefix becomes "/game/mods/",
    // so that "a.zip" is mounted as "/game/mods/a.zip".
    const std::string relative = normalizeRelativePath(resolvePath(packagesDir));
    if (!relative.empty())
        directory += relative.ends_with('/') ? relative : relative + "/";

    // The list is complete before the first mount, so new packages cannot change it. It is sorted
    // and each package goes in front of the last, so a file in "b.zip" wins over the same file in
    // "a.zip".
    for (const std::string& entry : listDirectoryFiles(packagesDir, false, false, false)) {
        if (!entry.ends_with(packageExt))
            continue;
        const std::string package = directory + entry;
        if (!addSearchPath(package, true))
            g_logger.error("Unable to read package '{}': {}", package, physfsErrorText());
    }
}

// ---------------------------------------------------------------------------
// Paths

std::string ResourceManager::resolvePath(std::string_view path)
{
    // An absolute path is kept and a relative one is put below the directory the source path
    // provider names: "b.lua" with "/modules/a" gives "//modules/a/b.lua", and the replacement at
    // the end makes it "/modules/a/b.lua". Without a provider the result is "/b.lua".
    std::string result;
    if (path.starts_with('/')) {
        result = path;
    } else if (m_drawingThreadTest && m_drawingThreadTest()) {
        // Where the test holds, the provider is not called and the path counts from the root.
        result = "/" + std::string(path);
    } else {
        const std::string scriptDir = m_sourcePathProvider ? m_sourcePathProvider() : std::string();
        result = "/" + scriptDir + "/" + std::string(path);
    }
    stdext::replaceAll(result, "//", "/");
    return result;
}

std::string ResourceManager::guessFilePath(const std::string& fileName, std::string_view type)
{
    // With the type "lua", "a.lua" is returned as it is and "a" becomes "a.lua".
    if (isFileType(fileName, type))
        return fileName;
    return fileName + "." + std::string(type);
}

bool ResourceManager::isFileType(std::string_view fileName, std::string_view type)
{
    // The length is compared first because it keeps the index in range: for "a.lua" and "lua" it
    // is 5 - 3 - 1 = 1, the dot. "lua" alone does not match, ".lua" does.
    return fileName.size() > type.size() && fileName.ends_with(type) &&
           fileName[fileName.size() - type.size() - 1] == '.';
}

std::string ResourceManager::getRealDir(std::string_view path)
{
    if (refusedPath(path))
        return {};
    // PhysFS names the mounted directory or archive that holds the file, not the file's own
    // directory. The result is empty when the path is found nowhere.
    const char* dir = physfsRunning() ? PHYSFS_getRealDir(resolvePath(path).c_str()) : nullptr;
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(std::string_view path)
{
    return getRealDir(path) + "/" + std::string(path);
}

std::string ResourceManager::getFileName(std::string_view path)
{
    return std::filesystem::path(path).filename().string();
}

int64_t ResourceManager::getFileTime(std::string_view path)
{
    return g_platform.getFileModificationTime(getRealPath(path));
}

// ---------------------------------------------------------------------------
// Downloads held in memory

std::optional<std::string_view> ResourceManager::downloadName(std::string_view resolvedPath)
{
    // Only a path that begins with the marker names a download: a directory
    // called "downloads" deeper in the tree is an ordinary directory.
    if (!resolvedPath.starts_with(DownloadMarker))
        return std::nullopt;
    // "/downloads/a.zip" gives "a.zip", and "/downloads/" gives an empty name that still counts as
    // a download's. The view points into resolvedPath and is valid only as long as that text.
    return resolvedPath.substr(DownloadMarker.size());
}

std::optional<std::string> ResourceManager::findDownload(std::string_view resolvedPath)
{
    const auto name = downloadName(resolvedPath);
    // Without a lookup there are no downloads, and a read goes on to the mounted files.
    if (!name || !m_downloadLookup)
        return std::nullopt;
    return m_downloadLookup(*name);
}

// ---------------------------------------------------------------------------
// Existence

bool ResourceManager::fileExists(std::string_view fileName)
{
    if (refusedPath(fileName))
        return false;
    const std::string path = resolvePath(fileName);
    // A path under the marker is answered from the downloads alone; the mounted directories are
    // not asked.
    if (downloadName(path))
        return findDownload(path).has_value();
    // PHYSFS_exists is true for a directory as well, so directories are ruled out separately.
    return physfsRunning() && PHYSFS_exists(path.c_str()) && !directoryExists(fileName);
}

bool ResourceManager::directoryExists(std::string_view directoryName)
{
    if (refusedPath(directoryName))
        return false;
    // Compares the text as it was given: a relative "downloads" does not match and is looked up in
    // the mounts.
    if (directoryName == DownloadsDirectory)
        return true;
    return isPhysfsDirectory(resolvePath(directoryName));
}

bool ResourceManager::fileExistsInWorkDir(std::string_view path)
{
    if (refusedPath(path))
        return false;
    // The path is checked twice: here as text, and in realWorkDirPath on the disk with its links
    // followed.
    const std::string relative = sanitizeWorkDirPath(path);
    if (relative.empty())
        return false;
    std::error_code error;
    const auto real = realWorkDirPath(relative);
    // An error while asking, such as a missing permission, counts as a file that is not there.
    return real && std::filesystem::exists(*real, error) && !error;
}

std::optional<std::filesystem::path> ResourceManager::realWorkDirPath(const std::string& relative) const
{
    // The path's text stays inside; a symbolic link on the way may still lead
    // out, so the file's real place is what is checked.
    std::error_code error;
    // canonical needs a directory that exists, so nothing is returned once the work directory has
    // vanished.
    const std::filesystem::path root = std::filesystem::canonical(m_workDir, error);
    if (error)
        return std::nullopt;
    // Follows the links in the part of the path that exists and keeps the rest as text, so a file
    // that is not there yet also gets an answer.
    const std::filesystem::path real = std::filesystem::weakly_canonical(root / relative, error);
    if (error)
        return std::nullopt;
    // For the root "/game", "/game/a/b" gives "a/b" and passes, while "/game2/x" gives
    // "../game2/x" and is refused. A plain comparison of prefixes would take the second for a path
    // inside.
    const std::filesystem::path inside = real.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..")
        return std::nullopt;
    return real;
}

// ---------------------------------------------------------------------------
// Reading

std::string ResourceManager::readFileContents(std::string_view fileName)
{
    requireUsablePath(fileName);
    const std::string path = resolvePath(fileName);
    // A download comes before a mounted file of the same path.
    if (auto download = findDownload(path))
        return std::move(*download);
    if (!physfsRunning())
        throw stdext::exception("unable to open file '{}': {}", path, physfsErrorText());
    // No value means that PhysFS must answer, not that the file is missing.
    if (auto contents = m_directReads.read(path))
        return std::move(*contents);

    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", path, physfsErrorText());

    std::string contents;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    // PhysFS gives -1 when it cannot tell the length; the other branch deals with that.
    if (length >= 0) {
        if (static_cast<uint64_t>(length) > contents.max_size()) {
            PHYSFS_close(file);
            throw stdext::exception("unable to read file '{}': file is too large", path);
        }
        contents.resize(static_cast<size_t>(length));
        const PHYSFS_sint64 read = PHYSFS_readBytes(file, contents.data(), contents.size());
        if (read != length) {
            // The text is taken before PHYSFS_close, which may set an error of its own.
            const std::string error = read < 0 ? physfsErrorText() : "file is shorter than its length";
            PHYSFS_close(file);
            throw stdext::exception("unable to read file '{}': {}", path, error);
        }
    } else {
        // A length the archive cannot tell: read until the end.
        char buffer[64 * 1024];
        while (true) {
            const PHYSFS_sint64 read = PHYSFS_readBytes(file, buffer, sizeof(buffer));
            if (read < 0) {
                const std::string error = physfsErrorText();
                PHYSFS_close(file);
                throw stdext::exception("unable to read file '{}': {}", path, error);
            }
            contents.append(buffer, static_cast<size_t>(read));
            // A read that does not fill the buffer has met the end. A file of exactly 65536 bytes
            // takes a second round, which delivers 0 bytes.
            if (static_cast<size_t>(read) < sizeof(buffer))
                break;
        }
    }
    PHYSFS_close(file);
    return contents;
}

void ResourceManager::readIntoStream(std::string_view fileName, std::iostream& stream)
{
    const std::string contents = readFileContents(fileName);
    if (contents.empty()) {
        // Tells a caller that reads until the end that there is nothing to read; the stream's
        // contents are not touched.
        stream.setstate(std::ios::eofbit);
        return;
    }
    // A stream with an error or end flag set would ignore the write, so the flags go first. The
    // read position is then set to the beginning.
    stream.clear();
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    stream.seekg(0, std::ios::beg);
}

// Neither downloads nor the direct reader are asked, because the stream works on a PhysFS handle.
// From here on the FileStream owns that handle and closes it.
FileStreamPtr ResourceManager::openForReading(std::string_view fileName)
{
    requireUsablePath(fileName);
    const std::string path = resolvePath(fileName);
    PHYSFS_File* file = physfsRunning() ? PHYSFS_openRead(path.c_str()) : nullptr;
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", path, physfsErrorText());
    return std::make_shared<FileStream>(path, file, false);
}

std::string ResourceManager::readFileContentsFromWorkDir(std::string_view path)
{
    requireUsablePath(path);
    const std::string relative = sanitizeWorkDirPath(path);
    if (relative.empty())
        throw stdext::exception("invalid workdir file path '{}'", path);
    // Used for the messages alone, so that they show the path as the caller knows it.
    const std::string fullPath = genericString(std::filesystem::path(m_workDir) / relative);
    const auto real = realWorkDirPath(relative);
    if (!real)
        throw stdext::exception("unable to open workdir file '{}': it is not inside the work directory", fullPath);
    // Opens the place that was checked, with its links already followed, rather than the path as
    // given.
    std::ifstream file(*real, std::ios::binary);
    if (!file)
        throw stdext::exception("unable to open workdir file '{}'", fullPath);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw stdext::exception("unable to read workdir file '{}'", fullPath);
    return contents;
}

// ---------------------------------------------------------------------------
// Writing

bool ResourceManager::writeFileContents(std::string_view fileName, std::string_view data)
{
    // Creates no parent directories, so a write into a missing directory fails;
    // writeFileContentsToWorkDir does create them.
    return writeFileBytes(fileName, data.data(), data.size(), false);
}

bool ResourceManager::writeFileBytes(std::string_view fileName, const void* bytes, uint64_t size,
                                     bool createDirectories)
{
    if (refusedPath(fileName))
        return false;
    // A write counts from the write directory and not from the script's, so resolvePath is not
    // used: "/mods/a.lua" becomes "mods/a.lua".
    const std::string name = normalizeRelativePath(fileName);
    if (createDirectories) {
        const std::string parent = std::filesystem::path(name).parent_path().generic_string();
        // A plain file name has no parent, and nothing needs to be created for it.
        if (!parent.empty() && !createWriteDirectories(parent))
            return false;
    }
    // The result is the reason of the failure, and an empty text means success.
    const std::string failure = replaceWriteDirFile(name, bytes, size);
    if (failure.empty())
        return true;
    g_logger.error("Unable to write file '{}': {}", name, failure);
    return false;
}

// Differs from writeFileContents in throwing the reason rather than logging it; it creates no
// parent directories either.
void ResourceManager::saveFile(std::string_view fileName, std::string_view data)
{
    requireUsablePath(fileName);
    const std::string name = normalizeRelativePath(fileName);
    if (const std::string failure = replaceWriteDirFile(name, data.data(), data.size()); !failure.empty())
        throw stdext::exception("failed to write file '{}': {}", name, failure);
}

std::string ResourceManager::replaceWriteDirFile(const std::string& name, const void* bytes, uint64_t size)
{
    // The old file stays whole until the new one is complete: the bytes go to
    // a file beside it, which replaces it only once written, flushed and closed.
    const std::string temporary = name + ".saving";
    PHYSFS_File* file = physfsRunning() ? PHYSFS_openWrite(temporary.c_str()) : nullptr;
    if (!file)
        return physfsErrorText();
    // A short write (a full disk) or a failed final flush loses data: the
    // caller must hear about it.
    const PHYSFS_sint64 written = PHYSFS_writeBytes(file, bytes, size);
    std::string failure;
    if (written < 0 || static_cast<uint64_t>(written) != size)
        failure = written < 0 ? physfsErrorText() : fmt::format("only {} of {} bytes were written", written, size);
    // The file is closed after a bad write too, as it must not stay open when it is deleted. An
    // error from closing counts only when there was none before, so the first cause is reported.
    if (!PHYSFS_close(file) && failure.empty())
        failure = physfsErrorText();
    if (failure.empty()) {
        // PhysFS cannot rename, so the real paths are built from its write directory. Both names
        // lie side by side, so the rename stays within one directory and need not copy the bytes.
        const std::filesystem::path directory = PHYSFS_getWriteDir();
        std::error_code error;
        std::filesystem::rename(directory / temporary, directory / name, error);
        if (!error)
            return {};
        failure = error.message();
    }
    // Reached only on a failure: the incomplete file goes, and the file under the final name is
    // left as it was.
    PHYSFS_delete(temporary.c_str());
    return failure;
}

// PHYSFS_openWrite empties an existing file at once. There is no temporary file here, so the old
// contents are gone before the first write through the stream.
FileStreamPtr ResourceManager::openForWriting(std::string_view fileName)
{
    requireUsablePath(fileName);
    const std::string name(fileName);
    PHYSFS_File* file = physfsRunning() ? PHYSFS_openWrite(name.c_str()) : nullptr;
    if (!file)
        throw stdext::exception("failed to create file '{}': {}", name, physfsErrorText());
    return std::make_shared<FileStream>(name, file, true);
}

bool ResourceManager::withWorkDirAsWriteDir(const std::function<bool()>& writes)
{
    // Must be read before setWriteDir below replaces it.
    const std::string saved = getWriteDir();
    // When this fails, setWriteDir has left the earlier write directory in force, so there is
    // nothing to restore.
    if (!setWriteDir(getWorkDir()))
        return false;
    // PhysFS has only one write directory, so whatever is written during this call lands in the
    // work directory.
    const bool result = writes();
    if (saved.empty()) {
        // There was no write directory before: the work directory must not
        // stay writable for every later write.
        PHYSFS_setWriteDir(nullptr);
        // m_writeDir still names the work directory here, so it is unmounted before the name is
        // cleared.
        removeSearchPath(m_writeDir);
        m_writeDir.clear();
    } else {
        setWriteDir(saved);
    }
    // On either way above the work directory has left the search path as the outgoing write
    // directory. It is mounted again so that its files stay readable, this time in front.
    addSearchPath(getWorkDir(), true);
    return result;
}

bool ResourceManager::writeFileContentsToWorkDir(std::string_view fileName, std::string_view data)
{
    // Passes true for the directories, so "mods/a/b.lua" also creates "mods" and "mods/a" where
    // they are missing.
    return withWorkDirAsWriteDir([&] { return writeFileBytes(fileName, data.data(), data.size(), true); });
}

bool ResourceManager::makeDir(const std::string& path)
{
    if (refusedPath(path))
        return false;
    // The path counts from the write directory as it was given; deleteFile, in contrast, resolves
    // a relative path against the script's directory first.
    return physfsRunning() && PHYSFS_mkdir(path.c_str()) != 0;
}

bool ResourceManager::deleteFile(std::string_view path)
{
    if (refusedPath(path))
        return false;
    return physfsRunning() && PHYSFS_delete(resolvePath(path).c_str()) != 0;
}

bool ResourceManager::createWriteDirectories(const std::string& directory)
{
    if (!physfsRunning()) {
        g_logger.error("Unable to create directory '{}': {}", directory, physfsErrorText());
        return false;
    }
    std::string prefix;
    // Goes one level at a time, so that an error can name the level that failed: "a/b/c" is tried
    // as "a", "a/b" and "a/b/c".
    for (const auto& component : std::filesystem::path(directory)) {
        const std::string part = component.generic_string();
        // These parts name no directory of their own and would only put stray separators into the
        // prefix.
        if (part.empty() || part == "." || part == "/")
            continue;
        prefix = prefix.empty() ? part : prefix + "/" + part;
        PHYSFS_Stat stat;
        if (PHYSFS_stat(prefix.c_str(), &stat)) {
            // A file in the place of a directory cannot be replaced by one, so the whole path is
            // given up here.
            if (stat.filetype != PHYSFS_FILETYPE_DIRECTORY) {
                g_logger.error("Unable to create directory '{}': path is a file", prefix);
                return false;
            }
            continue;
        }
        if (!PHYSFS_mkdir(prefix.c_str())) {
            g_logger.error("Unable to create directory '{}': {}", prefix, physfsErrorText());
            return false;
        }
    }
    return true;
}

std::string ResourceManager::normalizeRelativePath(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    // All leading slashes go: "//a/b" becomes "a/b", and a path of nothing but slashes becomes
    // empty. Any ".." is kept, so a caller that needs a boundary must check for it.
    const size_t first = result.find_first_not_of('/');
    return first == std::string::npos ? std::string() : result.substr(first);
}

std::string ResourceManager::sanitizeWorkDirPath(std::string_view path)
{
    const std::string relative = normalizeRelativePath(path);
    if (relative.empty())
        return {};
    // Inner steps are resolved before the test: "a/../b" becomes "b" and is accepted, "a/../../b"
    // becomes "../b" and is refused, and "a/.." becomes ".", which names no file.
    const std::string normal = std::filesystem::path(relative).lexically_normal().generic_string();
    if (normal.empty() || normal == "." || normal == ".." || normal.starts_with("../") || normal.starts_with('/'))
        return {};
    // A drive letter ("C:/x", "C:x") names a place outside the work directory
    // on the systems that have them; such a path is never a work-directory file.
    if (normal.size() >= 2 && std::isalpha(static_cast<unsigned char>(normal[0])) && normal[1] == ':')
        return {};
    return normal;
}

// ---------------------------------------------------------------------------
// Listing

std::vector<std::string> ResourceManager::listDirectoryFiles(std::string_view directoryPath, bool fullPath, bool raw,
                                                             bool recursive)
{
    if (refusedPath(directoryPath))
        return {};
    std::vector<std::string> files;
    // With raw the path goes to PhysFS as given, and the script's directory plays no part.
    const std::string dir = raw ? std::string(directoryPath) : resolvePath(directoryPath);
    char** entries = physfsRunning() ? PHYSFS_enumerateFiles(dir.c_str()) : nullptr;
    if (!entries)
        return files;

    std::vector<std::string> names;
    // The list ends with a null pointer. The names are copied so that it can be freed at once and
    // nothing below has to release it.
    for (char** entry = entries; *entry; ++entry)
        names.emplace_back(*entry);
    PHYSFS_freeList(entries);
    // PhysFS promises no order. Sorting makes the result repeatable, and the order in which
    // packages are mounted rests on it.
    std::sort(names.begin(), names.end());

    for (std::string& name : names) {
        // The root already ends with a slash: "/" and "a.lua" give "/a.lua", "/mods" and "a.lua"
        // give "/mods/a.lua".
        std::string entry = fullPath ? (dir == "/" ? dir + name : dir + "/" + name) : std::move(name);
        if (recursive && directoryExists("/" + entry)) {
            std::vector<std::string> inner = listDirectoryFiles(entry, fullPath, raw, recursive);
            files.insert(files.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
        } else {
            files.push_back(std::move(entry));
        }
    }
    return files;
}

std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive)
{
    if (refusedPath(path))
        return {};
    // This listing works on paths of the real disk, unlike listDirectoryFiles, so the path is
    // looked for there and not in the mounts.
    if (!std::filesystem::exists(path))
        return {};
    return collectDirectoryFiles(path, filenameOnly, recursive);
}

std::vector<std::string> ResourceManager::collectDirectoryFiles(const std::filesystem::path& directory,
                                                                bool filenameOnly, bool recursive)
{
    std::vector<std::string> files;
    const std::string dir = genericString(directory);
    // The listing has a lasting effect: the directory goes to the front of the search path and
    // stays there, and with recursive each subdirectory entered later goes before it.
    addSearchPath(dir, true);
    // The iterator gives the entries in no fixed order, and they are not sorted afterwards.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        // With recursive a directory is replaced by its files; without it the directory's own name
        // is listed among them.
        if (recursive && entry.is_directory()) {
            std::vector<std::string> inner = collectDirectoryFiles(entry.path(), filenameOnly, recursive);
            files.insert(files.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
        } else if (filenameOnly) {
            files.push_back(entry.path().filename().string());
        } else {
            files.push_back(dir + "/" + entry.path().filename().string());
        }
    }
    return files;
}

// ---------------------------------------------------------------------------
// Downloads, archives and the self-update

std::optional<std::string> ResourceManager::getDownloadedFile(std::string_view name)
{
    // The prefix is optional: "/downloads/a.zip", "downloads/a.zip" and "a.zip" all ask for
    // "a.zip".
    std::string relative = normalizeRelativePath(name);
    constexpr std::string_view Prefix = "downloads/";
    if (relative.starts_with(Prefix))
        relative.erase(0, Prefix.size());
    if (!m_downloadLookup)
        return std::nullopt;
    return m_downloadLookup(relative);
}

bool ResourceManager::writeDownloadedFileToWorkDir(std::string_view name, std::string_view destination, bool lzma)
{
    // The lambda holds the arguments by reference, which is enough because it runs before
    // withWorkDirAsWriteDir returns.
    return withWorkDirAsWriteDir([&] { return writeDownloadedFile(name, destination, lzma); });
}

bool ResourceManager::extractDownloadedArchiveToWorkDir(std::string_view name, std::string_view destination,
                                                        std::string_view rootFilter, bool stripRoot)
{
    // The extraction writes into whichever write directory is set, so the destination counts from
    // the work directory here.
    return withWorkDirAsWriteDir([&] { return extractDownloadedArchive(name, destination, rootFilter, stripRoot); });
}

