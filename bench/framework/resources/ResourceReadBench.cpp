// Reading files through the virtual file system against plain reads of the
// same files: a whole 10 MB asset, and 500 small files of 4 KiB (the size of
// scripts, interface documents and settings) in alternating rounds.
#include "support/AlternatingRounds.h"
#include "support/MountedDirectory.h"

#include "framework/resources/ResourceManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr size_t LargeFileSize = 10 * 1024 * 1024;
// The label in BM_ReadSmallFiles_AgainstFread spells out 500 files and 4 KiB by hand, so a change
// to either constant must be made there too.
constexpr int SmallFiles = 500;
constexpr size_t SmallFileSize = 4096;

// One temporary directory holding the files, mounted by each benchmark.
struct Files
{
    Files()
    {
        // mkdtemp replaces the X's in place, so the string has to be writable and afterwards holds
        // the real directory name.
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        write("large.bin", LargeFileSize);
        // ofstream creates files but not directories, so "small" must exist before the loop's
        // first write.
        std::filesystem::create_directory(dir / "small");
        for (int i = 0; i < SmallFiles; ++i) {
            const std::string name = "small/file" + std::to_string(i) + ".lua";
            write(name, SmallFileSize);
            // The same index in both vectors names the same file: the real path for fopen, and a
            // path such as "/small/file0.lua" that resolves once the directory is mounted.
            smallPaths.push_back((dir / name).string());
            smallVirtualPaths.push_back("/" + name);
        }
    }
    ~Files() { std::filesystem::remove_all(dir); }

    void write(const std::string& name, size_t size) const
    {
        std::string contents(size, '\0');
        // The cast keeps the low eight bits, so the pattern repeats every 256 bytes: byte 0 is 7,
        // byte 8 is 255, byte 9 wraps to 30.
        for (size_t i = 0; i < contents.size(); ++i)
            contents[i] = static_cast<char>(i * 31 + 7);
        // The temporary stream closes at the end of this statement, so the data is flushed before
        // a benchmark opens the file.
        std::ofstream(dir / name, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }

    std::filesystem::path dir;
    std::vector<std::string> smallPaths;
    std::vector<std::string> smallVirtualPaths;
};

Files& files()
{
    // Built on the first call and shared by both benchmarks, so the files are written once,
    // outside the measured rounds, and removed at program exit.
    static Files files;
    return files;
}

// The reference read: open, read the whole file into a string of its size, close.
std::string readPlain(const std::string& path, size_t size)
{
    std::string contents(size, '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        std::abort();
    // With an element size of 1, fread returns bytes; a file shorter than size shrinks the string,
    // a longer one is cut at size.
    contents.resize(std::fread(contents.data(), 1, contents.size(), file));
    std::fclose(file);
    return contents;
}

void BM_ReadSmallFiles_AgainstFread(benchmark::State& state)
{
    const Files& all = files();
    const bench::MountedDirectory mounted(all.dir.string());
    // Both sides add to this sum, which goes to DoNotOptimize so that the reads count as used.
    size_t bytes = 0;
    bench::compareInRounds(
        state, "500 files of 4 KiB through the virtual file system / fopen and fread", 1.2, SmallFiles,
        [&] {
            for (const std::string& path : all.smallVirtualPaths)
                bytes += g_resources.readFileContents(path).size();
        },
        [&] {
            for (const std::string& path : all.smallPaths)
                bytes += readPlain(path, SmallFileSize).size();
        });
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadSmallFiles_AgainstFread);

void BM_ReadLargeFile_AgainstFread(benchmark::State& state)
{
    const Files& all = files();
    const bench::MountedDirectory mounted(all.dir.string());
    const std::string path = (all.dir / "large.bin").string();
    size_t bytes = 0;
    bench::compareInRounds(
        state, "a 10 MB file through the virtual file system / fopen and fread", bench::NoLimit, 1,
        [&] { bytes += g_resources.readFileContents("/large.bin").size(); },
        [&] { bytes += readPlain(path, LargeFileSize).size(); });
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadLargeFile_AgainstFread)->Unit(benchmark::kMillisecond);

}
