#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/resources/DirectFileReader.h"
#include "framework/resources/ResourceArchives.h"
#include "framework/resources/ResourceUpdater.h"

class FileStream;
using FileStreamPtr = std::shared_ptr<FileStream>;

// The program's single way to reach files: a PhysFS search path (the work
// directory, added directories and package archives) for every read, one
// write directory for every write, and the files the HTTP client downloaded
// into memory, served under "/downloads/".
class ResourceManager
{
public:
    // Services of other subsystems that path resolution and the download cache
    // depend on. Each is set once by its owner at start-up; until then the
    // resource manager behaves as if no script ran, no draw pool was being
    // prepared and nothing was downloaded.
    //
    // The directory of the Lua script that is running, without a leading "/";
    // empty when none. The Lua engine installs LuaInterface::getCurrentSourcePath.
    using SourcePathProvider = std::function<std::string()>;
    // True on a thread that is preparing a draw pool.
    using DrawingThreadTest = std::function<bool()>;
    // Looks up a finished download by its name (without a leading "/") and
    // returns a copy of its body.
    using DownloadLookup = std::function<std::optional<std::string>(std::string_view name)>;

    void setSourcePathProvider(SourcePathProvider provider) { m_sourcePathProvider = std::move(provider); }
    void setDrawingThreadTest(DrawingThreadTest test) { m_drawingThreadTest = std::move(test); }
    void setDownloadLookup(DownloadLookup lookup) { m_downloadLookup = std::move(lookup); }

    // Start-up and shutdown.
    void init(const char* argv0);
    void setUserDirOverride(const std::string& path) { m_userDirOverride = path; }
    // Starts a newer copy of the executable that an update left beside it
    // (ExecutableLauncher); true when one was started and this run should end.
    bool relaunchNewestExecutable(const std::vector<std::string>& args) { return m_updater.relaunchNewestExecutable(args); }
    bool findWorkDirectory(std::string_view probeFile);
    // The start-up form: without a work directory the program cannot run, so
    // this ends the process with a fatal line when none is found.
    void requireWorkDirectory(std::string_view probeFile);
    // The candidates findWorkDirectory tries, in order.
    std::vector<std::string> workDirectoryCandidates();
    // Mounts the first candidate that holds probeFile and makes it the work
    // directory; every other candidate is left unmounted.
    bool findWorkDirectoryAmong(const std::vector<std::string>& candidates, std::string_view probeFile);
    void terminate();
    std::string getExecutablePath() const { return m_executablePath.string(); }
    std::string getBaseDir() const;

    // Directories and search path.
    std::string getWorkDir() const { return m_workDir; }
    std::string getWriteDir() const { return m_writeDir; }
    std::string getUserDir();
    bool setupUserWriteDir(const std::string& appWriteDirName);
    bool setWriteDir(const std::string& path, bool create = false);
    bool addSearchPath(const std::string& path, bool pushFront = false);
    bool removeSearchPath(const std::string& path);
    std::deque<std::string> getSearchPaths() const { return m_searchPaths; }
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt);

    // Paths.
    std::string resolvePath(std::string_view path);
    std::string guessFilePath(const std::string& fileName, std::string_view type);
    bool isFileType(std::string_view fileName, std::string_view type);
    std::string getRealDir(std::string_view path);
    std::string getRealPath(std::string_view path);
    std::string getFileName(std::string_view path);
    int64_t getFileTime(std::string_view path);

    // Existence.
    bool fileExists(std::string_view fileName);
    bool directoryExists(std::string_view directoryName);
    bool fileExistsInWorkDir(std::string_view path);

    // Reading.
    // The body of the download a resolved path under "/downloads/" names;
    // nothing for any other path or a download that does not exist.
    std::optional<std::string> findDownload(std::string_view resolvedPath);
    std::string readFileContents(std::string_view fileName);
    void readIntoStream(std::string_view fileName, std::iostream& stream);
    FileStreamPtr openForReading(std::string_view fileName);
    std::string readFileContentsFromWorkDir(std::string_view path);

    // Writing; every write lands in the write directory.
    bool writeFileContents(std::string_view fileName, std::string_view data);
    bool writeFileBytes(std::string_view fileName, const void* bytes, uint64_t size, bool createDirectories);
    // The same write for a caller that reports the failure itself: thrown,
    // with its reason, instead of logged.
    void saveFile(std::string_view fileName, std::string_view data);
    FileStreamPtr openForWriting(std::string_view fileName);
    bool writeFileContentsToWorkDir(std::string_view fileName, std::string_view data);
    bool makeDir(const std::string& path);
    bool deleteFile(std::string_view path);

    // Listing.
    std::vector<std::string> listDirectoryFiles(std::string_view directoryPath, bool fullPath = false,
                                                bool raw = false, bool recursive = false);
    std::vector<std::string> getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive);

    // Self-update from downloaded files, archive extraction and checksums,
    // carried out by ResourceUpdater and ResourceArchives. None throws:
    // failures are logged and reported as false or an empty result.
    void updateExecutable(std::string fileName) { m_updater.updateExecutable(std::move(fileName)); }
    void updateFiles(const std::set<std::string>& fileNames) { m_updater.updateFiles(fileNames); }
    bool writeDownloadedFile(std::string_view name, std::string_view destination, bool lzma)
    {
        return m_updater.writeDownloadedFile(name, destination, lzma);
    }
    bool writeDownloadedFileToWorkDir(std::string_view name, std::string_view destination, bool lzma);
    bool extractDownloadedArchive(std::string_view name, std::string_view destination, std::string_view rootFilter,
                                  bool stripRoot)
    {
        return m_archives.extractDownloadedArchive(name, destination, rootFilter, stripRoot);
    }
    bool extractDownloadedArchiveToWorkDir(std::string_view name, std::string_view destination,
                                           std::string_view rootFilter, bool stripRoot);
    bool extractDownloadedZip(std::string_view name, std::string_view destination, std::string_view rootFilter,
                              bool stripRoot)
    {
        return m_archives.extractDownloadedArchive(name, destination, rootFilter, stripRoot);
    }
    std::map<std::string, std::string> decompressArchive(std::string_view data) { return m_archives.decompressArchive(data); }
    std::string createArchive(const std::map<std::string, std::string>& files) { return m_archives.createArchive(files); }
    std::string fileChecksum(const std::string& path) { return m_updater.fileChecksum(path); }
    std::map<std::string, std::string> filesChecksums(const std::vector<std::string>& paths)
    {
        return m_updater.filesChecksums(paths);
    }
    std::string selfChecksum() { return m_updater.selfChecksum(); }
    std::string fileSha256(std::string_view path) { return m_updater.fileSha256(path); }
    std::string fileSha256InWorkDir(std::string_view path) { return m_updater.fileSha256InWorkDir(path); }

    // Backslashes become "/", then leading "/" characters are dropped.
    static std::string normalizeRelativePath(std::string_view path);
    // The path relative to the work directory, or empty when it would leave it
    // (absolute, drive-qualified, "." itself, or climbing above it with "..").
    static std::string sanitizeWorkDirPath(std::string_view path);

private:
    friend class ResourceArchives;
    friend class ResourceUpdater;

    // A path holding a NUL byte never reaches the file system: the first logs
    // the refusal and answers true, the second throws it.
    static bool refusedPath(std::string_view path);
    static void requireUsablePath(std::string_view path);
    // The real place of a work-directory file named by a sanitised relative
    // path, or nothing when a symbolic link on the way leads out of the work
    // directory (or the work directory cannot be resolved).
    std::optional<std::filesystem::path> realWorkDirPath(const std::string& relative) const;

    // The download name for a resolved path under "/downloads/", if it is one.
    static std::optional<std::string_view> downloadName(std::string_view resolvedPath);
    bool createWriteDirectories(const std::string& directory);
    // Writes a normalised write-directory file through a file beside it,
    // renamed over it once complete; the reason of a failure, or nothing.
    std::string replaceWriteDirFile(const std::string& name, const void* bytes, uint64_t size);
    // A download as scripts name it: "/" or backslash separated, with or
    // without a leading "/" or "downloads/".
    std::optional<std::string> getDownloadedFile(std::string_view name);
    // Runs writes with the work directory as write directory, then restores
    // the previous one and mounts the work directory again at the front.
    bool withWorkDirAsWriteDir(const std::function<bool()>& writes);
    std::vector<std::string> collectDirectoryFiles(const std::filesystem::path& directory, bool filenameOnly,
                                                   bool recursive);

    std::string m_workDir;
    std::string m_writeDir;
    std::string m_userDirOverride;
    std::filesystem::path m_executablePath;
    std::deque<std::string> m_searchPaths;

    std::string m_userDir;
    SourcePathProvider m_sourcePathProvider;
    DrawingThreadTest m_drawingThreadTest;
    DownloadLookup m_downloadLookup;

    ResourceArchives m_archives{*this};
    ResourceUpdater m_updater{*this};
    // Told of every change of the search path.
    DirectFileReader m_directReads;
};

extern ResourceManager g_resources;
