#include "SessionTestSupport.h"

#include "client/things/Item.h"
#include "support/ClientMessageWire.h"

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

}
