#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads from the mounted directories without going through PhysFS.
// PhysFS, told to refuse symbolic links, checks each component of a path with
// two system calls before it opens the file, which doubles the cost of reading
// a small file. Here one call opens the file relative to its mounted directory,
// refusing a symbolic link anywhere on the way and any step out of the
// directory; then the file is read as fopen and fread would. Only plain paths,
// in a search path made of directories only, are read here: anything else (an
// archive in the search path, a path PhysFS would refuse or read otherwise, a
// file found nowhere) is left to PhysFS, which gives its own answer.
class DirectFileReader
{
public:
    DirectFileReader();
    ~DirectFileReader();
    DirectFileReader(const DirectFileReader&) = delete;
    DirectFileReader& operator=(const DirectFileReader&) = delete;

    // The search path changed: the next read looks at it again.
    void invalidate();

    // The bytes of the file at the resolved virtual path ("/dir/file.lua"), or
    // nothing when PhysFS must answer.
    std::optional<std::string> read(const std::string& resolvedPath);

private:
    // A mounted directory, open for lookups below it.
    struct Mount
    {
        int directory = -1;
        std::string mountPoint; // "/" or "/name/" as PhysFS reports it
    };
    struct Mounts
    {
        std::vector<Mount> directories;
        // False when an archive is mounted: then PhysFS answers every read.
        bool directoriesOnly = true;
        ~Mounts();
    };

    // The mounts as this thread last saw them; looked up again (under the
    // lock) only after a change of the search path.
    const Mounts* currentMounts();
    static std::shared_ptr<const Mounts> readSearchPath();

    std::mutex m_mutex;
    std::shared_ptr<const Mounts> m_mounts;
    std::atomic<uint64_t> m_generation;
    std::atomic<bool> m_supported{true};
};
