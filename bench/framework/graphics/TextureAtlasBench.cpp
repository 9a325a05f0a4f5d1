// Placing textures in atlas layers, without GL: the free-space search and split
// for a mix of sprite sizes against a std::multimap doing the same inserts and
// lower_bound look-ups of the same areas, and the cost of ten times as many
// placements against the cost of the smaller run, beside the same growth of the
// reference, so that growth shows.
#include "framework/graphics/AtlasFreeSpace.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/AlternatingRounds.h"

namespace {

constexpr int LayerSize = 2048;

// Sprite-like sizes, mostly small, now and then a large one, the same every run.
std::vector<std::pair<int, int>> mixedSizes(size_t count)
{
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(count);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (size_t i = 0; i < count; ++i) {
        const uint32_t kind = next() % 16;
        if (kind < 10)
            sizes.emplace_back(32, 32);
        else if (kind < 14)
            sizes.emplace_back(8 + static_cast<int>(next() % 57), 8 + static_cast<int>(next() % 57));
        else
            sizes.emplace_back(64 + static_cast<int>(next() % 193), 64 + static_cast<int>(next() % 193));
    }
    return sizes;
}

// Places every size, opening layers as they fill; returns the layer count.
int placeAll(const std::vector<std::pair<int, int>>& sizes)
{
    AtlasFreeSpace space;
    int layers = 1;
    space.addLayer(0, LayerSize, LayerSize);
    for (const auto& [width, height] : sizes) {
        auto region = space.findRegion(width, height);
        if (!region) {
            space.addLayer(layers++, LayerSize, LayerSize);
            region = space.findRegion(width, height);
        }
        space.placeInRegion(*region, width, height);
    }
    return layers;
}

// The areas one placement run looks up and inserts: per placement, the area
// asked for and the areas of the free regions it adds (a new layer, the
// remainders of the split).
struct AreaTrace
{
    std::vector<int> lookups;
    std::vector<std::vector<int>> inserts;
};

AreaTrace traceOf(const std::vector<std::pair<int, int>>& sizes)
{
    AreaTrace trace;
    AtlasFreeSpace space;
    int layers = 1;
    space.addLayer(0, LayerSize, LayerSize);
    for (const auto& [width, height] : sizes) {
        std::vector<int>& inserted = trace.inserts.emplace_back();
        trace.lookups.push_back(width * height);
        auto region = space.findRegion(width, height);
        if (!region) {
            space.addLayer(layers++, LayerSize, LayerSize);
            inserted.push_back(LayerSize * LayerSize);
            region = space.findRegion(width, height);
        }
        space.placeInRegion(*region, width, height);
        for (const int area : {(region->width - width) * height, width * (region->height - height),
                               (region->width - width) * (region->height - height)})
            if (area > 0)
                inserted.push_back(area);
    }
    return trace;
}

size_t multimapReference(const AreaTrace& trace)
{
    std::multimap<int, int> byArea;
    size_t found = 0;
    for (size_t i = 0; i < trace.lookups.size(); ++i) {
        found += byArea.lower_bound(trace.lookups[i]) != byArea.end();
        for (const int area : trace.inserts[i])
            byArea.emplace(area, static_cast<int>(i));
    }
    return found;
}

void BM_AtlasPlacementAgainstMultimap(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const auto sizes = mixedSizes(count);
    const AreaTrace trace = traceOf(sizes);
    const std::string title = "placing " + std::to_string(count) + " mixed sizes / std::multimap of the same areas";
    // The limit holds for the smaller run; the larger one shows how both grow.
    bench::compareInRounds(
        state, title, count <= 10'000 ? 3.0 : bench::NoLimit, static_cast<int64_t>(count),
        [&] { benchmark::DoNotOptimize(placeAll(sizes)); },
        [&] { benchmark::DoNotOptimize(multimapReference(trace)); });
    state.counters["layers"] = placeAll(sizes);
}
BENCHMARK(BM_AtlasPlacementAgainstMultimap)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Ten times the placements against the smaller run: at most 15 times its cost
// keeps the growth near n log n. The reference's own growth on the same sizes
// is shown beside it, since caches make even a plain ordered map grow faster
// than n log n.
void BM_AtlasPlacementGrowth(benchmark::State& state)
{
    const auto large = mixedSizes(100'000);
    const std::vector<std::pair<int, int>> small(large.begin(), large.begin() + 10'000);
    bench::compareInRounds(
        state, "placing 100000 mixed sizes / placing the first 10000", 15.0, 1,
        [&] { benchmark::DoNotOptimize(placeAll(large)); }, [&] { benchmark::DoNotOptimize(placeAll(small)); });
}
BENCHMARK(BM_AtlasPlacementGrowth)->Unit(benchmark::kMillisecond);

void BM_AtlasReferenceGrowth(benchmark::State& state)
{
    const auto large = mixedSizes(100'000);
    const std::vector<std::pair<int, int>> small(large.begin(), large.begin() + 10'000);
    const AreaTrace largeTrace = traceOf(large);
    const AreaTrace smallTrace = traceOf(small);
    bench::compareInRounds(
        state, "std::multimap of 100000 placements' areas / of the first 10000", bench::NoLimit, 1,
        [&] { benchmark::DoNotOptimize(multimapReference(largeTrace)); },
        [&] { benchmark::DoNotOptimize(multimapReference(smallTrace)); });
}
BENCHMARK(BM_AtlasReferenceGrowth)->Unit(benchmark::kMillisecond);

}
