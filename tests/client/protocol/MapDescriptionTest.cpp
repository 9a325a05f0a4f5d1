/*
 * Checks how the client reads the messages that describe and change the map: whole descriptions,
 * strips, floor changes, single things, and a few that reach the player. Most tests build a
 * server-side world, let an AreaWriter or a message helper turn it into bytes, feed these to the
 * client, then compare the global map, the raised events and the logged errors. The gates chosen
 * through use() must be set before a message is written, since the writer follows them too.
 * Reading events or errors also takes them, so each check sees just what came since the last one.
 */
#include "WorldProtocolFixture.h"

#include "client/map/Tile.h"

#include <fmt/format.h>

using namespace worldwire;
using testing::ElementsAre;
using testing::HasSubstr;

class MapDescription : public WorldProtocol
{
protected:
    // Runs before each test, one of which changes the aware area. The four numbers are the squares
    // left of, above, right of and below the centre, so a floor's view is 8+1+9 = 18 by 6+1+7 =
    // 14, or 252 squares. The coordinates in the tests below rest on this size.
    void SetUp() override
    {
        WorldProtocol::SetUp();
        g_map.setAwareArea({8, 6, 9, 7});
        use(profile(860));
    }

    static ServerItem plain(uint16_t id = ItemTable::Plain) { return {.id = id}; }

    // The top-left square of the view of camera floor z on floor nz holds an
    // item, as does one square in the middle.
    void markFloors(ServerWorld& world, int cx, int cy, int z)
    {
        // All sixteen floors are marked, so the floors that later hold tiles show which ones the
        // description covered. A floor above the camera shifts right and down, one below it left
        // and up: with the camera at 100,100,7, floor 5 has offset 2 and its corner is 94,96. The
        // corner gets one thing and the middle two, which lets the test tell them apart.
        for (int nz = 0; nz <= 15; ++nz) {
            const int offset = z - nz;
            world.put(cx - 8 + offset, cy - 6 + offset, nz, {plain(ItemTable::Ground)});
            world.put(cx + offset, cy + offset, nz, {plain(ItemTable::Ground), plain()});
        }
    }

    // Goes through the floors in rising order, so the result can be compared directly with the
    // sorted lists in the tests.
    std::vector<int> floorsWithTiles()
    {
        std::vector<int> floors;
        for (int nz = 0; nz <= 15; ++nz)
            if (!g_map.getTiles(static_cast<int8_t>(nz)).empty())
                floors.push_back(nz);
        return floors;
    }

    // An undefined position reaches the scripts as nil.
    std::string teleport(const Position& to, const Position& from) const
    {
        const std::string old = from.isDefined() ? fmt::format("{},{},{}", from.x, from.y, from.z) : "nil";
        return fmt::format("onTeleport obj{} {},{},{} {}", player->getId(), to.x, to.y, to.z, old);
    }

    // Runs what waits on the dispatcher. The tests of whole descriptions need this before they
    // compare events, while those of floor changes read the teleport straight after feeding.
    void poll() { g_dispatcher.poll(); }
};

TEST_F(MapDescription, TheCameraFloorChoosesTheFloorsAndTheirOffsets)
{
    // At floor 7 the view holds everything from there up to 0. The underground cases reach two
    // floors either way, cut off at 15: camera floor 14 gives 12 to 15.
    const struct
    {
        int z;
        std::vector<int> floors;
    } cases[] = {
        {7, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, {6, 7, 8, 9, 10}},
        {14, {12, 13, 14, 15}},
    };
    // Feature 13 adds an environment value to the tiles; the same squares must come out with and
    // without it.
    for (const Profile& gates : {profile(860), profile(860, {13})}) {
        use(gates);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("z {} features {}", c.z, gates.features.size()));
            // Tiles left from the previous case would be counted by floorsWithTiles().
            g_map.clean();
            ServerWorld world;
            markFloors(world, 100, 100, c.z);
            const AreaWriter area(writer, world);
            EXPECT_EQ(feed(area.mapDescription(100, 100, c.z)), 0);
            EXPECT_EQ(floorsWithTiles(), c.floors);
            for (const int nz : c.floors) {
                const int offset = c.z - nz;
                // 92 and 94 are the centre less the 8 squares to the left and the 6 above. For
                // camera floor 14 and floor 15 the offset is -1, so the corner is 91,93.
                const TilePtr& corner = g_map.getTile({92 + offset, 94 + offset, static_cast<uint8_t>(nz)});
                ASSERT_TRUE(corner) << nz;
                EXPECT_EQ(corner->getThingCount(), 1);
                const TilePtr& middle = g_map.getTile({100 + offset, 100 + offset, static_cast<uint8_t>(nz)});
                ASSERT_TRUE(middle) << nz;
                EXPECT_EQ(middle->getThingCount(), 2);
            }
            EXPECT_THAT(takeErrors(), ElementsAre());
        }
    }
}

TEST_F(MapDescription, ARunOfEmptySquaresGoesOnIntoTheNextFloors)
{
    ServerWorld world;
    // The last square of floor 7, then 255 empty squares: all 252 of floor 6
    // and three of floor 5.
    world.put(92 + 17, 94 + 13, 7, {plain()});
    // Floor 5 is shifted by 2, so its view begins at 94,96. Squares run down a column before the
    // next column starts, which makes 94,99 the fourth square, right behind the three empty ones
    // that complete the run of 252 + 3 = 255.
    world.put(92 + 2, 94 + 3 + 2, 5, {plain()});
    const AreaWriter area(writer, world);
    const std::string description = area.mapDescription(100, 100, 7);
    EXPECT_NE(description.find("\xFF\xFF"), std::string::npos) << "a run of 255 is written";
    EXPECT_EQ(feed(description), 0);
    EXPECT_TRUE(g_map.getTile({109, 107, 7}));
    EXPECT_TRUE(g_map.getTile({94, 99, 5}));
    EXPECT_EQ(floorsWithTiles(), (std::vector<int>{5, 7}));
    EXPECT_THAT(takeErrors(), ElementsAre());
}

TEST_F(MapDescription, ATileEndsAtItsMarkerOrAfter256Things)
{
    // With feature 13 a tile that starts with its marker has no environment
    // value and no things.
    use(profile(860, {13}));
    EXPECT_EQ(feed(Bytes().u8(0x69).position(100, 100, 7).u16(0xFF00).str()), 0);
    EXPECT_FALSE(g_map.getTile({100, 100, 7}));

    // Back to gates without feature 13, so that the items follow the position directly, with no
    // environment value before them.
    use(profile(860));
    Bytes crowded;
    crowded.u8(0x69).position(100, 100, 7);
    for (int i = 0; i < 256; ++i)
        writer.item(crowded, plain());
    // No marker: the next byte is the next opcode.
    crowded.raw(worldLight(40, 215));
    // The light is only read correctly if the tile stops after exactly 256 things; one more would
    // take the light's opcode for a thing.
    EXPECT_EQ(feed(crowded.str()), 0);
    EXPECT_EQ(g_map.getAmbientLight(), Light(40, 215));
    const std::vector<std::string> errors = takeErrors();
    // Stack positions 0 to 10 are accepted, which makes eleven things. Each of the other 245, from
    // position 11 on, is read all the same and logs one error.
    ASSERT_EQ(errors.size(), 256u - 11u);
    EXPECT_THAT(errors.front(), HasSubstr("too many things, pos=100,100,7, stackpos=11"));
}

TEST_F(MapDescription, AwareRangesSplitTheirSizeAroundTheCentre)
{
    // The centre takes one square and the rest is halved, with an odd one left over going right or
    // down. Width 18 leaves 17, so 8 left and 9 right; width 17 gives 8 and 8; height 2 gives 0
    // above and 1 below.
    const struct
    {
        uint8_t width, height;
        AwareArea area;
    } cases[] = {
        {18, 14, {8, 6, 9, 7}},
        {17, 13, {8, 6, 8, 6}},
        {1, 2, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feed(awareRange(c.width, c.height)), 0);
        EXPECT_EQ(g_map.getAwareArea(), c.area) << int{c.width} << " x " << int{c.height};
        EXPECT_THAT(events(), ElementsAre(fmt::format("onMapChangeAwareRange {} {}", c.width, c.height)));
    }
    // A side of 0 would wrap to 255 squares.
    EXPECT_EQ(feed(awareRange(0, 14)), 0);
    // The area is still that of the last case, 1 x 2: the refused message changes nothing and
    // raises no event.
    EXPECT_EQ(g_map.getAwareArea(), (AwareArea{0, 0, 0, 1}));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("ignored an aware range of 0 x 14")));
    EXPECT_THAT(events(), ElementsAre());
}

TEST_F(MapDescription, TheFirstDescriptionPlacesThePlayerAndMakesTheMapKnown)
{
    ServerWorld world;
    markFloors(world, 100, 100, 7);
    const AreaWriter area(writer, world);
    feed(area.mapDescription(100, 100, 7));
    EXPECT_EQ(player->getPosition(), Position(100, 100, 7));
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
    poll();
    // The player had no position before, so the old one is nil. onMapKnown comes with this first
    // description and is absent from the later ones.
    EXPECT_THAT(events(), ElementsAre(teleport({100, 100, 7}, {}), "onMapKnown", "onMapDescription"));

    feed(area.mapDescription(120, 100, 7));
    EXPECT_EQ(player->getPosition(), Position(100, 100, 7)) << "a later description leaves the player";
    EXPECT_EQ(g_map.getCentralPosition(), Position(120, 100, 7));
    poll();
    EXPECT_THAT(events(), ElementsAre(teleport({120, 100, 7}, {100, 100, 7}), "onMapDescription"));

    // The player's own floor in a floor description counts as a description.
    // (The map has put the player on its centre meanwhile.)
    feed(area.floorDescription(110, 100, 7, 6));
    poll();
    EXPECT_THAT(events(), ElementsAre());
    feed(area.floorDescription(110, 100, 7, 7));
    poll();
    EXPECT_THAT(events(), ElementsAre(teleport({110, 100, 7}, {120, 100, 7}), "onMapDescription"));
    EXPECT_THAT(takeErrors(), ElementsAre());
}

TEST_F(MapDescription, StepsReadOneStripAndMoveTheCentre)
{
    // Each strip is the edge that the new centre brings into view. A step north moves the centre
    // to y 99, so the new row is 99 - 6 = 93, from x 92 to 109; a step east moves it to x 101, so
    // the new column is 101 + 9 = 110.
    const struct
    {
        uint8_t opcode;
        Position centre;
        int x0, x1, y0, y1;
    } cases[] = {
        {0x65, {100, 99, 7}, 92, 109, 93, 93},
        {0x66, {101, 100, 7}, 110, 110, 94, 107},
        {0x67, {100, 101, 7}, 92, 109, 108, 108},
        {0x68, {99, 100, 7}, 91, 91, 94, 107},
    };
    for (const Profile& gates : {profile(860), profile(860, {31})}) {
        use(gates);
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("opcode {:#x}, {} features", c.opcode, gates.features.size()));
            g_map.clean();
            // The client steps from its own centre, which therefore has to match the one handed to
            // mapSlice below.
            g_map.setCentralPosition({100, 100, 7});
            ServerWorld world;
            // The ground reaches beyond the view on all sides, so a strip of the wrong place or
            // size would show in the tile count or the bounds.
            for (int x = 80; x <= 120; ++x)
                for (int y = 80; y <= 120; ++y)
                    world.put(x, y, 7, {plain(ItemTable::Ground)});
            const AreaWriter area(writer, world);
            EXPECT_EQ(feed(area.mapSlice(c.opcode, 100, 100, 7)), 0);
            EXPECT_EQ(g_map.getCentralPosition(), c.centre);
            const std::vector<TilePtr> tiles = g_map.getTiles(7);
            EXPECT_EQ(tiles.size(), static_cast<size_t>((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1)));
            for (const TilePtr& tile : tiles) {
                EXPECT_GE(tile->getPosition().x, c.x0);
                EXPECT_LE(tile->getPosition().x, c.x1);
                EXPECT_GE(tile->getPosition().y, c.y0);
                EXPECT_LE(tile->getPosition().y, c.y1);
            }
            EXPECT_THAT(events(), ElementsAre()) << "steps raise no events";
        }
    }
}

TEST_F(MapDescription, FloorChangesReadTheFloorsThatComeIntoView)
{
    // Only floors that were not in view before are read. From 8 up to 7, floors 6 and 7 were
    // already visible, which leaves 0 to 5; from 13 down to 14 the view ends at 15 both before and
    // after, so nothing is new. The centre also moves one square diagonally, by +1,+1 going up and
    // -1,-1 going down.
    const struct
    {
        bool up;
        int z;
        std::vector<int> floors;
        Position centre;
    } cases[] = {
        {true, 8, {0, 1, 2, 3, 4, 5}, {101, 101, 7}},
        {true, 10, {7}, {101, 101, 9}},
        {false, 7, {8, 9, 10}, {99, 99, 8}},
        {false, 9, {12}, {99, 99, 10}},
        {false, 13, {}, {99, 99, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} from {}", c.up ? "up" : "down", c.z));
        g_map.clean();
        g_map.setCentralPosition({100, 100, static_cast<uint8_t>(c.z)});
        ServerWorld world;
        for (int nz = 0; nz <= 15; ++nz)
            for (int x = 85; x <= 120; ++x)
                for (int y = 85; y <= 120; ++y)
                    world.put(x, y, nz, {plain(ItemTable::Ground)});
        const AreaWriter area(writer, world);
        EXPECT_EQ(feed(c.up ? area.floorChangeUp(100, 100, c.z) : area.floorChangeDown(100, 100, c.z)), 0);
        EXPECT_EQ(floorsWithTiles(), c.floors);
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
        // The event's old position keeps the old x and y but already carries the new floor: going
        // up from 8 it is 100,100,7.
        const Position old(100, 100, c.centre.z);
        EXPECT_THAT(events(), ElementsAre(teleport(c.centre, old)));
    }
    // Coming up to the surface offsets floor nz by 8 - nz.
    g_map.clean();
    g_map.setCentralPosition({100, 100, 8});
    ServerWorld world;
    // Both items lie on the top-left square of their floor's shifted view: offset 3 puts floor 5
    // at 95,97, and offset 8 puts floor 0 at 100,102. A wrong offset would place them elsewhere.
    world.put(100 - 8 + 3, 100 - 6 + 3, 5, {plain()});
    world.put(100 - 8 + 8, 100 - 6 + 8, 0, {plain()});
    feed(AreaWriter(writer, world).floorChangeUp(100, 100, 8));
    EXPECT_TRUE(g_map.getTile({95, 97, 5}));
    EXPECT_TRUE(g_map.getTile({100, 102, 0}));
    events();
}

TEST_F(MapDescription, FloorsBeyondTheMapEndTheMessage)
{
    ServerWorld world;
    const AreaWriter area(writer, world);
    // In order: a description centred on floor 16, a floor description of floor 200, a floor
    // change up and one down. The last two go wrong only by where the centre is, so the loop feeds
    // the third at floor 0 and the fourth at floor 15.
    const std::string cases[] = {
        Bytes().u8(0x64).position(100, 100, 16).u16(0xFF00).str(),
        Bytes().u8(0x4B).position(100, 100, 7).u8(200).u16(0xFF00).str(),
        Bytes().u8(0xBE).str(),
        Bytes().u8(0xBF).str(),
    };
    for (uint8_t z : {0, 15}) {
        g_map.setCentralPosition({100, 100, z});
        feed(cases[z == 0 ? 2 : 3]);
        EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, z));
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("outside the map's floors")));
    }
    for (int i = 0; i < 2; ++i) {
        feed(cases[i]);
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("outside the map's floors")));
    }
    // Floor 15 is left from the loop above; neither refused description has moved the centre.
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 15));
    EXPECT_THAT(events(), ElementsAre());
}

TEST_F(MapDescription, ThingsAreAddedTransformedRemovedAndMoved)
{
    use(profile(1100, {124}));
    ground({100, 100, 7});
    auto walker = being(42);
    g_map.addThing(walker, {100, 100, 7});
    g_map.addCreature(walker);
    ground({101, 100, 7});

    // The item given stack position 255 lands at 1, right above the ground, which is where the
    // next two messages address it.
    EXPECT_EQ(feed(addThing(writer, 101, 100, 7, 255, plain())), 0);
    ASSERT_EQ(g_map.getTile({101, 100, 7})->getThingCount(), 2);
    EXPECT_EQ(feed(transformThing(writer, mappedAt(101, 100, 7, 1), plain(ItemTable::Stackable))), 0);
    EXPECT_EQ(g_map.getThing({101, 100, 7}, 1)->getId(), ItemTable::Stackable);
    EXPECT_EQ(feed(removeThing(mappedAt(101, 100, 7, 1))), 0);
    EXPECT_EQ(g_map.getTile({101, 100, 7})->getThingCount(), 1);
    EXPECT_EQ(feed(creatureMove(mappedCreature(42), 101, 100, 7)), 0);
    EXPECT_EQ(walker->getPosition(), Position(101, 100, 7));
    EXPECT_THAT(takeErrors(), ElementsAre());

    // What is missing is logged; the transform still reads its new thing,
    // so the message goes on.
    const std::string light = worldLight(90, 20);
    // Four messages fail in one go, and the light behind them proves that each was read to its
    // end. The last move names stack position 0, where the ground lies: a thing is found but it is
    // no creature, so it logs one error where the others log two.
    feed(transformThing(writer, mappedAt(105, 100, 7, 0), plain()) + removeThing(mappedAt(105, 100, 7, 0)) +
         creatureMove(mappedCreature(77), 100, 100, 7) + creatureMove(mappedAt(101, 100, 7, 0), 100, 100, 7) + light);
    EXPECT_EQ(g_map.getAmbientLight(), Light(90, 20));
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("no thing at pos:105,100,7, stackpos:0"),
                                          HasSubstr("ProtocolGame::parseTileTransformThing: no thing"),
                                          HasSubstr("no thing at pos:105,100,7, stackpos:0"),
                                          HasSubstr("ProtocolGame::parseTileRemoveThing: no thing"),
                                          HasSubstr("no creature with id 77"),
                                          HasSubstr("ProtocolGame::parseCreatureMove: no creature found to move"),
                                          HasSubstr("ProtocolGame::parseCreatureMove: no creature found to move")));
}

TEST_F(MapDescription, WalkCancelAndWalkWaitReachThePlayer)
{
    record("player", player, "'onCancelWalk'");
    feed(cancelWalk(3));
    EXPECT_THAT(events(), ElementsAre("onCancelWalk 3"));
    EXPECT_EQ(player->getDirection(), Zrc::West);
    // Unlocked first, so that the lock checked next comes from walkWait. It lasts 500: still held
    // after 400, gone after 600.
    player->unlockWalk();
    feed(walkWait(500));
    EXPECT_TRUE(player->isWalkLocked());
    advance(400);
    EXPECT_TRUE(player->isWalkLocked());
    advance(200);
    EXPECT_FALSE(player->isWalkLocked());
}

TEST_F(MapDescription, DeathReadsItsTypeAndPenaltyByTheGates)
{
    // Feature 70 brings the type and feature 4 the penalty. Without feature 4 the event reports
    // 100 whatever the case's penalty is, and so does type 1 with both features on; type 0 with
    // both reports the 30 that was sent.
    const struct
    {
        Profile gates;
        uint8_t type, penalty;
        std::string event;
    } cases[] = {
        {profile(860), 0, 50, "onDeath 0 100"},
        {profile(860, {4}), 0, 50, "onDeath 0 50"},
        {profile(860, {4, 70}), 1, 50, "onDeath 1 100"},
        {profile(860, {4, 70}), 0, 30, "onDeath 0 30"},
        {profile(1300, {70}), 2, 0, "onDeath 2 100"},
    };
    for (const auto& c : cases) {
        use(c.gates);
        EXPECT_EQ(feed(death(c.gates, c.type, c.penalty)), 0);
        EXPECT_THAT(events(), ElementsAre(c.event));
        EXPECT_THAT(takeErrors(), ElementsAre());
    }
}
