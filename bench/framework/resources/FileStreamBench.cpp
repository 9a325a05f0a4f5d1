// Typed reads of a file loaded into memory (the way asset readers walk their
// records) against the same reads through a bare byte cursor over the same
// bytes: the cost FileStream adds on top of the cursor.
#include "support/AlternatingRounds.h"
#include "support/MountedDirectory.h"

#include "framework/core/ByteReader.h"
#include "framework/resources/FileStream.h"
#include "framework/resources/ResourceManager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

namespace {

// Records of a u8, a u16 and a u32.
constexpr size_t RecordSize = 7;
constexpr size_t Records = 150000;

struct RecordFile
{
    RecordFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        bytes.resize(Records * RecordSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 + 17);
        std::ofstream(dir / "records.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~RecordFile() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string bytes;
};

RecordFile& recordFile()
{
    static RecordFile file;
    return file;
}

void BM_CachedFileStreamReadsAgainstCursor(benchmark::State& state)
{
    RecordFile& file = recordFile();
    const bench::MountedDirectory mounted(file.dir.string());
    const FileStreamPtr stream = g_resources.openForReading("/records.bin");
    stream->loadIntoMemory();
    uint64_t sum = 0;
    bench::compareInRounds(
        state, "typed reads through a cached FileStream / a bare byte cursor", bench::NoLimit, Records,
        [&] {
            stream->seek(0);
            for (size_t i = 0; i < Records; ++i)
                sum += stream->getU8() + stream->getU16() + stream->getU32();
        },
        [&] {
            stdext::ByteReader reader(file.bytes);
            for (size_t i = 0; i < Records; ++i)
                sum += reader.readU8() + reader.readU16() + reader.readU32();
        });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CachedFileStreamReadsAgainstCursor)->Unit(benchmark::kMillisecond);

}
