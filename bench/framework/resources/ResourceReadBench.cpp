// Reading a whole 10 MB file through the virtual file system against a plain
// read of the same file: the cost of the PhysFS layer on large assets.
#include "framework/resources/ResourceManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr size_t FileSize = 10 * 1024 * 1024;

// One temporary directory holding the file, mounted for the whole run.
struct LargeFile
{
    LargeFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        std::string contents(FileSize, '\0');
        for (size_t i = 0; i < contents.size(); ++i)
            contents[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(dir / "large.bin", std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(dir.string());
    }
    ~LargeFile()
    {
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

LargeFile& largeFile()
{
    static LargeFile file;
    return file;
}

void BM_ReadFileThroughResources(benchmark::State& state)
{
    largeFile();
    for (auto _ : state) {
        std::string contents = g_resources.readFileContents("/large.bin");
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}
BENCHMARK(BM_ReadFileThroughResources)->Unit(benchmark::kMillisecond);

void BM_ReadFilePlain(benchmark::State& state)
{
    const std::string path = (largeFile().dir / "large.bin").string();
    for (auto _ : state) {
        std::string contents(FileSize, '\0');
        FILE* file = std::fopen(path.c_str(), "rb");
        const size_t read = std::fread(contents.data(), 1, contents.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FileSize);
}
BENCHMARK(BM_ReadFilePlain)->Unit(benchmark::kMillisecond);

} // namespace
