#include "framework/resources/ExecutableLauncher.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/Logger.h"
#include "framework/platform/Platform.h"

namespace {

struct UpdateCopy
{
    std::filesystem::path path;
    timespec modified;
};

bool isLater(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool writableByOthers(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A copy is started with the user's rights, so it must be a plain file that
// only the user could have written, and one the user made executable: a copy
// cut short by a failed update never got the execute bit.
bool isTrustedCopy(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & S_IXUSR) != 0 &&
           !writableByOthers(info);
}

std::string_view cutAtFirstDash(std::string_view stem)
{
    return stem.substr(0, stem.find('-'));
}

} // namespace

std::string ExecutableLauncher::normalizeExecutableName(std::string_view stem)
{
    std::string key(cutAtFirstDash(stem));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

std::string ExecutableLauncher::updateExecutableName(const std::filesystem::path& executable, int64_t seconds)
{
    // A copy that was itself started by the launcher names the next one after
    // the same key, so that the launcher recognises it too.
    return std::string(cutAtFirstDash(executable.stem().string())) + "-" + std::to_string(seconds) +
           executable.extension().string();
}

bool ExecutableLauncher::isUpdateCopyName(std::string_view fileName, const std::filesystem::path& executable)
{
    const std::filesystem::path name(fileName);
    if (name.extension() != executable.extension())
        return false;
    const std::string stem = name.stem().string();
    const size_t dash = stem.find('-');
    if (dash == std::string::npos || dash + 1 == stem.size())
        return false;
    if (!std::all_of(stem.begin() + dash + 1, stem.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    return normalizeExecutableName(stem) == normalizeExecutableName(executable.stem().string());
}

// updateExecutable writes new copies into the work directory, and this looks
// for them in the executable's directory: an update takes effect only where
// the two are the same directory.
bool ExecutableLauncher::relaunchNewestExecutable(const std::filesystem::path& executable,
                                                  const std::vector<std::string>& args)
{
    const std::filesystem::path directory = executable.parent_path();
    struct stat directoryInfo;
    if (directory.empty() || ::stat(directory.c_str(), &directoryInfo) != 0 || !S_ISDIR(directoryInfo.st_mode))
        return false;
    // Anyone who may write to the directory could plant a copy there.
    if (writableByOthers(directoryInfo))
        return false;

    struct stat self;
    const bool selfKnown = ::stat(executable.c_str(), &self) == 0;
    std::vector<UpdateCopy> copies;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        struct stat info;
        if (!isUpdateCopyName(path.filename().string(), executable) || ::lstat(path.c_str(), &info) != 0)
            continue;
        // The running executable is never a copy to delete, whatever its name.
        if (path == executable || (selfKnown && info.st_dev == self.st_dev && info.st_ino == self.st_ino))
            continue;
        if (isTrustedCopy(info))
            copies.push_back({path, info.st_mtim});
    }
    if (error)
        return false;

    // The running executable wins a tie.
    std::filesystem::path newest = executable;
    timespec newestTime = selfKnown ? self.st_mtim : timespec{};
    for (const UpdateCopy& copy : copies) {
        if (isLater(copy.modified, newestTime)) {
            newest = copy.path;
            newestTime = copy.modified;
        }
    }
    for (const UpdateCopy& copy : copies) {
        if (copy.path != newest)
            std::filesystem::remove(copy.path, error);
    }
    if (newest == executable)
        return false;

    if (!g_platform.spawnProcess(newest.string(), args)) {
        g_logger.error("Unable to start the updated executable '{}'", newest.string());
        return false;
    }
    return true;
}
