/*
 * Checks the map as the owner of tiles, creatures, missiles and views: where things are stored,
 * when they leave, and what the map answers about sight, cover and spectators. The tests work on
 * the global map, game and minimap, and the fixtures set those up and take them down around each
 * test. Time passes by moving the frame clock and then polling the dispatcher, which runs the
 * removals that have fallen due; neither step does it alone. Many tests run a table of cases, each
 * traced by name, on a map that keeps its state from case to case.
 */
#include "MapWorldFixture.h"

#include "client/assets/SpriteManager.h"
#include "client/core/GameConfig.h"
#include "client/game/Client.h"
#include "client/map/Map.h"
#include "client/map/LightView.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/world/LocalPlayer.h"
#include "client/world/Effect.h"
#include "client/world/Item.h"
#include "client/world/Missile.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/sound/SoundManager.h"
#include "framework/ui/UIWidget.h"
#include "support/HeldWorkers.h"
#include "support/SpriteFileWriter.h"
#include "support/WindowInput.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <functional>
#include <optional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr uint16_t Grass = 100;
constexpr uint16_t Stone = 101;
constexpr uint16_t Wall = 102;
constexpr uint16_t Coin = 103;
constexpr uint16_t Roof = 104;
constexpr uint16_t Crate = 105;
// Effects and missiles are numbered apart from items and from each other, so both can be 1.
constexpr uint16_t Spark = 1;
constexpr uint16_t Arrow = 1;

class MapTest : public MapWorldFixture
{
protected:
    void describe(WorldTypes& world) override
    {
        using namespace dat_code;
        world.item(Grass, {{Ground, {150}}, {MinimapColor, {24}}})
            .item(Stone, {{Ground, {2600}}})
            .item(Wall, {{OnBottom}, {NotWalkable}, {BlockProjectile}, {MinimapColor, {86}}})
            .item(Coin)
            .item(Roof, {{Ground, {100}}, {FullGround}})
            .item(Crate)
            .creature(1)
            .effect(Spark, WorldTypes::patterns(1, 1, 1, 3))
            .missile(Arrow, WorldTypes::patterns(3, 3));
    }
    void TearDown() override
    {
        // These switches live in globals that outlast the test, so they are put back here, where
        // it happens even after a failed assertion has ended the test early.
        g_game.setFeature(72, false);
        g_game.setFeature(125, false);
        g_app.setLoadingAsyncTexture(false);
        g_sprites.terminate();
        MapWorldFixture::TearDown();
    }
};

TEST_F(MapTest, TilesLiveInSectorsOnTheMapOnly)
{
    // Each position breaks a limit of its own: an x of 65535, a floor past the last one, 15, and a
    // negative x. Adding an item or a missile there must neither fail nor leave a tile behind,
    // which the empty list below confirms.
    for (const Position off : {Position(65535, 100, 7), Position(100, 100, 16), Position(-1, 5, 7)}) {
        EXPECT_EQ(g_map.getTile(off), nullptr) << off.toString();
        EXPECT_EQ(g_map.ensureTile(off), nullptr);
        EXPECT_EQ(g_map.createTile(off), nullptr);
        g_map.addThing(item(Grass), off, -1);
        auto missile = std::make_shared<Missile>();
        missile->setId(Arrow);
        g_map.addThing(missile, off, -1);
    }
    EXPECT_THAT(g_map.getTiles(-1), IsEmpty());

    const TilePtr a = g_map.ensureTile({100, 100, 7});
    // The two squares differ in y alone, by 1024, so a sector key that kept too few bits of y
    // would mix them up.
    const TilePtr b = g_map.ensureTile({100, 1124, 7});
    EXPECT_NE(Map::getSectorKey({100, 100, 7}), Map::getSectorKey({100, 1124, 7}));
    EXPECT_EQ(g_map.getTile({100, 100, 7}), a);
    EXPECT_EQ(g_map.getTile({100, 1124, 7}), b);
    EXPECT_EQ(g_map.ensureTile({100, 100, 7}), a);
    // ensureTile hands back the tile that is there, while createTile puts a new one in its place.
    // The count below therefore stays at three: two on floor 7 and one on floor 6.
    EXPECT_NE(g_map.createTile({100, 100, 7}), a);
    g_map.ensureTile({100, 100, 6});
    EXPECT_EQ(g_map.getTiles(-1).size(), 3u);
    EXPECT_EQ(g_map.getTiles(7).size(), 2u);
    EXPECT_THAT(g_map.getTiles(16), IsEmpty());
}

TEST_F(MapTest, ThingsGoToTilesAndMissilesToTheirFloor)
{
    // An item with id 0 is not added, and no tile is made for it either.
    g_map.addThing(Item::create(0), {100, 100, 7}, -1);
    EXPECT_EQ(g_map.getTile({100, 100, 7}), nullptr);

    auto missile = std::make_shared<Missile>();
    missile->setId(Arrow);
    g_map.addThing(missile, {101, 100, 7}, -1);
    EXPECT_THAT(g_map.getFloorMissiles(7), ElementsAre(missile));
    EXPECT_EQ(g_map.getTile({101, 100, 7}), nullptr);
    EXPECT_TRUE(g_map.removeThing(missile));
    EXPECT_FALSE(g_map.removeThing(missile));

    // Without floating effects an effect needs ground; the tile stays.
    g_map.setFloatingEffect(false);
    auto spark = std::make_shared<Effect>();
    spark->setId(Spark);
    g_map.addThing(spark, {102, 100, 7}, -1);
    ASSERT_NE(g_map.getTile({102, 100, 7}), nullptr);
    EXPECT_FALSE(g_map.getTile({102, 100, 7})->hasEffects());

    const ItemPtr coin = item(Coin);
    put({103, 100, 7}, {Grass});
    g_map.addThing(coin, {103, 100, 7}, -1);
    // The grass holds stack place 0, so the coin is at 1.
    EXPECT_EQ(g_map.getThing({103, 100, 7}, 1), coin);
    EXPECT_TRUE(g_map.removeThingByPos({103, 100, 7}, 1));
    // The coin was taken off by its position, so removing it by pointer finds nothing; a square
    // without a tile gives false in the same way.
    EXPECT_FALSE(g_map.removeThing(coin));
    EXPECT_FALSE(g_map.removeThingByPos({104, 100, 7}, 0));
}

TEST_F(MapTest, AThingPassedFromItsTilesOwnListIsRemoved)
{
    // The tile holds the only reference; the argument is its own list's slot.
    const Position position(105, 100, 7);
    put(position, {Grass});
    g_map.addThing(item(Coin), position, -1);
    const TilePtr tile = g_map.getTile(position);
    ASSERT_EQ(tile->getThings().size(), 2u);
    // Erasing the slot ends both the reference passed in and the coin's last owner, so the removal
    // has to hold the thing itself for as long as it still uses it.
    EXPECT_TRUE(g_map.removeThing(tile->getThings().back()));
    ASSERT_EQ(tile->getThings().size(), 1u);
    EXPECT_EQ(tile->getThings().front()->getId(), Grass);
}

TEST_F(MapTest, EffectsAndMissilesRemoveThemselvesWhenTheirTimeIsOver)
{
    put({100, 100, 7}, {Grass});
    auto spark = std::make_shared<Effect>();
    spark->setId(Spark);
    const int64_t start = nextSecond();
    g_map.addThing(spark, {100, 100, 7}, -1);
    auto still = std::make_shared<Missile>();
    still->setId(Arrow);
    // Start and end are the same square, so the flight lasts 0 ms and the first poll removes the
    // missile although the clock has not moved.
    still->setPath({100, 100, 7}, {100, 100, 7});
    g_map.addThing(still, {100, 100, 7}, -1);
    auto flying = std::make_shared<Missile>();
    flying->setId(Arrow);
    flying->setPath({100, 100, 7}, {104, 103, 7});
    g_map.addThing(flying, {100, 100, 7}, -1);
    ASSERT_EQ(g_map.getFloorMissiles(7).size(), 2u);

    // A flight of no length goes at once.
    g_dispatcher.poll();
    EXPECT_THAT(g_map.getFloorMissiles(7), ElementsAre(flying));
    advanceFrameClockTo(start + 224);
    g_dispatcher.poll();
    EXPECT_TRUE(g_map.getTile({100, 100, 7})->hasEffects());
    // The effect has three phases and lasts 225 ms, 75 for each; one millisecond earlier it was
    // still there.
    advanceFrameClockTo(start + 225);
    g_dispatcher.poll();
    EXPECT_FALSE(g_map.getTile({100, 100, 7})->hasEffects());
    // Four squares by three is a length of 5, and 150 x sqrt(5) is about 335.4 ms, so 336 is the
    // first whole millisecond after the flight.
    advanceFrameClockTo(start + 336);
    g_dispatcher.poll();
    EXPECT_THAT(g_map.getFloorMissiles(7), IsEmpty());
}

// A missile leaves the map when the flight of its latest path ends, a path
// set while it is on the map too.
TEST_F(MapTest, AMissileOnTheMapLeavesWhenItsLatestPathEnds)
{
    const Position from(100, 100, 7);
    // Four and three squares fly for 150 x sqrt(5) = 335 ms, one square 150.
    const Position far(104, 103, 7);
    const Position near(101, 100, 7);
    // The path in before, if there is one, is set ahead of the add, and the one in after follows
    // the add. Both times count from the add.
    struct Case
    {
        const char* name;
        std::optional<Position> before;
        Position after;
        // Still flying then (none for no flight), gone at the end.
        std::optional<int64_t> flying;
        int64_t end;
    };
    const Case cases[] = {
        {"no path when added", std::nullopt, far, 334, 336},
        {"shortened", far, near, 149, 150},
        {"lengthened", near, far, 334, 336},
        {"to no length", far, from, std::nullopt, 0},
    };
    // Each round begins at a new second with a new missile, so times left from an earlier case do
    // not touch it. In the lengthened case the removal due at 150 ms has already come up by the
    // poll at 334 and must leave the missile alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto missile = std::make_shared<Missile>();
        missile->setId(Arrow);
        const int64_t start = nextSecond();
        if (c.before)
            missile->setPath(from, *c.before);
        g_map.addThing(missile, from, -1);
        missile->setPath(from, c.after);
        if (c.flying) {
            advanceFrameClockTo(start + *c.flying);
            g_dispatcher.poll();
            EXPECT_THAT(g_map.getFloorMissiles(7), ElementsAre(missile));
        }
        advanceFrameClockTo(start + c.end);
        g_dispatcher.poll();
        EXPECT_THAT(g_map.getFloorMissiles(7), IsEmpty());
    }
}

// The floors whose lists hold the missile, once per entry.
std::vector<int> listedFloors(const MissilePtr& missile)
{
    // Looks at each floor of the map and not just the expected one, so an entry left behind on an
    // old floor shows up as well.
    std::vector<int> floors;
    for (int z = 0; z <= g_gameConfig.getMapMaxZ(); ++z)
        for (const MissilePtr& listed : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
            if (listed == missile)
                floors.push_back(z);
    return floors;
}

// A missile added twice is listed twice while it flies, and each entry leaves
// at the end of the flight that began with its add; one a script removes
// takes its own removal with it.
TEST_F(MapTest, EachEntryOfAMissileAddedTwiceLeavesAtTheEndOfItsFlight)
{
    const Position from(100, 100, 7);
    struct Case
    {
        const char* name;
        int64_t secondAdd;
        int removedByScript;
        // The entries still listed at these times after the first add.
        std::vector<std::pair<int64_t, size_t>> listed;
    };
    // A flight lasts about 335 ms, so an add at 200 ends at about 535: one entry is left from 336
    // to 534 and none at 536. When a script removes one of the two, the entry due first goes, and
    // the one that remains stays past 336 until the second flight ends.
    const Case cases[] = {
        {"together", 0, 0, {{334, 2}, {336, 0}}},
        {"the second later", 200, 0, {{334, 2}, {336, 1}, {534, 1}, {536, 0}}},
        {"one removed by a script", 200, 1, {{334, 1}, {336, 1}, {534, 1}, {536, 0}}},
        {"both removed by a script", 200, 2, {{336, 0}, {536, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto missile = std::make_shared<Missile>();
        missile->setId(Arrow);
        missile->setPath(from, {104, 103, 7});
        const int64_t start = nextSecond();
        g_map.addThing(missile, from, -1);
        advanceFrameClockTo(start + c.secondAdd);
        g_dispatcher.poll();
        g_map.addThing(missile, from, -1);
        EXPECT_THAT(listedFloors(missile), ElementsAre(7, 7));
        // Each call takes one entry, so two calls are needed to empty the list, and both succeed.
        for (int k = 0; k < c.removedByScript; ++k)
            EXPECT_TRUE(g_map.removeThing(missile));
        for (const auto& [at, count] : c.listed) {
            advanceFrameClockTo(start + at);
            g_dispatcher.poll();
            EXPECT_EQ(listedFloors(missile).size(), count) << "at " << at;
        }
        // Long after both flights, nothing is listed and a further removal reports that it found
        // nothing.
        advanceFrameClockTo(start + 3000);
        g_dispatcher.poll();
        EXPECT_THAT(listedFloors(missile), IsEmpty());
        EXPECT_FALSE(g_map.removeThing(missile));
    }
}

// A listed missile given a new path or position on another floor takes its
// entries to that floor's list, where its removal finds them; off the map,
// where no floor is, they stay where they are and are found there.
TEST_F(MapTest, AMissileMovedToAnotherFloorTakesItsEntriesAlong)
{
    const Position from(100, 100, 7);
    struct Case
    {
        const char* name;
        // Run on the missile after it has been added, with its first path of four and three
        // squares already under way. A new position changes the floor but not the flight, so those
        // cases still end at about 335 ms; a new path brings its own time.
        std::function<void(Missile&)> move;
        int floor;
        // Still flying then after the add (none for no flight).
        std::optional<int64_t> flying;
    };
    // One square flies for 150 ms; four and three squares for 335.
    const Case cases[] = {
        {"a path from a floor above", [](Missile& m) { m.setPath({100, 100, 6}, {101, 100, 6}); }, 6, 149},
        {"a path from a floor below", [](Missile& m) { m.setPath({100, 100, 8}, {104, 103, 8}); }, 8, 334},
        {"a position on another floor", [](Missile& m) { m.setPosition({101, 101, 5}); }, 5, 334},
        {"a position off the map", [](Missile& m) { m.setPosition({}); }, 7, 334},
        {"a path from off the map", [](Missile& m) { m.setPath({}, {}); }, 7, std::nullopt},
    };
    // Five moves, one or two adds, and with or without a script give 20 rounds. The path from off
    // the map has no length, so it has no flying time, yet its entries stay on floor 7 until the
    // next poll.
    for (const Case& c : cases) {
        for (const int adds : {1, 2}) {
            for (const bool byScript : {false, true}) {
                SCOPED_TRACE(fmt::format("{}, {} adds{}", c.name, adds, byScript ? ", removed by a script" : ""));
                auto missile = std::make_shared<Missile>();
                missile->setId(Arrow);
                missile->setPath(from, {104, 103, 7});
                const int64_t start = nextSecond();
                for (int k = 0; k < adds; ++k)
                    g_map.addThing(missile, from, -1);
                c.move(*missile);
                // Each() also accepts an empty list, so the size is checked beside it.
                EXPECT_THAT(listedFloors(missile), testing::Each(c.floor));
                EXPECT_EQ(listedFloors(missile).size(), static_cast<size_t>(adds));
                if (byScript) {
                    for (int k = 0; k < adds; ++k)
                        EXPECT_TRUE(g_map.removeThing(missile));
                    EXPECT_THAT(listedFloors(missile), IsEmpty());
                }
                if (c.flying) {
                    advanceFrameClockTo(start + *c.flying);
                    g_dispatcher.poll();
                    // Entries removed by the script must be gone for good; the others are still
                    // flying at this time.
                    EXPECT_EQ(listedFloors(missile).size(), byScript ? 0u : static_cast<size_t>(adds));
                }
                advanceFrameClockTo(start + 3000);
                g_dispatcher.poll();
                EXPECT_THAT(listedFloors(missile), IsEmpty());
                EXPECT_FALSE(g_map.removeThing(missile));
            }
        }
    }
}

TEST_F(MapTest, ItemsAreFoundUpToTheMaximumOncePerTile)
{
    for (const int x : {100, 101, 102})
        put({x, 100, 7}, {Grass, Coin, Coin});
    // The maximum counts matching items, while the result takes one item per tile, and the search
    // ends with the tile that reaches the maximum. Each tile has two coins: a maximum of 2 ends in
    // the first tile, 3 in the second, and 10 runs through all three. Even 0 ends just after the
    // first match, and grass, one to a tile, needs two tiles for 2.
    EXPECT_EQ(g_map.findItemsById(Coin, 2).size(), 1u);
    EXPECT_EQ(g_map.findItemsById(Coin, 3).size(), 2u);
    EXPECT_EQ(g_map.findItemsById(Coin, 10).size(), 3u);
    EXPECT_EQ(g_map.findItemsById(Coin, 0).size(), 1u);
    EXPECT_EQ(g_map.findItemsById(Grass, 2).size(), 2u);
    EXPECT_THAT(g_map.findItemsById(Wall, 5), IsEmpty());
}

TEST_F(MapTest, TheMinimapLearnsEverySquareAnItemChanges)
{
    // The minimap keeps the ground speed in tens: 150 becomes 15. The stone's 2600 would be 260,
    // so it is held at 255 and read back as 2550. The wall on top of the stone supplies the colour
    // and the flag for not walkable.
    put({100, 100, 7}, {Grass});
    EXPECT_EQ(g_minimap.getTile({100, 100, 7}), (MinimapTile{MinimapTileSeen, 24, 15}));
    put({101, 100, 7}, {Stone, Wall});
    EXPECT_EQ(g_minimap.getTile({101, 100, 7}), (MinimapTile{MinimapTileSeen | MinimapTileNotWalkable, 86, 255}));
    EXPECT_EQ(g_minimap.getTile({101, 100, 7}).getSpeed(), 2550);
    EXPECT_EQ(g_map.getMinimapColor({101, 100, 7}), 86);

    // Cleaning a tile tells the views, not the minimap; cleaning a square
    // without a tile records it as known empty.
    g_map.cleanTile({101, 100, 7});
    EXPECT_EQ(g_map.getTile({101, 100, 7}), nullptr);
    EXPECT_EQ(g_minimap.getTile({101, 100, 7}).color, 86);
    g_map.cleanTile({101, 100, 7});
    EXPECT_EQ(g_minimap.getTile({101, 100, 7}), (MinimapTile{6, 255, 10}));
    // There is no tile on this square, so the map's answer comes from the minimap's own record.
    g_minimap.recordTile({120, 100, 7}, {MinimapTileSeen, 40, 10});
    EXPECT_EQ(g_map.getMinimapColor({120, 100, 7}), 40);
}

TEST_F(MapTest, CreaturesAreKnownByIdBeyondTheirTile)
{
    const auto far = creature(5);
    g_map.addCreature(far);
    g_map.addThing(far, {105, 100, 7}, -1);
    g_map.removeCreatureById(0);
    EXPECT_EQ(g_map.getCreatureById(5), far);
    // With the centre at x 130 the aware area begins at 130 - 8 = 122, so the square at 105 is
    // dropped. The creature loses its tile, but the table of known creatures keeps it until it is
    // removed by id.
    g_map.setCentralPosition({130, 100, 7});
    EXPECT_EQ(far->getTile(), nullptr);
    EXPECT_EQ(g_map.getCreatureById(5), far);
    g_map.removeCreatureById(5);
    EXPECT_EQ(g_map.getCreatureById(5), nullptr);
}

TEST_F(MapTest, TheMapTrimsItselfToTheAwareArea)
{
    EXPECT_EQ(g_map.getAwareArea(), (AwareArea{8, 6, 9, 7}));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> features;
        Position centre;
        bool nearKept;
        bool farKept;
    };
    // The area reaches 8 squares to the west. From 108 it begins at 100, which keeps the near tile
    // and drops the one at 91. Four times 8 is 32, so from 120 it begins at 88 and keeps both, and
    // from 160 it begins at 128 and keeps neither.
    const Case cases[] = {
        {"plain", {}, {108, 100, 7}, true, false},
        {"keep unaware tiles", {72}, {300, 300, 7}, true, true},
        {"four times the area", {125}, {120, 100, 7}, true, true},
        {"four times, too far", {125}, {160, 100, 7}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The centre goes back before the features are set, so that each case starts under the
        // plain rules. The tile at 91 already lies outside the area here: moving the centre is
        // what trims, not adding.
        g_map.setCentralPosition({100, 100, 7});
        put({100, 100, 7}, {Grass});
        put({91, 100, 7}, {Grass});
        for (const uint8_t feature : c.features)
            g_game.setFeature(feature, true);
        g_map.setCentralPosition(c.centre);
        EXPECT_EQ(g_map.getTile({100, 100, 7}) != nullptr, c.nearKept);
        EXPECT_EQ(g_map.getTile({91, 100, 7}) != nullptr, c.farKept);
        for (const uint8_t feature : c.features)
            g_game.setFeature(feature, false);
    }

    // Floors above a deep centre project onto it; only the aware band counts.
    g_map.setCentralPosition({100, 100, 7});
    EXPECT_TRUE(g_map.isAwareOfPosition({101, 101, 6}));
    // The north-west corner is (100 - 8, 100 - 6); one column further west is no longer aware, and
    // from the surface neither is the floor below.
    EXPECT_TRUE(g_map.isAwareOfPosition({92, 94, 7}));
    EXPECT_FALSE(g_map.isAwareOfPosition({91, 94, 7}));
    EXPECT_FALSE(g_map.isAwareOfPosition({100, 100, 8}));
    EXPECT_EQ(g_map.getFirstAwareFloor(), 0);
    EXPECT_EQ(g_map.getLastAwareFloor(), 7);
    g_map.setCentralPosition({100, 100, 1});
    EXPECT_EQ(g_map.getFirstAwareFloor(), 0);
    // Underground the band is two floors each way, so floor 9 gives 7 to 11. From floor 15 the
    // lower end would be 17 and is held at 15.
    g_map.setCentralPosition({100, 100, 9});
    EXPECT_EQ(g_map.getFirstAwareFloor(), 7);
    EXPECT_EQ(g_map.getLastAwareFloor(), 11);
    g_map.setCentralPosition({100, 100, 15});
    EXPECT_EQ(g_map.getLastAwareFloor(), 15);
}

// The things leaving the aware area are told to their tiles' scripts, which
// may forget known creatures meanwhile, the one leaving among them.
class MapScriptTest : public MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        g_lua.init();
        g_client.registerLuaFunctions();
        g_game.enableTileThingLuaCallback(true);
    }
    void TearDown() override
    {
        // Switched off before Lua goes, since the base fixture may still take things off tiles,
        // and those calls need a running Lua.
        g_game.enableTileThingLuaCallback(false);
        g_lua.terminate();
        MapTest::TearDown();
    }
    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.protectedCall(0, 0);
    }
};

TEST_F(MapScriptTest, CreaturesLeaveTheAwareAreaWhileScriptsForgetCreatures)
{
    constexpr uint32_t Count = 40;
    // Holds the creatures past their removal from the map and from the known table, so the checks
    // at the end can still ask them for their tile.
    std::vector<CreaturePtr> creatures;
    for (uint32_t id = 1; id <= Count; ++id) {
        // Each id gets a square of its own in four columns: id 5 stands on (91, 96) and id 40 on
        // (90, 105). All of them lie west of x 122, where the aware area begins after the jump, so
        // one move drops them all.
        const Position at(90 + static_cast<int>(id % 4), 95 + static_cast<int>(id / 4), 7);
        put(at, {Grass});
        creatures.push_back(creature(id));
        g_map.addThing(creatures.back(), at, -1);
        g_map.addCreature(creatures.back());
    }
    // Each removal forgets the creature leaving and the one with the next id.
    run(R"(
        for _, tile in ipairs(g_map.getTiles(7)) do
            function tile.onRemoveThing(self, thing)
                g_map.removeCreatureById(thing:getId())
                g_map.removeCreatureById(thing:getId() + 1)
            end
        end
    )");
    // The scripts run in the middle of this call and shorten the known table while creatures are
    // being taken off their tiles, so the removal must not rely on the table staying as it was.
    g_map.setCentralPosition({130, 100, 7});
    for (const CreaturePtr& creature : creatures) {
        EXPECT_EQ(creature->getTile(), nullptr) << creature->getId();
        EXPECT_EQ(g_map.getCreatureById(creature->getId()), nullptr) << creature->getId();
    }
}

TEST_F(MapTest, OnlyAJumpOfTheCentreRebuildsTheAmbience)
{
    struct Case
    {
        Position to;
        bool rebuild;
    };
    // One step counts as walking, a diagonal one too; two squares or a change of floor is a jump.
    const Case cases[] = {
        {{100, 100, 7}, false}, {{101, 100, 7}, false}, {{101, 101, 7}, false},
        {{102, 100, 7}, true},  {{100, 100, 6}, true},
    };
    for (const Case& c : cases) {
        g_map.setCentralPosition({100, 100, 7});
        // Going back to the start may itself be a jump, so a refresh it left pending is cleared
        // before the move under test.
        g_sounds.resetAmbience();
        g_map.setCentralPosition(c.to);
        EXPECT_EQ(g_sounds.isAmbienceRefreshPending(), c.rebuild) << c.to.toString();
    }
}

// The window's input state, as the platform layer fills it.
struct WindowAccess : PlatformWindow
{
    using PlatformWindow::m_inputEvent;
    using PlatformWindow::notifyInputListeners;
};

TEST_F(MapTest, ViewsHearTheLightTheInputAndTheCleaningOfTheMap)
{
    const auto view = std::make_shared<MapView>();
    const auto other = std::make_shared<MapView>();
    g_map.registerView(view);
    g_map.registerView(other);
    g_map.unregisterView(other);
    // Taking out a view that is no longer registered does nothing.
    g_map.unregisterView(other);
    EXPECT_THAT(g_map.getViews(), ElementsAre(view));

    // Daylight reaches the floors down to the sea floor; below, only the
    // view's minimum ambient light.
    view->setCameraPosition({100, 100, 7});
    view->setMinimumAmbientLight(0.3f);
    g_map.setAmbientLight({250, 215});
    EXPECT_EQ(view->getLightView()->getGlobalColor(), Color::fromCubeIndex(215, 250 / 255.0f));
    view->setCameraPosition({100, 100, 8});
    g_map.setAmbientLight({250, 215});
    // The minimum of 0.3 is 0.3 x 255 = 76.5, cut to 76. The strength of 250 is ignored on this
    // floor, but the colour 215 is kept.
    EXPECT_EQ(view->getLightView()->getGlobalColor(), Color::fromCubeIndex(215, 76 / 255.0f));

    // Input reaches the views on the logic thread.
    WindowInput input;
    // A member pointer named through WindowAccess still has the base class as its type, so it can
    // be applied to the global window, which is not a WindowAccess itself.
    InputEvent& windowEvent = g_window.*(&WindowAccess::m_inputEvent);
    windowEvent.keyboardModifiers = Fw::KeyboardShiftModifier;
    input.move(3, 4);
    (g_window.*(&WindowAccess::notifyInputListeners))();
    EXPECT_FALSE(view->isShiftPressed()) << "not yet: the event is posted";
    g_dispatcher.poll();
    EXPECT_TRUE(view->isShiftPressed());
    // The window outlives the test, so a shift key left down would carry over to the next one.
    windowEvent.keyboardModifiers = 0;

    // Cleaned, the map stops the views following; their cameras stay.
    const auto walker = creature(7);
    walker->setPosition({103, 101, 7});
    view->followCreature(walker);
    EXPECT_TRUE(view->isFollowingCreature());
    EXPECT_EQ(view->getCameraPosition(), Position(103, 101, 7));
    g_map.clean();
    EXPECT_FALSE(view->isFollowingCreature());
    walker->setPosition({110, 110, 7});
    EXPECT_EQ(view->getCameraPosition(), Position(103, 101, 7));
}

// What a game leaves on the map goes with the map: a known creature in the
// middle of a step with a square shown, and one the known table forgot while
// it stepped (a tile and the creature stepping over it hold each other).
TEST_F(MapTest, ACleanedMapLetsGoOfItsCreaturesAndTiles)
{
    // Weak pointers watch without owning; the block below ends the test's own references, so what
    // is still alive after the clean is held by something else.
    std::vector<std::weak_ptr<Creature>> creatures;
    std::vector<std::weak_ptr<Tile>> tiles;
    {
        const auto known = creature(7);
        const auto forgotten = creature(8);
        for (const auto& [walker, y] : {std::pair{known, 100}, std::pair{forgotten, 104}}) {
            const TilePtr from = put({100, y, 7}, {Grass});
            const TilePtr to = put({101, y, 7}, {Grass});
            g_map.addThing(walker, {101, y, 7}, -1);
            walker->setSpeed(220);
            walker->walk({100, y, 7}, {101, y, 7});
            walker->addTimedSquare(12);
            walker->setShieldTexture("/shield", true);
            // Without a step under way the tile and the creature would not hold each other, and
            // the checks at the end would prove nothing.
            ASSERT_NE(walker->getWalkingTile(), nullptr);
            creatures.push_back(walker);
            tiles.insert(tiles.end(), {from, to});
        }
        // The other creature is left out of the known table on purpose, so that the clean can
        // reach it through its tile alone.
        g_map.addCreature(known);
    }
    g_map.clean();
    // The creatures hear of their removal on the logic thread.
    g_dispatcher.poll();
    for (size_t i = 0; i < creatures.size(); ++i)
        EXPECT_TRUE(creatures[i].expired()) << "creature " << i;
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_TRUE(tiles[i].expired()) << "tile " << i;
}

TEST_F(MapTest, SightFollowsTheCellsOfTheLine)
{
    struct Case
    {
        Position to;
        std::vector<Point> examined;
    };
    // The line takes one cell per step along its longer side and rounds the other coordinate: to
    // (3, 1) the heights are 1/3, 2/3 and 1, which give rows 0, 1 and 1. The starting square is
    // not examined, but the last one is.
    const Case cases[] = {
        {{3, 1, 7}, {{1, 0}, {2, 1}, {3, 1}}},
        {{2, 2, 7}, {{1, 1}, {2, 2}}},
        {{1, 3, 7}, {{0, 1}, {1, 2}, {1, 3}}},
    };
    const Position from(0, 0, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.toString());
        // A wall stands on one square at a time and is taken away again, so each of the 15 squares
        // other than the start shows whether the line looks at it.
        for (int x = 0; x <= 3; ++x) {
            for (int y = 0; y <= 3; ++y) {
                if (x == 0 && y == 0)
                    continue;
                const Position wall(x, y, 7);
                put(wall, {Wall});
                const bool examined = std::find(c.examined.begin(), c.examined.end(), Point(x, y)) != c.examined.end();
                EXPECT_EQ(g_map.isSightClear(from, c.to), !examined) << x << "," << y;
                g_map.cleanTile(wall);
            }
        }
    }
    EXPECT_TRUE(g_map.isSightClear({5, 5, 7}, {5, 5, 7}));
    // Between floors the tile on the upper one decides, whichever end is asked first. An empty
    // tile lets sight through, and a single coin is enough to stop it.
    g_map.ensureTile({5, 5, 6});
    EXPECT_TRUE(g_map.isSightClear({5, 5, 6}, {5, 5, 7}));
    put({5, 5, 6}, {Coin});
    EXPECT_FALSE(g_map.isSightClear({5, 5, 7}, {5, 5, 6}));
    EXPECT_FALSE(g_map.isLookPossible({50, 50, 7}));
}

TEST_F(MapTest, CoverIsAskedOncePerFloorUntilReset)
{
    // A square one floor up and one step south-east is drawn over this one, which is why the roof
    // goes to (101, 101, 6). The number passed to the questions is the first floor to count, so 7
    // leaves the roof out.
    const TilePtr below = put({100, 100, 7}, {Grass});
    EXPECT_FALSE(below->isCovered(5));
    // A roof put up later is not seen until the caches are reset.
    put({101, 101, 6}, {Roof});
    EXPECT_FALSE(below->isCovered(5));
    EXPECT_TRUE(below->isCompletelyCovered(5, true));
    EXPECT_TRUE(below->isCovered(5));
    EXPECT_FALSE(below->isCovered(7));
    // The first floor below the roof sees nothing above it.
    EXPECT_FALSE(below->isCompletelyCovered(7, true));
    // Every first floor keeps its own answer.
    EXPECT_TRUE(below->isCovered(0));
}

// Whether a crate hides what is below it is known once its texture is built;
// an answer found while the build runs is not kept.
TEST_F(MapTest, ACoverAnswerIsNotKeptWhileATypeAboveBuildsItsTexture)
{
    // Every type draws sprite 1, which has no transparent pixel.
    dir.write("opaque.spr",
              sprite_file::sprFile(1, {sprite_file::run(0, 32 * 32, sprite_file::solid(90, 90, 90, 32 * 32))}, false));
    g_sprites.init();
    ASSERT_TRUE(g_sprites.loadSpr("/opaque", g_game.getProfile()));
    // From here a request for a texture queues its build and returns nothing until a worker has
    // done it.
    g_app.setLoadingAsyncTexture(true);
    g_sprites.reopenStreams();
    // Every worker waits, so the crate's build stays queued.
    HeldWorkers workers;

    const TilePtr below = put({100, 100, 7}, {Grass});
    const TilePtr above = put({101, 101, 6}, {Crate});
    ThingType& crate = *g_things.getThingType(Crate, ThingCategoryItem);
    // This first request is what starts the build. With the workers held it stays loading, so
    // whether the crate is opaque is still unknown for the checks that follow.
    EXPECT_EQ(crate.getTexture(0), nullptr);
    EXPECT_TRUE(crate.isLoading());
    EXPECT_TRUE(above->getThing(0)->isLoadingTexture());
    EXPECT_TRUE(above->hasThingWithLoadingTexture());
    EXPECT_FALSE(below->hasThingWithLoadingTexture());
    EXPECT_FALSE(below->isCompletelyCovered(5, true));
    EXPECT_FALSE(below->isCovered(5));

    // The release must come before the wait, which would not return while the workers are held.
    workers.release();
    g_threadPool->waitForTasks();
    EXPECT_FALSE(crate.isLoading());
    EXPECT_FALSE(above->hasThingWithLoadingTexture());
    ASSERT_TRUE(crate.isOpaque());
    EXPECT_TRUE(below->isCovered(5)) << "asked again, not kept";
    EXPECT_FALSE(below->isCompletelyCovered(5, false)) << "false until the caches are reset";
    EXPECT_TRUE(below->isCompletelyCovered(5, true));
}

// A known creature gives its information widget back before it leaves; the
// map destroys the widgets attached to anything.
TEST_F(MapTest, CleaningTakesTheInformationWidgetsFromTheKnownCreatures)
{
    const auto known = creature(7);
    put({100, 100, 7}, {Grass});
    g_map.addThing(known, {100, 100, 7}, -1);
    g_map.addCreature(known);
    // The test keeps its own references to both widgets, so it can ask them whether they were
    // destroyed after the map has let go of them.
    const auto information = std::make_shared<UIWidget>();
    known->setWidgetInformation(information);
    const auto onTile = std::make_shared<UIWidget>();
    g_map.getTile({100, 100, 7})->attachWidget(onTile);
    ASSERT_TRUE(g_map.isWidgetAttached(information));
    ASSERT_TRUE(g_map.isWidgetAttached(onTile));

    g_map.cleanDynamicThings();
    EXPECT_EQ(known->getWidgetInformation(), nullptr);
    EXPECT_TRUE(information->isDestroyed());
    EXPECT_TRUE(onTile->isDestroyed());
    EXPECT_TRUE(g_map.getAttachedWidgets().empty());
}

// 65000 x 40000 is 2,600,000,000, past the largest signed 32-bit number, 2,147,483,647. A wrapped
// product would lead the line over wrong squares and miss the wall at its end.
TEST_F(MapTest, SightArithmeticHoldsAtTheFarCornerOfTheMap)
{
    // The line's products pass 32 bits.
    EXPECT_TRUE(g_map.isSightClear({0, 0, 7}, {65000, 40000, 7}));
    put({65000, 40000, 7}, {Grass, Wall});
    EXPECT_FALSE(g_map.isSightClear({0, 0, 7}, {65000, 40000, 7}));
}

class SpectatorTest : public MapTest
{
protected:
    // A creature on the square.
    CreaturePtr standAt(const Position& position, uint32_t id)
    {
        // The creature is put on its tile but not into the known table, so spectators have to be
        // found through the tiles.
        auto monster = creature(id);
        g_map.addThing(monster, position, -1);
        return monster;
    }
    static std::vector<uint32_t> ids(const std::vector<CreaturePtr>& creatures)
    {
        std::vector<uint32_t> ids;
        for (const CreaturePtr& creature : creatures)
            ids.push_back(creature->getId());
        return ids;
    }
};

TEST_F(SpectatorTest, PatternsPickTheSquaresAroundTheCentre)
{
    // Ids 1 to 9 in reading order around (100, 100).
    for (int i = 0; i < 9; ++i)
        standAt({99 + i % 3, 99 + i / 3, 7}, i + 1);
    struct Case
    {
        const char* pattern;
        Zrc::Direction direction;
        std::vector<uint32_t> ids;
        const char* error;
    };
    // Rows are split by a slash or a line break; 1 and + pick a square, 0 and - leave it out. A
    // direction letter, in either case, picks its squares when the creature looks that way. The
    // middle cell lies on the centre, which is why both sides must be odd.
    const Case cases[] = {
        {"111/111/111", Zrc::North, {1, 2, 3, 4, 5, 6, 7, 8, 9}, nullptr},
        {"+-+\n-+-\n+-+", Zrc::North, {1, 3, 5, 7, 9}, nullptr},
        {"1", Zrc::North, {5}, nullptr},
        {"NNN/0E0/000", Zrc::East, {5}, nullptr},
        {"NNN/0E0/000", Zrc::North, {1, 2, 3}, nullptr},
        {"nnn/0e0/sss", Zrc::South, {7, 8, 9}, nullptr},
        // Each separator follows a single cell: one row of three.
        {"1/1/1", Zrc::North, {4, 5, 6}, nullptr},
        {"11/11", Zrc::North, {},
         "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: 2 width: 2)"},
        {"111/11", Zrc::North, {}, "Invalid pattern for getSpectatorsByPattern: 111/11"},
        {"", Zrc::North, {}, "(height: 0 width: 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The log keeps the errors of earlier cases, so each case is measured against the count
        // before it: one more for a bad pattern and none for a good one.
        const int errors = log.count(Fw::LogError);
        EXPECT_EQ(ids(g_map.getSpectatorsByPattern({100, 100, 7}, c.pattern, c.direction)), c.ids);
        EXPECT_EQ(log.count(Fw::LogError), errors + (c.error ? 1 : 0));
        if (c.error)
            EXPECT_EQ(log.count(Fw::LogError, c.error), 1);
    }
}

TEST_F(SpectatorTest, BoxesCollectEachCreatureOnceFloorByFloor)
{
    standAt({100, 100, 7}, 1);
    standAt({103, 100, 7}, 2);
    standAt({98, 104, 7}, 3);
    standAt({110, 100, 7}, 4);
    standAt({100, 99, 6}, 5);
    standAt({100, 100, 8}, 6);
    // A creature stepping between two squares stands on both.
    const CreaturePtr walker = standAt({101, 101, 7}, 7);
    g_map.ensureTile({102, 101, 7})->addThing(walker, -1);

    const Position centre(100, 100, 7);
    // The box covers x 97 to 103 and y 96 to 104. Creatures come row by row, so 7 on row 101
    // stands before 3 on row 104, and 7 is listed once although two tiles hold it.
    EXPECT_EQ(ids(g_map.getSpectatorsInRange(centre, false, 3, 4)), (std::vector<uint32_t>{1, 2, 7, 3}));
    // The ranges are given for each side: none to the west or north, 3 east and 1 south. That
    // leaves out creature 3 at x 98.
    EXPECT_EQ(ids(g_map.getSpectatorsInRangeEx(centre, false, 0, 3, 0, 1)), (std::vector<uint32_t>{1, 2, 7}));
    // Across floors: the aware band above the sea floor is 0 to 7.
    EXPECT_EQ(ids(g_map.getSpectatorsInRange(centre, true, 3, 4)), (std::vector<uint32_t>{5, 1, 2, 7, 3}));
    // The map's aware area reaches x 109, not 110.
    EXPECT_EQ(ids(g_map.getSpectators(centre, false)), (std::vector<uint32_t>{1, 2, 7, 3}));
    // Underground the band is two floors each way, and stays on the map.
    g_map.setCentralPosition({100, 100, 14});
    standAt({100, 100, 15}, 8);
    standAt({100, 100, 12}, 9);
    // Floor 14 gives a band of 12 to 16, cut to 15. The floors are read from the top, so creature
    // 9 on floor 12 comes before 8 on floor 15.
    EXPECT_EQ(ids(g_map.getSpectatorsInRange({100, 100, 14}, true, 1, 1)), (std::vector<uint32_t>{9, 8}));
    // A huge box stays within the map's coordinates.
    EXPECT_EQ(ids(g_map.getSpectatorsInRange({100, 100, 15}, false, INT32_MAX, 0)), (std::vector<uint32_t>{8}));
}

}
