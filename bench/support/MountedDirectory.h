#pragma once

#include "framework/resources/ResourceManager.h"

#include <string>

namespace bench {

// A directory mounted in the virtual file system for one benchmark: the files
// a fixture writes once may serve several benchmarks, but each mounts them for
// itself and leaves the file system as it found it, so that no later
// benchmark searches directories it never asked for.
class MountedDirectory
{
public:
    explicit MountedDirectory(const std::string& directory)
    {
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(directory);
    }
    ~MountedDirectory() { g_resources.terminate(); }
    MountedDirectory(const MountedDirectory&) = delete;
    MountedDirectory& operator=(const MountedDirectory&) = delete;
};

}
