// Creatures walk every frame: one dispatcher poll advancing 1,000 walking
// creatures against scheduling and running as many empty events, and a step
// duration asked with a warm cache against one Map::getTile of the same square.
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"
#include "support/AlternatingRounds.h"
#include "support/WorldTypes.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Walkers = 1000;
constexpr int Columns = 50;
constexpr uint16_t Grass = 100;
constexpr uint16_t Look = 1;

double nanosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// A grass field with a walker on every other square, each stepping east and
// back, on thing types written for the run; everything is put back after.
struct WalkingWorld
{
    WalkingWorld()
    {
        // Walking raises script events only when a script state is open; the
        // script benchmarks leave theirs open without the client's classes.
        // What is measured here is the walk, so it runs without one (those
        // benchmarks make a new state when they find none).
        if (g_lua.hasState())
            g_lua.terminate();
        std::string pattern = (std::filesystem::temp_directory_path() / "zrc-bench-walk-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}}).creature(Look, WorldTypes::patterns(4, 1, 1, 3));
        std::ofstream(dir / "world.dat", std::ios::binary) << types.datFile();

        g_dispatcher.init({.statsType = STATS_POLL});
        g_resources.init("bench_walk");
        g_resources.addSearchPath(dir.string());
        g_gameConfig.setLastSupportedVersion(1500);
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.loadDat("/world.dat", g_game.getProfile());
        g_map.init();

        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setType(Look);
        for (int i = 0; i < Walkers; ++i) {
            const Position square(1000 + (i % Columns) * 2, 1000 + i / Columns, 7);
            g_map.addThing(Item::create(Grass), square, -1);
            g_map.addThing(Item::create(Grass), square.offsetBy(1, 0, 0), -1);
            auto creature = std::make_shared<Monster>();
            creature->setOutfit(outfit);
            creature->setId(static_cast<uint32_t>(i + 1));
            creature->setSpeed(220);
            creature->setPosition(square);
            creatures.push_back(creature);
        }
    }
    ~WalkingWorld()
    {
        for (const CreaturePtr& creature : creatures)
            creature->stopWalking();
        // The steps' finishing events run before the types go.
        g_clock.advanceTo(g_clock.micros() + 1'000'000);
        g_dispatcher.poll();
        creatures.clear();
        g_map.clean();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }

    // Starts a step for every creature standing: east, then back west.
    void keepWalking()
    {
        for (const CreaturePtr& creature : creatures) {
            if (creature->isWalking())
                continue;
            const Position from = creature->getPosition();
            const Position to = from.offsetBy(from.x % 2 == 0 ? 1 : -1, 0, 0);
            creature->setPosition(to);
            creature->walk(from, to);
        }
    }

    std::filesystem::path dir;
    std::vector<CreaturePtr> creatures;
};

void BM_WalkingCreaturesPoll_AgainstEmptyEvents(benchmark::State& state)
{
    WalkingWorld world;
    world.keepWalking();
    bench::compareTimedRounds(
        state, "1,000 walking creatures advanced by one dispatcher poll / scheduling and running 1,000 empty events",
        3.0, Walkers,
        [&] {
            world.keepWalking();
            // Every walker's next update is due 16 ms on.
            g_clock.advanceTo(g_clock.micros() + 16'000);
            const auto start = Clock::now();
            g_dispatcher.poll();
            return nanosSince(start);
        },
        [&] {
            const auto start = Clock::now();
            for (int i = 0; i < Walkers; ++i)
                g_dispatcher.scheduleEvent([] {}, 0);
            g_dispatcher.poll();
            return nanosSince(start);
        });
}
BENCHMARK(BM_WalkingCreaturesPoll_AgainstEmptyEvents)->Unit(benchmark::kMicrosecond);

void BM_StepDuration_AgainstGetTile(benchmark::State& state)
{
    WalkingWorld world;
    // As the walk asks at each update: for the square its step goes to.
    const CreaturePtr& creature = world.creatures.front();
    world.keepWalking();
    const Position square = creature->getWalkDestination();
    creature->getStepDuration(true);
    constexpr int Queries = 100'000;
    bench::compareInRounds(
        state, "getStepDuration with a warm cache / Map::getTile of the same square", 1.5, Queries,
        [&] {
            uint32_t sum = 0;
            for (int i = 0; i < Queries; ++i)
                sum += creature->getStepDuration(true);
            benchmark::DoNotOptimize(sum);
        },
        [&] {
            size_t found = 0;
            for (int i = 0; i < Queries; ++i)
                found += g_map.getTile(square) != nullptr;
            benchmark::DoNotOptimize(found);
        });
}
BENCHMARK(BM_StepDuration_AgainstGetTile)->Unit(benchmark::kMillisecond);

}
