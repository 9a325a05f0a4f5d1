// The texture manager's hot paths: a cache hit of getTexture against resolving
// the same path and looking it up in a plain hash map, and matrix ids asked for
// from every core at once against one thread alone. Each reports its ratio.
#include "framework/core/Logger.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/PngFixture.h"

#include <absl/container/flat_hash_map.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/AlternatingRounds.h"

namespace {

// A picture in a mounted temporary directory, loaded into the cache for one
// benchmark.
struct CachedTexture
{
    CachedTexture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        std::filesystem::create_directories(dir / "images" / "things");
        const std::string png = png_fixture::rgbaFile(2, 2, std::string(16, '\x7f'));
        std::ofstream(dir / "images" / "things" / "tile.png", std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(dir.string());
        // Without a GL context no size is allowed: the texture is cached all
        // the same, and the refusal need not be shown.
        const Fw::LogLevel level = g_logger.getLevel();
        g_logger.setLevel(Fw::LogFatal);
        texture = g_textures.getTexture(Name);
        g_logger.setLevel(level);
        if (!texture)
            std::abort();
        reference.emplace(g_resources.resolvePath(Name), texture);
    }
    ~CachedTexture()
    {
        g_textures.clearCache();
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }

    static constexpr const char* Name = "images/things/tile";
    std::filesystem::path dir;
    TexturePtr texture;
    absl::flat_hash_map<std::string, TexturePtr> reference;
};

void BM_GetTextureCacheHit(benchmark::State& state)
{
    const CachedTexture cached;
    const std::string name = CachedTexture::Name;
    constexpr int Calls = 1000;
    bench::compareInRounds(
        state, "getTexture cache hits / resolving the path and one hash map lookup", bench::NoLimit, Calls,
        [&] {
            TexturePtr last;
            for (int i = 0; i < Calls; ++i)
                last = g_textures.getTexture(name, false);
            return last;
        },
        [&] {
            TexturePtr last;
            for (int i = 0; i < Calls; ++i)
                last = cached.reference.find(g_resources.resolvePath(name))->second;
            return last;
        });
    state.SetItemsProcessed(state.iterations() * Calls);
}
BENCHMARK(BM_GetTextureCacheHit);

int64_t threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Cycles through a working set of sizes, as textures of a few sprite sizes do;
// returns the processor time the calling thread spent.
int64_t askMatrixIds(int calls)
{
    const int64_t start = threadCpuNanos();
    unsigned sum = 0;
    for (int i = 0; i < calls; ++i)
        sum += g_textures.getMatrixId({32 * (1 + i % 4), 32 * (1 + i % 3)}, (i & 4) != 0);
    benchmark::DoNotOptimize(sum);
    return threadCpuNanos() - start;
}

// Processor time per call on every core at once over one thread's alone,
// taken in alternating rounds. Processor time leaves out the waits of a
// machine shared with other work; contention on shared state shows in it.
void BM_GetMatrixIdFromEveryCore(benchmark::State& state)
{
    constexpr int Calls = 200'000;
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    int64_t alone = 0;
    int64_t together = 0;
    for (auto _ : state) {
        alone += askMatrixIds(Calls);
        std::vector<int64_t> spent(threads);
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&spent, t] { spent[t] = askMatrixIds(Calls); });
        for (std::thread& worker : workers)
            worker.join();
        for (const int64_t nanos : spent)
            together += nanos;
    }
    state.counters["threads"] = threads;
    state.counters["ratio"] = alone > 0 ? static_cast<double>(together) / threads / static_cast<double>(alone) : 0.0;
    bench::recordRatio("getMatrixId processor time on every core / on one thread alone",
                       static_cast<double>(together) / threads, static_cast<double>(alone), bench::NoLimit);
}
BENCHMARK(BM_GetMatrixIdFromEveryCore)->Unit(benchmark::kMillisecond);

}
