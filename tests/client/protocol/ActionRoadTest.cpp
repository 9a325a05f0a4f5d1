#include "SessionTestSupport.h"

#include "client/assets/ThingTypeManager.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Item.h"
#include "framework/core/EventDispatcher.h"
#include "framework/resources/ResourceManager.h"
#include "support/ClientMessageWire.h"
#include "support/HeapInUse.h"
#include "support/TemporaryDirectory.h"
#include "support/WorldTypes.h"
#include "support/WorldWire.h"

namespace {

using sessionwire::Profile;
namespace sw = sessionwire;

clientwire::Gates gatesOf(const Profile& profile)
{
    clientwire::Gates gates(profile.client, profile.protocol);
    for (const uint8_t feature : profile.features)
        gates.features.set(feature);
    return gates;
}

class ActionRoad : public SessionTest
{
};

// Actions of a script reach a real server: online through the loopback
// server, a step, an auto-walk, a talk and an open arrive framed, in order,
// and read as their formats say.
TEST_F(ActionRoad, WalkTalkAndOpenReachTheServerInOrder)
{
    const Profile& profile = sw::profile("1100 bare");
    ServerScript script;
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
    // The fight modes, sent at game start.
    script.expectFrame();
    script.awaitCue();
    script.expectFrames(4);
    script.close();
    connect(profile, std::move(script));
    ASSERT_TRUE(pollBoth([] { return g_game.isOnline(); }));
    ASSERT_TRUE(g_game.isActionAllowed());
    // Online comes before the fight modes reach the server: wait for the
    // login and that frame, so the count below starts after both.
    ASSERT_TRUE(pollBoth([&] { return server.record(connection).received.size() >= 2; }));
    const size_t before = server.record(connection).received.size();
    ASSERT_EQ(before, 2u);

    // No thing types are loaded here: the bag is an item of no type (id 0).
    const ItemPtr bag = Item::create(0);
    bag->setPosition(Position(0xFFFF, 3, 0));
    EXPECT_TRUE(g_game.walk(Zrc::North));
    g_game.autoWalk({Zrc::East, Zrc::East, Zrc::South}, g_game.getLocalPlayer()->getPosition());
    g_game.talk("hello");
    EXPECT_EQ(g_game.open(bag, nullptr), 0);
    server.cue();

    ASSERT_TRUE(pollBoth([&] { return server.record(connection).received.size() >= before + 4; }))
        << server.record(connection).failure;
    const ConnectionRecord record = server.record(connection);
    ASSERT_EQ(record.received.size(), before + 4);
    std::vector<std::string> read;
    for (size_t i = before; i < record.received.size(); ++i)
        read.push_back(clientwire::describe(gatesOf(profile), record.received[i].frame.body));
    EXPECT_EQ(read, (std::vector<std::string>{"walk north", "autowalk 3 112", "talk 1 \"hello\"",
                                              "use 65535,3,0 0 0 0"}));
}

// The same road with a world: a ground and a creature look loaded, the map
// up, and the server describing the squares around the player.
class ActionRoadOnMap : public ActionRoad
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Look = 1;

    void SetUp() override
    {
        ActionRoad::SetUp();
        g_resources.init("test_action_road");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_things.init();
        g_game.setClientVersion(WorldTypes::DatVersion);
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}}).creature(Look);
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat", g_game.getProfile()));
        g_map.init();
    }
    void TearDown() override
    {
        // The game's end empties the map before the types go.
        ActionRoad::TearDown();
        g_map.terminate();
        g_dispatcher.poll();
        g_things.terminate();
        g_resources.terminate();
    }

    // The map description of grass around (100, 100, 7) with the player on
    // it, under the gates the client has on now.
    static std::string describeWorld(const Profile& profile)
    {
        worldwire::Profile gates{profile.name, profile.client, profile.protocol};
        for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
            if (g_game.getFeature(static_cast<uint8_t>(feature)))
                gates.features.push_back(static_cast<uint8_t>(feature));
        const worldwire::ThingWriter things(gates);
        worldwire::ServerWorld world;
        for (int x = 92; x <= 109; ++x)
            for (int y = 94; y <= 107; ++y)
                world.put(x, y, 7, {worldwire::ServerItem{.id = Grass}});
        worldwire::ServerCreature player{.id = 0x10000001, .name = "Knight", .direction = 2, .speed = 400};
        player.outfit.lookType = Look;
        world.put(100, 100, 7, {worldwire::ServerItem{.id = Grass}, player});
        return worldwire::AreaWriter(things, world).mapDescription(100, 100, 7);
    }

    TemporaryDirectory dir{"zrc-action-road"};
};

// Map descriptions, as many as a server cares to send, leave nothing behind
// while no map is drawn (so nothing polls the text dispatcher): what the
// client keeps is bounded by the aware area, not by the number of messages.
TEST_F(ActionRoadOnMap, MapDescriptionsKeepNoMemoryWhileNoMapIsDrawn)
{
    // As in the program, where the map's texts have their own dispatcher.
    g_textDispatcher.init();
    const Profile& profile = sw::profile("1100 bare");
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    const worldwire::ThingWriter things(worldwire::Profile{profile.name, profile.client, profile.protocol});
    const worldwire::ServerWorld nothing;
    const std::string empty = worldwire::AreaWriter(things, nothing).mapDescription(100, 100, 7);
    constexpr int Batch = 100;
    ServerScript script;
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}) + describeWorld(profile));
    for (int i = 0; i < Batch; ++i)
        script.send(empty);
    script.awaitCue();
    for (int i = 0; i < Batch; ++i)
        script.send(empty);
    connect(profile, std::move(script));
    const auto parsed = [](int32_t count) { return [count] { return g_game.getRecivedPacketsCount() >= count; }; };

    // The first batch warms up what is kept for reuse; the second is counted.
    ASSERT_TRUE(pollBoth(parsed(1 + Batch))) << server.record(connection).failure;
    const size_t before = heapBytesInUse();
    server.cue();
    ASSERT_TRUE(pollBoth(parsed(1 + 2 * Batch))) << server.record(connection).failure;
    const size_t after = heapBytesInUse();
    EXPECT_LT(after, before + 256 * 1024) << "grew by " << (after - before) << " bytes over " << Batch
                                           << " descriptions";
    EXPECT_TRUE(g_map.getTiles(-1).empty());
}

// The server answers each auto-walk as it arrives: the first with the
// player's move, the second with a cancel that turns the player west.
TEST_F(ActionRoadOnMap, TheServerConfirmsOneAutoWalkAndCancelsAnother)
{
    const Profile& profile = sw::profile("1100 bare");
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    ServerScript script;
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}) + describeWorld(profile));
    // The fight modes, then the two walks, each answered.
    script.expectFrame();
    script.expectFrame();
    script.send(worldwire::creatureMove(worldwire::mappedAt(100, 100, 7, 1), 101, 100, 7));
    script.expectFrame();
    script.send(worldwire::cancelWalk(3));
    connect(profile, std::move(script));
    ASSERT_TRUE(pollBoth([] {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        return g_game.isOnline() && player && player->getTile();
    })) << server.record(connection).failure;
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    // The count starts after the login and the fight modes have arrived.
    ASSERT_TRUE(pollBoth([&] { return server.record(connection).received.size() >= 2; }));
    const size_t before = server.record(connection).received.size();
    ASSERT_EQ(before, 2u);

    g_game.autoWalk({Zrc::East, Zrc::East}, player->getPosition());
    ASSERT_TRUE(pollBoth([&] { return player->getPosition() == Position(101, 100, 7); }))
        << server.record(connection).failure;
    EXPECT_EQ(g_map.getTile({101, 100, 7})->getTopCreature(), player);
    EXPECT_TRUE(g_map.getTile({100, 100, 7})->getCreatures().empty());
    EXPECT_TRUE(player->isWalking()) << "the confirmed step is walked";
    EXPECT_FALSE(player->isPreWalking());

    g_game.autoWalk({Zrc::South}, player->getPosition());
    ASSERT_TRUE(pollBoth([&] { return player->getDirection() == Zrc::West; })) << server.record(connection).failure;
    EXPECT_EQ(player->getPosition(), Position(101, 100, 7)) << "a cancel moves no one";
    EXPECT_TRUE(player->isWalkLocked());

    const ConnectionRecord record = server.record(connection);
    std::vector<std::string> read;
    for (size_t i = before; i < record.received.size(); ++i)
        read.push_back(clientwire::describe(gatesOf(profile), record.received[i].frame.body));
    EXPECT_EQ(read, (std::vector<std::string>{"autowalk 2 11", "autowalk 1 2"}));
}

}
