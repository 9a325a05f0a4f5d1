/*
 * Drives the map's path searches over small maps drawn as text: findPath, which answers at once,
 * findPathAsync, whose answer arrives while the dispatcher is polled, and findEveryPath, which
 * floods outwards from a start. The fixture registers a few item types, starts the minimap and the
 * map, and gives each grid key a stack of items or a minimap square. Two random tests guard state
 * that outlives a single search: the storage a thread reuses between searches, and the walk facts
 * the map keeps for each square, which must agree with its tile. The global map, minimap and
 * dispatcher are shared by all tests, so TearDown puts them back.
 */
#include "../world/WorldFixture.h"

#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "client/world/Item.h"
#include "framework/core/EventDispatcher.h"
#include "support/DispatcherPump.h"
#include "support/MapGrid.h"

#include <gmock/gmock.h>

#include <atomic>
#include <random>
#include <thread>
#include <tuple>

namespace Zrc {
// Numbers, not characters, in failure messages.
void PrintTo(Direction direction, std::ostream* os)
{
    *os << static_cast<int>(direction);
}
}

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using Dirs = std::vector<Zrc::Direction>;

// Ids of the item types that describe() registers and the grid keys stack up.
constexpr uint16_t Grass = 100;
constexpr uint16_t Mud = 101;
constexpr uint16_t Wall = 102;
constexpr uint16_t Field = 103;
constexpr uint16_t Stairs = 104;

// The map around (100, 100, 7): aware from x 92 to 109 and y 94 to 107.
class PathFindingTest : public WorldFixture
{
protected:
    static void SetUpTestSuite() { g_dispatcher.init(); }
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        // The ground value is what a step onto the square costs: 100 for grass, 300 for mud. A
        // wall stops walking, a field can be walked on but is not pathable, and stairs are both
        // not pathable and a floor change, so a flood needs two options to cross them.
        world.item(Grass, {{Ground, {100}}, {MinimapColor, {24}}})
            .item(Mud, {{Ground, {300}}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}})
            .item(Field, {{NotPathable}})
            .item(Stairs, {{OnBottom}, {NotPathable}, {MinimapColor, {211}}, {FloorChange}})
            .creature(1);
    }
    void SetUp() override
    {
        // The types come first because the grid makes items from them; the central position then
        // fixes the aware area that the searches read tiles from.
        WorldFixture::SetUp();
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});
        // Keys given to tile() put real tiles on the map, those given to minimap() only record
        // minimap squares. A space in a grid leaves its square with neither.
        grid.tile('.', {Grass})
            .tile(',', {Mud})
            .tile('#', {Grass, Wall})
            .tile('f', {Grass, Field})
            .tile('<', {Grass, Stairs})
            .minimap('m', MapGrid::seen())
            .minimap('x', MapGrid::blocking());
    }
    void TearDown() override
    {
        g_map.terminate();
        g_map.setCentralPosition({});
        g_minimap.terminate();
        // Events the test left in the queue run while the item types still exist.
        g_dispatcher.poll();
        WorldFixture::TearDown();
    }

    // A creature standing on the square.
    CreaturePtr standAt(const Position& position, uint32_t id = 1)
    {
        // The creature is returned so that a test can change it while it stands there.
        auto monster = creature(id);
        g_map.addThing(monster, position, -1);
        return monster;
    }

    static PathFindResultPtr findAsync(const Position& from, const Position& to)
    {
        PathFindResultPtr result;
        // The callback runs inside the polls below, on this thread, so the result needs no lock.
        // If no answer comes in time the expectation fails and null is returned.
        g_map.findPathAsync(from, to, [&](const PathFindResultPtr& found) { result = found; });
        EXPECT_TRUE(pollDispatcherUntil([&] { return result != nullptr; }));
        return result;
    }

    MapGrid grid;
};

TEST_F(PathFindingTest, FindPathAnswersEveryResult)
{
    // Two rows of grass from x 95 to 102: the start at (96, 96) has room to the east and one row
    // to the north.
    grid.build({95, 95, 7}, {"........", "........"});
    struct Case
    {
        const char* name;
        Position to;
        int maxComplexity;
        Zrc::PathFindResult result;
        Dirs path;
    };
    const Position from(96, 96, 7);
    const Case cases[] = {
        {"same position", from, 100, Zrc::PathFindResultSamePosition, {}},
        {"other floor", {96, 96, 6}, 100, Zrc::PathFindResultOtherFloor, {}},
        // The table holds the start before the first check.
        {"no complexity", {99, 96, 7}, 0, Zrc::PathFindResultTooComplex, {}},
        {"aware destination without a tile", {96, 105, 7}, 100, Zrc::PathFindResultNoWay, {}},
        {"three steps east", {99, 96, 7}, 100, Zrc::PathFindResultOk, {Zrc::East, Zrc::East, Zrc::East}},
        // A diagonal step costs three straight ones.
        {"one diagonal", {97, 95, 7}, 100, Zrc::PathFindResultOk, {Zrc::North, Zrc::East}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh search for each case, with no option set; the path lists the steps from the
        // start on and is empty unless the result is Ok.
        const auto [path, result] = g_map.findPath(from, c.to, c.maxComplexity, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(PathFindingTest, FindPathPrefersCheapGroundAndGoesAroundWalls)
{
    // Mud costs three times grass: the way round it is cheaper.
    grid.build({95, 95, 7}, {
                                ".......",
                                ".,,,,,.",
                                ".#####.",
                            });
    // Straight on, five mud squares and a grass square cost 5 * 3 + 1 = 16 grass steps. Up, six
    // east along the grass and down again cost 8.
    const auto [path, result] = g_map.findPath({95, 96, 7}, {101, 96, 7}, 1000, 0);
    ASSERT_EQ(result, Zrc::PathFindResultOk);
    EXPECT_THAT(path, ElementsAre(Zrc::North, Zrc::East, Zrc::East, Zrc::East, Zrc::East, Zrc::East, Zrc::East,
                                  Zrc::South));
    // Through the wall only when walls are allowed.
    EXPECT_GT(g_map.findPath({95, 97, 7}, {101, 97, 7}, 1000, 0).first.size(), 6u);
    // The wall squares hold grass as well, so six straight steps at the price of grass beat any
    // detour.
    EXPECT_THAT(g_map.findPath({95, 97, 7}, {101, 97, 7}, 1000, Zrc::PathFindAllowNonWalkable).first,
                ElementsAreArray(Dirs(6, Zrc::East)));
}

TEST_F(PathFindingTest, CreaturesBlockUnlessAllowedOrIgnored)
{
    // A corridor one square wide, so that the creature in its middle cannot be passed by.
    grid.build({95, 100, 7}, {
                                 "#######",
                                 ".......",
                                 "#######",
                             });
    standAt({98, 101, 7});
    struct Case
    {
        Position to;
        int options;
        Zrc::PathFindResult result;
        // Each path found here runs straight east, so its length describes it: 6 steps from x 95
        // to 101, 3 up to the creature. It is 0 where no way exists.
        size_t steps;
    };
    const Case cases[] = {
        {{101, 101, 7}, 0, Zrc::PathFindResultNoWay, 0},
        // A creature that blocks also makes its square not walkable.
        {{101, 101, 7}, Zrc::PathFindAllowCreatures, Zrc::PathFindResultNoWay, 0},
        {{101, 101, 7}, Zrc::PathFindAllowCreatures | Zrc::PathFindAllowNonWalkable, Zrc::PathFindResultOk, 6},
        {{101, 101, 7}, Zrc::PathFindIgnoreCreatures, Zrc::PathFindResultOk, 6},
        // A destination holding a creature is not walkable unless creatures are ignored.
        {{98, 101, 7}, 0, Zrc::PathFindResultNoWay, 0},
        {{98, 101, 7}, Zrc::PathFindAllowCreatures, Zrc::PathFindResultNoWay, 0},
        {{98, 101, 7}, Zrc::PathFindIgnoreCreatures, Zrc::PathFindResultOk, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.toString() << " options " << c.options);
        const auto [path, result] = g_map.findPath({95, 101, 7}, c.to, 1000, c.options);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(path, Dirs(c.steps, Zrc::East));
    }
}

TEST_F(PathFindingTest, FindPathReadsTheMinimapBeyondTheAwareArea)
{
    // The aware area ends at x 109; the squares after it are the minimap's.
    grid.build({105, 99, 7}, {
                                 "#####xxxxx",
                                 ".....mm mm",
                                 "#####xxxxx",
                             });
    // Tiles reach up to x 109, then the minimap knows 110, 111, 113 and 114. Square 112 was never
    // seen and the rows on both sides are closed, so each way to 114 crosses it.
    const Position from(105, 100, 7);
    const Position to(114, 100, 7);
    EXPECT_EQ(g_map.findPath(from, to, 1000, 0).second, Zrc::PathFindResultNoWay);
    // Letting unseen squares through opens 112, and 105 to 114 makes nine steps.
    const auto [path, result] = g_map.findPath(from, to, 1000, Zrc::PathFindAllowNotSeenTiles);
    EXPECT_EQ(result, Zrc::PathFindResultOk);
    EXPECT_EQ(path, Dirs(9, Zrc::East));
    // A minimap square that does not let anyone walk is no destination.
    EXPECT_EQ(g_map.findPath(from, {110, 99, 7}, 1000, Zrc::PathFindAllowNonWalkable).second,
              Zrc::PathFindResultNoWay);
}

TEST_F(PathFindingTest, TheAsynchronousSearchAnswersOnTheLogicThread)
{
    grid.build({95, 95, 7}, {"....", "...."});
    struct Case
    {
        const char* name;
        Position to;
        Zrc::PathFindResult status;
        Dirs path;
    };
    const Position from(95, 95, 7);
    const Case cases[] = {
        {"same position", from, Zrc::PathFindResultSamePosition, {}},
        // This search never reports another floor.
        {"other floor", {95, 95, 6}, Zrc::PathFindResultNoWay, {}},
        {"aware destination without a tile", {95, 104, 7}, Zrc::PathFindResultNoWay, {}},
        {"three steps east", {98, 95, 7}, Zrc::PathFindResultOk, {Zrc::East, Zrc::East, Zrc::East}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathFindResultPtr result = findAsync(from, c.to);
        // Stops here on a missing answer, before the pointer is read.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->path, c.path);
        // The answer carries its question along, so a receiver can tell which request it belongs
        // to.
        EXPECT_EQ(result->start, from);
        EXPECT_EQ(result->destination, c.to);
    }
    // A creature on the destination makes it unwalkable for this search.
    standAt({98, 96, 7});
    EXPECT_EQ(findAsync(from, {98, 96, 7})->status, Zrc::PathFindResultNoWay);
}

TEST_F(PathFindingTest, TheAsynchronousPathStopsBeforeTheFirstUnseenSquare)
{
    grid.build({105, 99, 7}, {
                                 "#####xxxxxxxxxx",
                                 ".....mm   mm...",
                                 "#####xxxxxxxxxx",
                             });
    // The row has tiles to x 109, seen squares at 110 and 111, a gap from 112 to 114, and seen
    // squares again at 115 and 116, where the destination is.
    const PathFindResultPtr result = findAsync({105, 100, 7}, {116, 100, 7});
    EXPECT_EQ(result->status, Zrc::PathFindResultOk);
    // From 105 to 111 are six steps; the path ends there, at the last seen square before the gap,
    // although the status is Ok and the destination lies five squares further.
    EXPECT_EQ(result->path, Dirs(6, Zrc::East));
    EXPECT_GT(result->complexity, 0);
}

TEST_F(PathFindingTest, TheAsynchronousSearchSpendsAtMostItsBudget)
{
    // A seen field larger than the budget, around a walled-in destination.
    const Position to(420, 420, 7);
    // 280 * 280 = 78400 squares, more than the budget of 50000, so the search must stop on its
    // budget and not because it ran out of squares.
    for (int y = 200; y < 480; ++y)
        for (int x = 200; x < 480; ++x) {
            // True for the eight neighbours of the destination. The destination itself has
            // distance 0 and stays open, so it is a valid goal that cannot be reached.
            const bool ring = std::max(std::abs(x - to.x), std::abs(y - to.y)) == 1;
            g_minimap.recordTile({x, y, 7}, ring ? MapGrid::blocking() : MapGrid::seen());
        }
    const PathFindResultPtr result = findAsync({300, 300, 7}, to);
    EXPECT_EQ(result->status, Zrc::PathFindResultNoWay);
    // Exactly the budget: the count shows that the search gave up and did not overrun.
    EXPECT_EQ(result->complexity, 50'000);
    EXPECT_THAT(result->path, IsEmpty());
}

TEST_F(PathFindingTest, TheWorkerSearchesWhileTheLogicThreadChangesTiles)
{
    // The whole aware area is grass, 18 by 14 squares; the minimap carries the ground on from x
    // 110 to 139, so each search crosses from tiles to minimap squares.
    grid.build({92, 94, 7}, std::vector<std::string>(14, std::string(18, '.')));
    for (int x = 110; x < 140; ++x)
        for (int y = 94; y < 108; ++y)
            g_minimap.recordTile({x, y, 7}, MapGrid::seen());
    std::atomic<int> answered = 0;
    constexpr int Searches = 8;
    // The callbacks refer to the counter on this stack frame, so the test has to wait for all
    // answers before it returns.
    for (int i = 0; i < Searches; ++i)
        g_map.findPathAsync({92, 100, 7}, {135, 100 + i % 3, 7}, [&](const PathFindResultPtr& result) {
            EXPECT_EQ(result->status, Zrc::PathFindResultOk);
            ++answered;
        });
    // Meanwhile walls go up and come down on the map, and the minimap learns them.
    for (int round = 0; answered < Searches && round < 20000; ++round) {
        // Stays within x 93 to 108 and y 95 to 106. The start at x 92, the destinations at x 135
        // and the outer rim of the area are never walled, and one wall at a time cannot close the
        // way, so each search must find one whenever it runs.
        const Position position(93 + round % 16, 95 + round % 12, 7);
        const ItemPtr wall = Item::create(Wall);
        g_map.addThing(wall, position, -1);
        g_map.removeThing(wall);
        // Delivers finished answers, which also lets the loop end early.
        g_dispatcher.poll();
    }
    // Collects the answers still outstanding when the rounds run out first.
    EXPECT_TRUE(pollDispatcherUntil([&] { return answered == Searches; }));
}

TEST_F(PathFindingTest, TheFloodSearchReachesEverySquareWithinItsDistance)
{
    grid.build({95, 95, 7}, std::vector<std::string>(9, "........."));
    const Position start(99, 99, 7);
    // The result maps the text "x,y,z" of each reached square to its cost, its number of steps,
    // the direction of the last step and the text of the square before it. The start has direction
    // -1 and no square before it.
    const auto near = g_map.findEveryPath(start, 1, {});
    EXPECT_EQ(near.size(), 9u);
    EXPECT_EQ(near.at("99,99,7"), std::make_tuple(0, 0, -1, std::string()));
    // One straight step onto grass costs its ground value of 100; the diagonal below costs three
    // times that.
    EXPECT_EQ(near.at("100,99,7"), std::make_tuple(100, 1, int(Zrc::East), std::string("99,99,7")));
    // Diagonal steps cost the configured factor.
    EXPECT_EQ(near.at("98,98,7"), std::make_tuple(300, 1, int(Zrc::NorthWest), std::string("99,99,7")));
    const auto twoSteps = g_map.findEveryPath(start, 2, {});
    // The corners are two diagonal steps away, but their neighbours are
    // reached cheaper in two straight steps, which uses the distance up.
    EXPECT_EQ(twoSteps.size(), 21u);
    EXPECT_FALSE(twoSteps.contains("101,101,7"));
    EXPECT_EQ(twoSteps.at("101,99,7"), std::make_tuple(200, 2, int(Zrc::East), std::string("100,99,7")));
    // Every step costs 1.
    EXPECT_EQ(g_map.findEveryPath(start, 2, {{"ignoreCost", "1"}}).at("101,101,7"),
              std::make_tuple(2, 2, int(Zrc::SouthEast), std::string("100,100,7")));
}

TEST_F(PathFindingTest, TheFloodSearchStopsAtItsDestinationUnlessGivenAMargin)
{
    // A single row from x 90 to 107 with the start at 91: ten steps east end at 101, still inside,
    // so the distance and not the end of the row limits the flood.
    grid.build({90, 95, 7}, {std::string(18, '.')});
    const Position start(91, 95, 7);
    // The greatest number of steps of any entry, which tells how far the flood ran.
    const auto maxSteps = [](const Map::PathFindEveryPath& paths) {
        int most = 0;
        for (const auto& [text, entry] : paths)
            most = std::max(most, std::get<1>(entry));
        return most;
    };
    struct Case
    {
        const char* name;
        Map::PathFindOptions options;
        int maxSteps;
    };
    // Without a destination the flood uses up its distance of 10. With one it ends on reaching 93,
    // two steps away, and a margin carries it on to 6. The margins are given as "" and "0" and act
    // the same, so naming one is enough, unlike the on and off options.
    const Case cases[] = {
        {"no destination", {}, 10},
        {"destination", {{"destination", "93,95,7"}}, 2},
        {"destination with a margin", {{"destination", "93,95,7"}, {"marginMin", ""}}, 6},
        {"destination with the other margin", {{"destination", "93,95,7"}, {"marginMax", "0"}}, 6},
        // Malformed destinations are no destination.
        {"two numbers", {{"destination", "93,95"}}, 10},
        {"four numbers", {{"destination", "93,95,7,1"}}, 10},
        {"not numbers", {{"destination", "9x,95,7"}}, 10},
        {"out of range", {{"destination", "93,95,99999999999"}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paths = g_map.findEveryPath(start, 10, c.options);
        EXPECT_EQ(maxSteps(paths), c.maxSteps);
        // The destination itself belongs to the result even when the flood stops there.
        EXPECT_TRUE(paths.contains("93,95,7"));
    }
}

TEST_F(PathFindingTest, FloodOptionsAdmitWhatTheyName)
{
    // A walled room: the start at (96, 96) has the creature's square below it, the stairs at (97,
    // 97) and the field at (98, 96) on the far side.
    grid.build({95, 95, 7}, {
                                "#####",
                                "#.#f#",
                                "#.<.#",
                                "#####",
                            });
    standAt({96, 97, 7});
    const Position start(96, 96, 7);
    struct Case
    {
        // The lists name the squares worth checking; a reached square that is in neither list is
        // not an error.
        Map::PathFindOptions options;
        std::vector<const char*> reached;
        std::vector<const char*> missing;
    };
    // Each case lifts one more obstacle: the creature first, then the floor change, then the not
    // pathable mark shared by stairs and field. Walls stay closed until ignoreNonWalkable.
    const Case cases[] = {
        // The creature blocks; "0" and "" leave an option off.
        {{}, {"96,96,7"}, {"96,97,7", "97,96,7"}},
        {{{"ignoreCreatures", "0"}, {"ignoreNonWalkable", ""}}, {"96,96,7"}, {"96,97,7", "97,96,7"}},
        {{{"ignoreCreatures", "1"}}, {"96,97,7"}, {"97,97,7", "98,97,7", "97,96,7"}},
        // Stairs are not pathable either.
        {{{"ignoreCreatures", "1"}, {"ignoreStairs", "1"}}, {"96,97,7"}, {"97,97,7"}},
        {{{"ignoreCreatures", "1"}, {"ignoreStairs", "1"}, {"ignoreNonPathable", "1"}},
         {"97,97,7", "98,97,7", "98,96,7"},
         {"97,96,7"}},
        {{{"ignoreNonWalkable", "1"}}, {"97,96,7", "95,95,7"}, {}},
    };
    for (const Case& c : cases) {
        // Prints the options as the name of the case.
        SCOPED_TRACE(testing::PrintToString(c.options));
        const auto paths = g_map.findEveryPath(start, 4, c.options);
        for (const char* text : c.reached)
            EXPECT_TRUE(paths.contains(text)) << text;
        for (const char* text : c.missing)
            EXPECT_FALSE(paths.contains(text)) << text;
    }
    // Stairs are admitted as the destination; the creature's square ends a path.
    EXPECT_TRUE(g_map.findEveryPath(start, 4, {{"ignoreCreatures", "1"}, {"destination", "97,97,7"}})
                    .contains("97,97,7"));
    // The creature's square is admitted as an end, one step south of the start at the price of
    // grass.
    const auto last = g_map.findEveryPath(start, 4, {{"ignoreLastCreature", "1"}});
    EXPECT_EQ(last.at("96,97,7"), std::make_tuple(100, 1, int(Zrc::South), std::string("96,96,7")));
}

TEST_F(PathFindingTest, TheFloodSearchKeepsWithinMaxDistanceFrom)
{
    grid.build({95, 95, 7}, std::vector<std::string>(9, "........."));
    // The start is the centre of a 9 by 9 field, so none of the counts below is cut by its edge.
    const Position start(99, 99, 7);
    struct Case
    {
        const char* value;
        size_t squares;
    };
    // The value is "x,y,z,d". Unlimited, two steps reach 21 squares. With d 1 the diagonal
    // neighbours drop out too. With d 2 there remain the start, four straight and four diagonal
    // neighbours and the four squares two straight steps away, 13 in all: the 21 less the eight a
    // knight's move away.
    const Case cases[] = {
        {"99,99,7,0", 21}, // d 0: no limit
        {"99,99,7,1", 5},  // the start and its four straight neighbours
        {"99,99,7,2", 13}, // not the squares a knight's move away
        {"99,99,7", 21},   // malformed: ignored
        {"99,99,x,1", 21},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_map.findEveryPath(start, 2, {{"maxDistanceFrom", c.value}}).size(), c.squares) << c.value;
}

TEST_F(PathFindingTest, SearchesNeverLeaveTheMapsCorner)
{
    grid.build({0, 0, 7}, {"...", "..."});
    // The area reaches 8 squares west and 6 north of its centre, so from (5, 5) it covers the
    // corner and would run past the map's edge.
    g_map.setCentralPosition({5, 5, 7});
    // The corner, its two straight neighbours and the diagonal one; neighbours with a negative
    // coordinate must not appear or wrap round to the far side.
    EXPECT_EQ(g_map.findEveryPath({0, 0, 7}, 1, {}).size(), 4u);
    EXPECT_EQ(g_map.findPath({0, 0, 7}, {2, 0, 7}, 100, 0).second, Zrc::PathFindResultOk);
    EXPECT_EQ(findAsync({0, 0, 7}, {2, 1, 7})->status, Zrc::PathFindResultOk);
}

// Each thread keeps the storage its searches work in from one search to the
// next. Whatever searched on the thread before, each kind of search answers
// what it answers on a thread that never searched: on random ground, between
// random squares, with random options and limits.
TEST_F(PathFindingTest, ASearchAnswersAsOnAThreadThatNeverSearched)
{
    // A fixed seed draws the same numbers in each run, so a failing round can be repeated.
    std::mt19937 random(11);
    // Both ends are included, and low must not be above high.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Draws each square from the keys, so a key repeated in the string comes up more often: four
    // of the eight characters make grass half of the squares.
    const auto layout = [&](size_t width, size_t height, std::string_view keys) {
        std::vector<std::string> rows(height, std::string(width, ' '));
        for (std::string& row : rows)
            for (char& key : row)
                key = keys[static_cast<size_t>(pick(0, static_cast<int>(keys.size()) - 1))];
        return rows;
    };
    // The aware area, grass mostly; the minimap's squares east of it, some unseen.
    grid.build({92, 94, 7}, layout(18, 14, "....,#f<"));
    grid.build({110, 94, 7}, layout(14, 14, "mmmmx "));
    for (uint32_t id = 1; id <= 4; ++id)
        standAt({pick(92, 109), pick(94, 107), 7}, id);

    // Runs the search on a new thread, whose storage no search has used, and joins it before going
    // on. The map is therefore not changed while the other thread reads it.
    const auto onAFreshThread = [](const auto& search) {
        decltype(search()) answer;
        std::thread([&] { answer = search(); }).join();
        return answer;
    };
    const char* const floodOptions[] = {"ignoreLastCreature", "ignoreCreatures", "ignoreNonPathable",
                                        "ignoreNonWalkable",  "ignoreStairs",    "ignoreCost",
                                        "allowUnseen"};
    // The three kinds take turns, 80 rounds each, so a search on this thread usually finds the
    // storage as a search of another kind left it.
    for (int round = 0; round < 240; ++round) {
        const Position from(pick(92, 123), pick(94, 107), 7);
        const Position to(pick(92, 123), pick(94, 107), 7);
        SCOPED_TRACE(testing::Message() << "round " << round << " from " << from.toString() << " to " << to.toString());
        switch (round % 3) {
            case 0: {
                const int complexity = pick(1, 2000);
                // Any mix of the five lowest option bits, including none.
                const int options = pick(0, 31);
                // Captures copies, so both runs get the same arguments.
                const auto search = [=] { return g_map.findPath(from, to, complexity, options); };
                EXPECT_EQ(search(), onAFreshThread(search)) << "complexity " << complexity << " options " << options;
                break;
            }
            case 1: {
                // Taken once and used by both runs, so a difference can only come from the search
                // itself.
                const PathFindSnapshotPtr snapshot = g_map.takePathFindSnapshot(from, to);
                const auto search = [=] {
                    const PathFindResultPtr result = Map::findPathInternal(from, to, snapshot);
                    // Two searches return two objects; their contents are compared, not the
                    // pointers.
                    return std::make_tuple(result->status, result->path, result->complexity);
                };
                EXPECT_EQ(search(), onAFreshThread(search));
                break;
            }
            case 2: {
                const int distance = pick(1, 10);
                Map::PathFindOptions options;
                // Each option is set in about one round of three, so that mixes of several come up
                // as well.
                for (const char* option : floodOptions)
                    if (pick(0, 2) == 0)
                        options[option] = "1";
                if (pick(0, 1) == 0)
                    options["destination"] = std::to_string(to.x) + "," + std::to_string(to.y) + ",7";
                const auto search = [=] { return g_map.findEveryPath(from, distance, options); };
                EXPECT_EQ(search(), onAFreshThread(search)) << "distance " << distance;
                break;
            }
        }
    }
}

TEST_F(PathFindingTest, AStandingCreaturesPassabilityCountsAtEverySearch)
{
    // The corridor again, with the creature three steps from the start and no way round it.
    grid.build({95, 100, 7}, {
                                 "#######",
                                 ".......",
                                 "#######",
                             });
    const CreaturePtr monster = standAt({98, 101, 7});
    // Creatures are allowed but squares that cannot be walked on are not, so whether the creature
    // itself lets others pass decides the result.
    const auto search = [] {
        return g_map.findPath({95, 101, 7}, {101, 101, 7}, 1000, Zrc::PathFindAllowCreatures);
    };
    EXPECT_EQ(search().second, Zrc::PathFindResultNoWay);
    // Nothing on the square changes: only the creature does.
    monster->setPassable(true);
    // The tile is not touched between the two searches. An answer kept with the square from the
    // first one would still say NoWay here.
    EXPECT_EQ(search().first, Dirs(6, Zrc::East));
    monster->setPassable(false);
    EXPECT_EQ(search().second, Zrc::PathFindResultNoWay);
}

// What the map keeps for the searches of each square must say what its tile
// says, whatever happened to the tiles: things added at any place of the
// stack, removed, piled past the tile's limit, creatures moving and walking
// over, tiles cleaned, replaced and dropped with the aware area, and tiles
// the map no longer holds changing on their own.
TEST_F(PathFindingTest, TheSquareFactsFollowTheirTilesThroughRandomChanges)
{
    // Across the sector borders at x 96 and 128 and y 96, on two floors.
    constexpr int Left = 90, Right = 131, Top = 92, Bottom = 101;
    const uint16_t kinds[] = {Grass, Mud, Wall, Field, Stairs};
    std::mt19937 random(40);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // A random square of the checked area, on floor 6 or 7.
    const auto anywhere = [&] {
        return Position(pick(Left, Right), pick(Top, Bottom), static_cast<uint8_t>(pick(6, 7)));
    };
    std::vector<CreaturePtr> creatures;
    for (uint32_t id = 1; id <= 4; ++id)
        creatures.push_back(creature(id));
    // Tiles taken from the map at some point and kept alive here, so that they can change after
    // the map has dropped or replaced them.
    std::vector<TilePtr> loose;

    const auto check = [](const Position& position) {
        // Works the facts out afresh from the tile; a square without a tile must have the facts of
        // a default object. That a creature is there is a bit of its own beside walkable and
        // pathable.
        SquareWalkFacts expected;
        if (const TilePtr& tile = g_map.getTile(position)) {
            expected.groundSpeed = tile->getGroundSpeed();
            expected.bits = SquareWalkFacts::HasTile;
            if (!tile->isWalkable(true))
                expected.bits |= SquareWalkFacts::NotWalkable;
            if (!tile->isPathable())
                expected.bits |= SquareWalkFacts::NotPathable;
            if (tile->hasCreatures())
                expected.bits |= SquareWalkFacts::HasCreature;
        }
        const SquareWalkFacts kept = g_map.getSquareWalkFacts(position);
        // A result object instead of a bool lets a failure show both sets of facts.
        return kept == expected ? testing::AssertionSuccess()
                                : testing::AssertionFailure()
                                       << position.toString() << " keeps bits " << int(kept.bits) << " speed "
                                       << kept.groundSpeed << ", its tile says bits " << int(expected.bits)
                                       << " speed " << expected.groundSpeed;
    };
    // Goes over 42 * 10 squares on two floors, 840 in all, and returns the first mismatch.
    const auto checkAll = [&] {
        for (uint8_t z = 6; z <= 7; ++z)
            for (int y = Top; y <= Bottom; ++y)
                for (int x = Left; x <= Right; ++x)
                    if (const auto result = check({x, y, z}); !result)
                        return result;
        return testing::AssertionSuccess();
    };

    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        // Not constant: a step that changes a loose tile moves the check to that tile's square.
        Position touched = anywhere();
        switch (pick(0, 9)) {
        case 0:
        case 1:
            g_map.addThing(Item::create(kinds[pick(0, 4)]), touched, static_cast<int16_t>(pick(-1, 1)));
            break;
        case 2:
            // Twelve items on one square in a single step, to go past what a tile holds.
            for (int i = 0; i < 12; ++i)
                g_map.addThing(Item::create(kinds[pick(0, 4)]), touched, -1);
            break;
        case 3:
            // An empty tile is passed over, since pick(0, -1) would be an invalid range.
            if (const TilePtr& tile = g_map.getTile(touched); tile && !tile->isEmpty())
                g_map.removeThing(tile->getThing(pick(0, tile->getThingCount() - 1)));
            break;
        case 4: {
            const CreaturePtr& mover = creatures[pick(0, 3)];
            // Taken off its old square before it is put on the new one, so two squares change. The
            // new one is checked right after the step, the old one by the next full check.
            g_map.removeThing(mover);
            g_map.addThing(mover, touched, -1);
            break;
        }
        case 5:
            if (const TilePtr& tile = g_map.getTile(touched)) {
                const CreaturePtr& walker = creatures[pick(0, 3)];
                // Either call may hit a creature that was, or was not, remembered on this tile
                // before.
                if (pick(0, 1) == 0)
                    tile->rememberWalkingCreature(walker);
                else
                    tile->forgetWalkingCreature(walker);
            }
            break;
        case 6:
            // The old tile is held before the map cleans the square; it must not write into the
            // square's facts later.
            if (const TilePtr& tile = g_map.getTile(touched))
                loose.push_back(tile);
            g_map.cleanTile(touched);
            break;
        case 7:
            // The same for a tile that a new one replaces: the facts must follow the new tile from
            // here on.
            if (const TilePtr& tile = g_map.getTile(touched))
                loose.push_back(tile);
            g_map.createTile(touched);
            break;
        case 8:
            // The tile is changed directly and not through the map. Whether the map still holds it
            // or another tile took its place, the square's facts must match the tile the map holds
            // now.
            if (!loose.empty()) {
                const TilePtr& tile = loose[pick(0, static_cast<int>(loose.size()) - 1)];
                tile->addThing(Item::create(kinds[pick(0, 4)]), 0);
                touched = tile->getPosition();
            }
            break;
        case 9:
            // Rarely: the centre moves and the tiles it no longer sees go.
            if (pick(0, 9) == 0) {
                // All tiles are kept before the centre moves, because the move decides which of
                // them the map drops.
                for (const TilePtr& tile : g_map.getTiles(-1))
                    loose.push_back(tile);
                g_map.setCentralPosition({pick(Left, Right), pick(Top, Bottom), 7});
            }
            break;
        }
        // Ends the test at the first wrong square, while the trace still names the step that
        // caused it.
        ASSERT_TRUE(check(touched));
        // Looking at one square misses changes elsewhere, such as the place a creature left or the
        // tiles dropped by a moved centre. Checking all of them at each step would be slow, so
        // every 25th must do.
        if (step % 25 == 0)
            ASSERT_TRUE(checkAll());
    }
    // The last full check in the loop was at step 1475; this one covers the 24 steps after it.
    ASSERT_TRUE(checkAll());

    // Tiles outliving the map's sectors write nowhere.
    for (const TilePtr& tile : g_map.getTiles(-1))
        loose.push_back(tile);
    // From here the tiles in the list live on without the map's own storage behind them.
    g_map.cleanDynamicThings();
    for (const TilePtr& tile : loose)
        tile->addThing(Item::create(Wall), -1);
    // The walls just added must not show: the facts still have to agree with what the map itself
    // holds at each square.
    EXPECT_TRUE(checkAll());
}

}
