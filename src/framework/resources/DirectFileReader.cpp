#include "framework/resources/DirectFileReader.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <physfs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A path PhysFS reads the same way as the system: "/" and then names that
// are neither empty, "." nor "..", without the bytes PhysFS refuses in names.
bool isPlainPath(std::string_view path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (name.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
            return false;
        start = end + 1;
    }
    return true;
}

// Opens the file below the directory, refusing symbolic links and any step out.
int openBeneath(int directory, const char* relativePath)
{
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, directory, relativePath, &how, sizeof(how)));
}

// Every reader's every search path gets its own number, so that a thread's
// snapshot can never be mistaken for another's.
std::atomic<uint64_t> g_lastGeneration{0};

bool isDirectory(const char* path)
{
    struct stat status{};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}

DirectFileReader::Mounts::~Mounts()
{
    for (const Mount& mount : directories)
        ::close(mount.directory);
}

DirectFileReader::DirectFileReader() : m_generation(g_lastGeneration.fetch_add(1) + 1) {}
DirectFileReader::~DirectFileReader() = default;

void DirectFileReader::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_mounts.reset();
    m_generation.store(g_lastGeneration.fetch_add(1) + 1);
}

std::shared_ptr<const DirectFileReader::Mounts> DirectFileReader::readSearchPath()
{
    auto mounts = std::make_shared<Mounts>();
    char** searchPath = PHYSFS_getSearchPath();
    if (!searchPath) {
        mounts->directoriesOnly = false;
        return mounts;
    }
    for (char** entry = searchPath; *entry; ++entry) {
        const int directory = isDirectory(*entry) ? ::open(*entry, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        if (directory < 0) {
            mounts->directoriesOnly = false;
            break;
        }
        const char* mountPoint = PHYSFS_getMountPoint(*entry);
        mounts->directories.push_back({directory, mountPoint ? mountPoint : "/"});
    }
    PHYSFS_freeList(searchPath);
    return mounts;
}

const DirectFileReader::Mounts* DirectFileReader::currentMounts()
{
    // Each thread keeps the snapshot it read, which keeps its directories open
    // while it reads through them.
    struct Seen
    {
        uint64_t generation = 0;
        std::shared_ptr<const Mounts> mounts;
    };
    thread_local Seen seen;
    if (seen.generation == m_generation.load(std::memory_order_acquire))
        return seen.mounts.get();
    std::lock_guard lock(m_mutex);
    if (!m_mounts)
        m_mounts = readSearchPath();
    seen = {m_generation.load(std::memory_order_relaxed), m_mounts};
    return seen.mounts.get();
}

std::optional<std::string> DirectFileReader::read(const std::string& resolvedPath)
{
    if (!m_supported.load(std::memory_order_relaxed) || !isPlainPath(resolvedPath))
        return std::nullopt;
    const Mounts* mounts = currentMounts();
    if (!mounts->directoriesOnly)
        return std::nullopt;

    // Relative paths are views to the end of the text, so they end at its terminator.
    const std::string& path = resolvedPath;
    for (const Mount& mount : mounts->directories) {
        // Mounted at the root, or below a mount point the path starts with.
        std::string_view relative = path;
        if (mount.mountPoint != "/") {
            if (!relative.starts_with(mount.mountPoint))
                continue;
            relative.remove_prefix(mount.mountPoint.size() - 1);
        }
        relative.remove_prefix(1);
        const int fd = openBeneath(mount.directory, relative.data());
        if (fd < 0) {
            if (errno == ENOSYS) {
                m_supported.store(false, std::memory_order_relaxed);
                return std::nullopt;
            }
            // Not here, or reached through a symbolic link, which PhysFS
            // refuses too: the next directory may have it.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            return std::nullopt;
        }
        std::optional<std::string> contents;
        struct stat status{};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            std::string bytes(static_cast<size_t>(status.st_size), '\0');
            size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                done += static_cast<size_t>(got);
            }
            // A file that changed its size meanwhile is left to PhysFS.
            if (done == bytes.size())
                contents = std::move(bytes);
        }
        ::close(fd);
        return contents;
    }
    return std::nullopt;
}
