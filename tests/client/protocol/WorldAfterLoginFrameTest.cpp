// The whole road from a login to a picture: the client logs in natively on
// the loopback server, the server describes a small world around the player,
// and the client's frame draws it through the game map widget under the root
// widget onto the window; a step the server confirms redraws it.
#include "WorldOnScreenFixture.h"

namespace {

namespace sw = sessionwire;

using WorldAfterLogin = WorldOnScreen;

TEST_F(WorldAfterLogin, TheMapAppearsAfterLoginAndAStepRedrawsIt)
{
    const auto map = showMapWidget();

    const sw::Profile& profile = sw::profile("1100 bare");
    g_game.setClientVersion(profile.client);
    g_game.setProtocolVersion(profile.protocol);
    const worldwire::ThingWriter things(clientGates(profile));
    // Grass around the player with a hole north-west of it.
    worldwire::ServerWorld world;
    for (int x = 92; x <= 109; ++x)
        for (int y = 94; y <= 107; ++y)
            if (x != 98 || y != 99)
                world.put(x, y, 7, {worldwire::ServerItem{.id = Grass}});
    worldwire::ServerCreature player{.id = PlayerId, .name = "Knight", .direction = 1, .speed = 400};
    player.outfit.lookType = Knight;
    world.put(100, 100, 7, {worldwire::ServerItem{.id = Grass}, player});
    const worldwire::AreaWriter area(things, world);

    ServerScript script = sw::loginScript(profile, key, std::make_shared<sw::LoginPacket>());
    // Full daylight, white.
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}) + area.mapDescription(100, 100, 7) +
                worldwire::worldLight(255, 215));
    script.expectFrame();
    script.awaitCue();
    script.send(worldwire::creatureMove(worldwire::mappedAt(100, 100, 7, 1), 101, 100, 7));
    server.addScript(std::move(script));
    g_game.loginWorld("12345", "secret", "Meridian", "game.test", server.port(), "Knight", "token", "session-key", "");

    // The network and the logic dispatcher are polled until the player stands on the map.
    ASSERT_TRUE(pollUntil([] {
        g_dispatcher.poll();
        const LocalPlayerPtr& local = g_game.getLocalPlayer();
        return g_game.isOnline() && local && local->getTile();
    })) << server.record(0).failure;
    const LocalPlayerPtr local = g_game.getLocalPlayer();
    EXPECT_EQ(local->getPosition(), Position(100, 100, 7));

    // The first frame finds the widget by its id; the map pool's background
    // fills its frame buffer from the second on.
    map->getMapView()->setCameraPosition({100, 100, 7});
    frame();
    frame();
    EXPECT_EQ(g_client.getGameMapWidget(), map);
    // Half size: each square is 16 pixels, the camera's square at (112, 80).
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {200, 30, 30, 0}},
                             {{136, 88}, {60, 150, 60, 0}},
                             {{88, 72}, {39, 76, 165, 0}}},
                            2));
    EXPECT_TRUE(frameMatches("world-after-login"));

    server.cue();
    ASSERT_TRUE(pollUntil([&] {
        g_dispatcher.poll();
        return local->getTile() && local->getTile()->getPosition() == Position(101, 100, 7);
    }));
    // The step's time passes and the walk ends where the server put it.
    finishWalking(local);
    ASSERT_FALSE(local->isWalking());
    frame();
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {60, 150, 60, 0}}, {{136, 88}, {200, 30, 30, 0}}}, 2));
    EXPECT_TRUE(frameMatches("world-after-step"));
}

}
