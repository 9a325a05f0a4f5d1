// The whole road from a login to a picture: the client logs in natively on
// the loopback server, the server describes a small world around the player,
// and the client's frame draws it through the game map widget under the root
// widget onto the window; a step the server confirms redraws it, and an
// unchanged map is not published again.
#include "WorldOnScreenFixture.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

namespace sw = sessionwire;

class WorldAfterLogin : public WorldOnScreen
{
protected:
    // Logs in natively; the server describes grass around the player (a hole
    // north-west of it) and, at the cue, moves the player one square east.
    // The player once it stands on the map, none when it never does.
    LocalPlayerPtr logIn()
    {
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
        const bool standing = pollUntil([] {
            g_dispatcher.poll();
            const LocalPlayerPtr& local = g_game.getLocalPlayer();
            return g_game.isOnline() && local && local->getTile();
        });
        EXPECT_TRUE(standing) << server.record(0).failure;
        return standing ? g_game.getLocalPlayer() : nullptr;
    }

    // Cues the server's step; true once the client has the player one square east.
    bool stepEast(const LocalPlayerPtr& local)
    {
        server.cue();
        return pollUntil([&] {
            g_dispatcher.poll();
            return local->getTile() && local->getTile()->getPosition() == Position(101, 100, 7);
        });
    }
};

// The map's pools with a new list waiting after one frame's preparation, as
// the application prepares it a drawing frame later; the lists are then taken.
std::vector<DrawPoolType> preparePublished()
{
    advanceFrameClockTo(g_clock.millis() + 16);
    g_client.preloadFrame();
    g_client.canDrawPool(FOREGROUND_UI);
    if (!g_client.canDrawPool(MAP))
        return {MAP};
    for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP})
        if (g_client.canDrawPool(type))
            g_client.drawPool(type);
    g_client.drawPool(MAP);
    std::vector<DrawPoolType> published;
    for (const DrawPoolType type : {MAP, CREATURE_INFORMATION, LIGHT, FOREGROUND_MAP})
        if (g_drawPool.hasPendingDraw(type))
            published.push_back(type);
    g_drawPool.draw();
    return published;
}

// Steps frames until one publishes nothing; false when the map never settles.
bool settle()
{
    for (int i = 0; i < 20; ++i)
        if (preparePublished().empty())
            return true;
    return false;
}

// In game with the map shown, an unchanged world is prepared at every frame
// but none of the map's pools publishes again; a step and a creature's health
// each publish the pool that shows them in the next frame.
TEST_F(WorldAfterLogin, AnUnchangedMapIsNotPublishedAgainAndEveryChangeIsInTheNextFrame)
{
    const auto map = showMapWidget();
    const LocalPlayerPtr local = logIn();
    ASSERT_NE(local, nullptr);
    map->getMapView()->setCameraPosition({100, 100, 7});

    ASSERT_TRUE(settle()) << "the map never comes to rest";
    EXPECT_TRUE(preparePublished().empty());
    EXPECT_TRUE(preparePublished().empty());

    struct Change
    {
        const char* name;
        std::function<void()> cause;
        DrawPoolType pool;
    };
    const Change changes[] = {
        {"a step", [&] { ASSERT_TRUE(stepEast(local)); }, MAP},
        {"its health", [&] { local->setHealthPercent(40); }, CREATURE_INFORMATION},
    };
    for (const Change& change : changes) {
        change.cause();
        const std::vector<DrawPoolType> published = preparePublished();
        EXPECT_NE(std::find(published.begin(), published.end(), change.pool), published.end()) << change.name;
        finishWalking(local);
        EXPECT_TRUE(settle()) << change.name << ": the map comes to rest after it";
    }
}

TEST_F(WorldAfterLogin, TheMapAppearsAfterLoginAndAStepRedrawsIt)
{
    const auto map = showMapWidget();
    const LocalPlayerPtr local = logIn();
    ASSERT_NE(local, nullptr);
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

    ASSERT_TRUE(stepEast(local));
    // The step's time passes and the walk ends where the server put it.
    finishWalking(local);
    ASSERT_FALSE(local->isWalking());
    frame();
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {60, 150, 60, 0}}, {{136, 88}, {200, 30, 30, 0}}}, 2));
    EXPECT_TRUE(frameMatches("world-after-step"));
}

}
