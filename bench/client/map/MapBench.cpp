// Tile lookups of the map, through its sectors, against the same lookups in
// one hash map from position to tile.
#include <absl/container/flat_hash_map.h>

#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "support/AlternatingRounds.h"

namespace {

constexpr int Lookups = 1'000'000;

void BM_MapGetTile_AgainstHashMap(benchmark::State& state)
{
    Map map;
    map.init();
    // The squares of a screen around the centre on three floors, looked up
    // in a scattered order, a fifth of them missing.
    absl::flat_hash_map<Position, Tile*> reference;
    std::vector<Position> positions;
    for (uint8_t z = 5; z <= 7; ++z)
        for (int y = 990; y <= 1010; ++y)
            for (int x = 990; x <= 1010; ++x) {
                const Position position(x, y, z);
                positions.push_back(position);
                if ((x + y) % 5 != 0)
                    reference.emplace(position, map.ensureTile(position).get());
            }
    std::mt19937 random(11);
    std::vector<Position> order(Lookups);
    for (Position& position : order)
        position = positions[random() % positions.size()];

    bench::compareInRounds(
        state, "1,000,000 Map::getTile / the same lookups in a flat_hash_map<Position, Tile*>", 2.0, Lookups,
        [&] {
            size_t found = 0;
            for (const Position& position : order)
                found += map.getTile(position) != nullptr;
            benchmark::DoNotOptimize(found);
        },
        [&] {
            size_t found = 0;
            for (const Position& position : order)
                found += reference.contains(position);
            benchmark::DoNotOptimize(found);
        });
    map.clean();
}
BENCHMARK(BM_MapGetTile_AgainstHashMap)->Unit(benchmark::kMillisecond);

}
