#pragma once

// Fuzz targets that read their input as files of the virtual file system: a
// directory of their own under the temporary directory becomes the search
// path, and goes with the resources when the run ends. Refused files are
// logged: the log is kept to fatal lines, so the run stays quiet and fast.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"

inline std::filesystem::path& fuzzSearchPath()
{
    static std::filesystem::path directory;
    return directory;
}

inline void openFuzzSearchPath(const std::string& name)
{
    g_logger.setLevel(Fw::LogFatal);
    fuzzSearchPath() = std::filesystem::temp_directory_path() / ("zrc-" + name + "-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(fuzzSearchPath());
    g_resources.init(name.c_str());
    if (!g_resources.addSearchPath(fuzzSearchPath().string()))
        std::abort();
    std::atexit([] {
        g_resources.terminate();
        std::filesystem::remove_all(fuzzSearchPath());
    });
}

// Replaces a file of the search path.
inline void writeFuzzFile(const std::string& name, std::string_view bytes)
{
    std::ofstream(fuzzSearchPath() / name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
