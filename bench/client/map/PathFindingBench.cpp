// The map's path searches and its spectator box, each against a plain version
// of the same work over the same squares: A* over a grid of booleans, and a
// scan of the box's tiles.
#include "client/assets/ThingTypeManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/core/Logger.h"
#include "framework/resources/ResourceManager.h"
#include "support/AlternatingRounds.h"
#include "support/WorldTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <queue>
#include <vector>

namespace {

// Builds small worlds and times three map queries on them, each beside a plain equivalent. The
// fixture brings up the global types, minimap and map, and takes them down again when a benchmark
// function returns, so each run starts from a fresh world. The first benchmark searches tiles laid
// on the map, the second searches squares recorded in the minimap, and both are set against the
// same grid search fed with the same obstacles. The third collects the creatures around a point
// and compares that with visiting the tiles one by one.
constexpr uint16_t Grass = 100;
constexpr uint16_t Wall = 101;
constexpr int Side = 100;
const Position Origin(1000, 1000, 7);

// A grass field whose every tenth column is a wall with one gap, at the top
// and the bottom in turn, so that a search from one corner to the other
// snakes through the whole field.
bool isWall(int x, int y)
{
    // Walls stand in columns 5, 15 and so on to 95. Column 5 is open at y = 0, column 15 at y =
    // 99, column 25 at y = 0 again.
    if (x % 10 != 5)
        return false;
    const bool gapAtTop = (x / 10) % 2 == 0;
    return gapAtTop ? y != 0 : y != Side - 1;
}

// Thing types of grass and wall, and the field laid on the map.
class FieldFixture
{
public:
    // The order matters: the type file must be on disk and its directory on the search path, and
    // the client version set, before the types are loaded. The map comes last, as the things laid
    // on it later need those types.
    FieldFixture()
    {
        using namespace dat_code;
        WorldTypes types;
        types.item(Grass, {{Ground, {100}}, {MinimapColor, {24}}}).item(Wall, {{OnBottom}, {NotWalkable}});
        std::filesystem::create_directories(dir);
        const std::string dat = types.datFile();
        // The stream is a temporary, closed at the end of the statement, so the whole file is
        // written before it is loaded below.
        std::ofstream(dir / "world.dat", std::ios::binary).write(dat.data(), static_cast<std::streamsize>(dat.size()));
        g_logger.setLevel(Fw::LogFatal);
        g_resources.init("zrc_bench");
        g_resources.addSearchPath(dir.string());
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_things.loadDat("/world.dat", g_game.getProfile());
        g_minimap.init();
        g_map.init();
        // The field reaches at most 50 squares from this centre, so an aware area of 60 each way
        // covers it with a margin.
        g_map.setCentralPosition(Origin.offsetBy(Side / 2, Side / 2, 0));
        g_map.setAwareArea({60, 60, 60, 60});
    }
    // The globals outlive the fixture and the benchmark library may call a benchmark function
    // several times, so what was brought up is taken down here, before the directory goes.
    ~FieldFixture()
    {
        g_map.terminate();
        g_map.setCentralPosition({});
        g_minimap.terminate();
        g_things.terminate();
        g_game.setClientVersion(0);
        g_resources.terminate();
        std::filesystem::remove_all(dir);
    }

    // Touches only globals, yet needs a living fixture, whose types the items refer to. A wall
    // square holds grass first and the wall on top of it.
    static void layField()
    {
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                const Position position = Origin.offsetBy(x, y, 0);
                g_map.addThing(Item::create(Grass), position, -1);
                if (isWall(x, y))
                    g_map.addThing(Item::create(Wall), position, -1);
            }
    }

private:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zrc-bench-path-finding";
};

// A* over a grid of booleans: straight steps cost 1, diagonal ones 3, the
// estimate is the straight distance; stops at the goal or after maxPops.
struct GridSearch
{
    int width;
    int height;
    std::vector<uint8_t> blocked;
    std::vector<float> cost;
    std::vector<int32_t> previous;
    std::vector<uint8_t> closed;

    // All squares start open; the caller marks the blocked ones. The other arrays get their size
    // in run.
    GridSearch(int width, int height) : width(width), height(height), blocked(size_t(width) * height) {}

    // Start and goal must lie inside the grid. The result adds the steps of the path to the pops
    // spent, so it depends on both the search and the walk back. With a goal never reached the
    // steps are 0 and only the pops remain.
    int run(int startX, int startY, int goalX, int goalY, int maxPops)
    {
        const size_t cells = blocked.size();
        // Every run resets its arrays, so repeated runs do the same work. The huge cost stands for
        // a square not reached yet, and any real step beats it.
        cost.assign(cells, 1e30f);
        previous.assign(cells, -1);
        closed.assign(cells, 0);
        using Entry = std::pair<float, int32_t>;
        // std::greater turns the queue around, so the lowest total comes out first; equal totals
        // go by the lower cell index.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        const int32_t start = startY * width + startX;
        const int32_t goal = goalY * width + goalX;
        cost[start] = 0;
        open.push({0.0f, start});
        int pops = 0;
        while (!open.empty() && pops < maxPops) {
            const auto [total, cell] = open.top();
            open.pop();
            ++pops;
            // A square is pushed again whenever a cheaper way to it turns up, and the older
            // entries stay in the queue. They are skipped here, but have already counted against
            // maxPops.
            if (closed[cell])
                continue;
            closed[cell] = 1;
            if (cell == goal)
                break;
            // Undoes y * width + x: in a grid 100 wide, cell 205 is x = 5, y = 2.
            const int x = cell % width;
            const int y = cell / width;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int32_t next = ny * width + nx;
                    if (blocked[next])
                        continue;
                    // Two straight steps cost 2 and a diagonal 3, so a diagonal pays only where
                    // both squares beside it are blocked. It is allowed to slip between them.
                    const float step = cost[cell] + (dx != 0 && dy != 0 ? 3.0f : 1.0f);
                    if (step >= cost[next])
                        continue;
                    cost[next] = step;
                    previous[next] = cell;
                    // The straight distance never exceeds the real cost, since a straight step
                    // covers 1 for a cost of 1 and a diagonal about 1.41 for 3. That is why the
                    // search may stop once the goal is popped.
                    const float ex = static_cast<float>(goalX - nx);
                    const float ey = static_cast<float>(goalY - ny);
                    open.push({step + std::sqrt(ex * ex + ey * ey), next});
                }
        }
        int steps = 0;
        // The start keeps -1, because no step back to it can cost less than 0, and so ends the
        // walk. Across the walled field it counts 990 steps: 99 to the right and nine climbs or
        // descents of 99 between gaps.
        for (int32_t cell = goal; previous[cell] >= 0; cell = previous[cell])
            ++steps;
        return steps + pops;
    }
};

void BM_FindPath_AgainstGridAStar(benchmark::State& state)
{
    FieldFixture fixture;
    FieldFixture::layField();
    GridSearch grid(Side, Side);
    // The grid takes its walls from the same isWall as the map, so both searches face the same
    // field.
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            grid.blocked[size_t(y) * Side + x] = isWall(x, y);
    const Position from = Origin;
    const Position to = Origin.offsetBy(Side - 1, Side - 1, 0);
    // One search before the timing confirms that the gaps really let a path through.
    if (g_map.findPath(from, to, 100000, 0).second != Zrc::PathFindResultOk)
        state.SkipWithError("no path through the field");

    bench::compareInRounds(
        state, "Map::findPath across a 100 x 100 field with walls / A* over a grid of booleans", 2.0, 1,
        [&] { benchmark::DoNotOptimize(g_map.findPath(from, to, 100000, 0)); },
        [&] { benchmark::DoNotOptimize(grid.run(0, 0, Side - 1, Side - 1, INT32_MAX)); });
}
BENCHMARK(BM_FindPath_AgainstGridAStar)->Unit(benchmark::kMillisecond);

void BM_AsyncSearchBudget_AgainstGridAStar(benchmark::State& state)
{
    // The field isn't laid here: this benchmark records its squares in the minimap, which the
    // fixture has set up.
    FieldFixture fixture;
    // A seen field of 300 x 300 squares around a walled-in destination: the
    // search spends its whole budget.
    constexpr int FieldSide = 300;
    const Position corner(2000, 2000, 7);
    const Position to = corner.offsetBy(250, 250, 0);
    GridSearch grid(FieldSide, FieldSide);
    for (int y = 0; y < FieldSide; ++y)
        for (int x = 0; x < FieldSide; ++x) {
            // True for the eight squares touching (250, 250), corners included, so no diagonal
            // slips in. The destination itself gives 0 and stays open, but can't be reached.
            const bool ring = std::max(std::abs(x - 250), std::abs(y - 250)) == 1;
            g_minimap.recordTile(corner.offsetBy(x, y, 0),
                                 ring ? MinimapTile{MinimapTileSeen | MinimapTileNotWalkable, 86, 10}
                                      : MinimapTile{MinimapTileSeen, 24, 10});
            grid.blocked[size_t(y) * FieldSide + x] = ring;
        }
    const Position from = corner.offsetBy(50, 50, 0);
    const auto snapshot = std::make_shared<PathFindSnapshot>();
    const PathFindResultPtr probe = Map::findPathInternal(from, to, snapshot);
    // Guards the comparison: the grid search gets 50,000 pops, which it can't run short of with
    // 89,991 squares open to it, so the other side must spend as many iterations.
    if (probe->complexity != 50'000)
        state.SkipWithError("the search did not spend its budget");

    bench::compareInRounds(
        state, "the asynchronous search spending its 50,000 iterations / A* over a grid of booleans, as many pops",
        1.5, 1, [&] { benchmark::DoNotOptimize(Map::findPathInternal(from, to, snapshot)); },
        [&] { benchmark::DoNotOptimize(grid.run(50, 50, 250, 250, 50'000)); });
}
BENCHMARK(BM_AsyncSearchBudget_AgainstGridAStar)->Unit(benchmark::kMillisecond);

void BM_SpectatorBox_AgainstTileScan(benchmark::State& state)
{
    FieldFixture fixture;
    FieldFixture::layField();
    // A creature on every seventh square.
    for (int i = 0; i < Side * Side; i += 7) {
        auto creature = std::make_shared<Monster>();
        // Ids start at 1 and differ for each creature.
        creature->setId(static_cast<uint32_t>(i + 1));
        g_map.addThing(creature, Origin.offsetBy(i % Side, i / Side, 0), -1);
    }
    const Position centre = Origin.offsetBy(Side / 2, Side / 2, 0);
    constexpr int Searches = 1000;

    bench::compareInRounds(
        state, "1,000 spectator boxes of 15 x 11 / a scan of the same tiles", 2.0, Searches,
        [&] {
            for (int i = 0; i < Searches; ++i)
                benchmark::DoNotOptimize(g_map.getSpectatorsInRange(centre, false, 7, 5));
        },
        [&] {
            for (int i = 0; i < Searches; ++i) {
                // Covers the same box as the ranges 7 and 5 above: 7 + 1 + 7 = 15 columns and 5 +
                // 1 + 5 = 11 rows. With a creature on every seventh square, each row holds two or
                // three.
                std::vector<CreaturePtr> creatures;
                for (int y = centre.y - 5; y <= centre.y + 5; ++y)
                    for (int x = centre.x - 7; x <= centre.x + 7; ++x)
                        if (const TilePtr& tile = g_map.getTile({x, y, centre.z}); tile && tile->hasCreatures())
                            tile->appendCreatures(creatures);
                benchmark::DoNotOptimize(creatures);
            }
        });
}
BENCHMARK(BM_SpectatorBox_AgainstTileScan)->Unit(benchmark::kMillisecond);

}
