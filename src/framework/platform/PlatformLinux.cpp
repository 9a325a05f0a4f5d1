// Platform services on Linux and other POSIX systems with /proc.
#include "framework/platform/Platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/core/ThreadSignalStack.h"
#include "framework/core/stdext/StringUtils.h"

extern char** environ;

namespace {

// The names setOwnEnvironmentDefault set, written only before any thread
// exists, so that programs started later do not inherit them.
constinit std::array<const char*, Platform::OwnEnvironmentDefaults> s_ownVariables{};

bool isOwnVariable(std::string_view entry)
{
    for (const char* name : s_ownVariables) {
        if (!name)
            break;
        const size_t length = std::strlen(name);
        if (entry.size() > length && entry[length] == '=' && entry.starts_with(name))
            return true;
    }
    return false;
}

// This process's environment less the variables set for it alone.
std::vector<char*> childEnvironment()
{
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!isOwnVariable(*entry))
            env.push_back(*entry);
    }
    env.push_back(nullptr);
    return env;
}

std::string readWholeFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The arguments of a NUL-separated command line (/proc/<pid>/cmdline).
std::vector<std::string> splitCommandLine(const std::string& text)
{
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        args.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return args;
}

std::string programNameOf(const std::string& processDir)
{
    const std::vector<std::string> args = splitCommandLine(readWholeFile((processDir + "/cmdline").c_str()));
    if (args.empty())
        return {};
    return std::filesystem::path(args.front()).filename().string();
}

std::string commandNameOf(const std::string& processDir)
{
    std::string name = readWholeFile((processDir + "/comm").c_str());
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// A process that has ended but was not yet reaped keeps its name for a while.
bool hasEnded(const std::string& processDir)
{
    // /proc/<pid>/stat: "pid (command name) state ...", the name may hold ")".
    const std::string stat = readWholeFile((processDir + "/stat").c_str());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Process ids whose command name or program file name is exactly name.
std::vector<pid_t> findProcesses(std::string_view name)
{
    std::vector<pid_t> found;
    if (name.empty())
        return found;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string pidText = it->path().filename().string();
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string dir = it->path().string();
        if ((commandNameOf(dir) == name || programNameOf(dir) == name) && !hasEnded(dir))
            found.push_back(static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10)));
    }
    return found;
}

// Starts file (looked up in PATH when it has no "/") with argv; the child is
// reaped in the background so that it never lingers as a zombie.
bool spawn(const std::string& file, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> env = childEnvironment();
    pid_t pid = 0;
    if (posix_spawnp(&pid, file.c_str(), nullptr, nullptr, argv.data(), env.data()) != 0)
        return false;
    std::thread([pid] {
        prepareThreadSignalStack();
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

} // namespace

Platform::Device Platform::nativeDevice()
{
    return {Desktop, Linux};
}

bool Platform::readCommandLine(std::vector<std::string>& args) const
{
    const std::string text = readWholeFile("/proc/self/cmdline");
    if (text.empty())
        return false;
    // The system hands arguments over as bytes and takes paths as bytes: an
    // argument that is not UTF-8 (a directory named in another encoding) is
    // kept as it is, never blanked.
    args = splitCommandLine(text);
    return true;
}

std::string Platform::getOSName() const
{
    // The same text on every system and version: the machine-bound key of
    // stored secrets is made from it, and they must stay readable.
    return "Windows";
}

std::string Platform::getCPUName() const
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (!line.starts_with("model name"))
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(colon + 1);
        stdext::trim(name);
        return name;
    }
    return {};
}

double Platform::getMemoryUsage() const
{
    // /proc/self/statm: total size and resident set, in pages.
    std::ifstream statm("/proc/self/statm");
    long long sizePages = 0;
    long long residentPages = 0;
    if (!(statm >> sizePages >> residentPages))
        return 0;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double Platform::getTotalSystemMemory() const
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<double>(pages) * static_cast<double>(pageSize);
}

int Platform::getProcessId() const
{
    return static_cast<int>(getpid());
}

std::string Platform::getExecutablePath() const
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool Platform::spawnProcess(std::string process, const std::vector<std::string>& args)
{
    if (refusedPath(process) || std::any_of(args.begin(), args.end(), [](const std::string& arg) { return refusedPath(arg); }))
        return false;
    process = toSystemPath(std::move(process));
    if (process.empty())
        return false;
    return spawn(process, args);
}

void Platform::setOwnEnvironmentDefault(const char* name, const char* value)
{
    if (std::getenv(name))
        return;
    const auto free = std::find(s_ownVariables.begin(), s_ownVariables.end(), nullptr);
    if (free == s_ownVariables.end())
        std::abort(); // more names than OwnEnvironmentDefaults: a programming error
    if (setenv(name, value, 0) == 0)
        *free = name;
}

bool Platform::killProcess(const std::string& name)
{
    const std::vector<pid_t> processes = findProcesses(name);
    if (processes.empty())
        return false;
    return kill(processes.front(), SIGTERM) == 0;
}

bool Platform::isProcessRunning(std::string_view name) const
{
    return !findProcesses(name).empty();
}

bool Platform::openWithDesktop(const std::string& target)
{
    return spawn("xdg-open", {target});
}

bool Platform::removeFile(std::string file)
{
    if (refusedPath(file))
        return false;
    file = toSystemPath(std::move(file));
    struct stat info;
    if (stat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(file.c_str()) == 0;
}

bool Platform::copyFile(std::string from, std::string to)
{
    if (refusedPath(from) || refusedPath(to))
        return false;
    std::error_code error;
    std::filesystem::copy_file(toSystemPath(std::move(from)), toSystemPath(std::move(to)),
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

bool Platform::fileExists(std::string file) const
{
    if (refusedPath(file))
        return false;
    struct stat info;
    return stat(toSystemPath(std::move(file)).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string Platform::getTempPath() const
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (!path.ends_with('/'))
        path += '/';
    return path;
}

std::string Platform::getCurrentDir() const
{
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).generic_string();
    if (error)
        dir.clear();
    return dir.ends_with('/') ? dir : dir + "/";
}

int64_t Platform::getFileModificationTime(std::string file) const
{
    if (refusedPath(file))
        return 0;
    // Seconds between 1601-01-01 and 1970-01-01, the two epochs.
    constexpr int64_t EpochDifference = 11644473600LL;
    struct stat info;
    if (stat(toSystemPath(std::move(file)).c_str(), &info) != 0)
        return 0;
    return (static_cast<int64_t>(info.st_mtim.tv_sec) + EpochDifference) * 10000000LL +
           static_cast<int64_t>(info.st_mtim.tv_nsec) / 100;
}
