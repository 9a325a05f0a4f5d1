// ZRMM saving and loading of 2,000 blocks against zlib compressing and
// inflating the same tile bytes at the same level, with nothing around it.
#include <zlib.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/map/Minimap.h"
#include "support/AlternatingRounds.h"

namespace {

constexpr int BlockCount = 2000;

// Squares as a walked world gives them: runs of a few ground colours with
// walls between, and the unseen rest.
Minimap& filledMinimap()
{
    static Minimap filled;
    static const bool once = [] {
        filled.init();
        std::mt19937 random(7);
        const uint8_t colours[] = {24, 24, 24, 30, 86, 121, 129, 186, 210, 255};
        for (int b = 0; b < BlockCount; ++b) {
            const Position origin((b % 50) * 64, (b / 50) * 64, static_cast<uint8_t>(7 + b % 3));
            uint8_t colour = 24;
            for (int i = 0; i < MinimapBlock::TileCount; ++i) {
                if (random() % 8 == 0)
                    colour = colours[random() % std::size(colours)];
                const bool wall = colour == 86 || colour == 186;
                const MinimapTile tile{static_cast<uint8_t>(MinimapTileSeen | (wall ? 6 : 0)), colour,
                                       static_cast<uint8_t>(wall ? 255 : 10 + colour % 5)};
                filled.recordTile(origin.offsetBy(i % 64, i / 64, 0), tile);
            }
        }
        return true;
    }();
    (void)once;
    return filled;
}

void BM_MinimapZrmmRoundTrip_AgainstZlib(benchmark::State& state)
{
    Minimap& minimap = filledMinimap();
    std::vector<std::vector<uint8_t>> blocks;
    for (uint8_t z = 7; z <= 9; ++z)
        for (int b = 0; b < BlockCount; ++b) {
            const Position origin((b % 50) * 64, (b / 50) * 64, z);
            if (minimap.hasBlock(origin)) {
                const auto bytes = minimap.getBlock(origin)->getBytes();
                blocks.emplace_back(bytes.begin(), bytes.end());
            }
        }
    std::vector<uint8_t> compressed(compressBound(MinimapBlock::ByteSize));
    std::vector<uint8_t> inflated(MinimapBlock::ByteSize);
    bench::compareInRounds(
        state, "ZRMM save and load of 2,000 blocks / compress2 and uncompress of their bytes", 1.3, BlockCount,
        [&] {
            const std::vector<uint8_t> file = minimap.writeZrmm();
            minimap.readZrmm(file);
        },
        [&] {
            for (const auto& block : blocks) {
                uLongf length = compressed.size();
                compress2(compressed.data(), &length, block.data(), block.size(), 3);
                uLongf size = inflated.size();
                uncompress(inflated.data(), &size, compressed.data(), length);
                benchmark::DoNotOptimize(inflated.data());
            }
        });
}
// Each round takes a tenth of a second: the time budget would give two, and
// the upper of two ratios would be the median.
BENCHMARK(BM_MinimapZrmmRoundTrip_AgainstZlib)->Unit(benchmark::kMillisecond)->Iterations(9);

}
