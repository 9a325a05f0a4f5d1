// The whole road from a login to a picture: the client logs in natively on
// the loopback server, the server describes a small world around the player,
// and the client's frame draws it through the game map widget under the root
// widget onto the window; a step the server confirms redraws it.
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/creatures/LocalPlayer.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/ui/UIMap.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/Crypt.h"
#include "framework/net/NetworkTestSupport.h"
#include "framework/net/SessionInfo.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "support/FrameClock.h"
#include "support/GameSessionWire.h"
#include "support/LoopbackGameServer.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/TestRsaKey.h"
#include "support/WorldTypes.h"
#include "support/WorldWire.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

namespace {

namespace sw = sessionwire;

class WorldAfterLogin : public GraphicsTest
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Knight = 1;
    static constexpr uint32_t PlayerId = 0x10000001;

    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_world_after_login");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_sprites.init();
        // Green grass and a red knight, one 32 x 32 sprite each.
        const std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, sprite_file::solid(60, 150, 60, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(200, 30, 30, 1024)),
        };
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        // The knight looks the same in all four directions.
        DatFrameGroup knight = WorldTypes::patterns(4, 1);
        knight.sprites.assign(4, 2);
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}}, DatFrameGroup::single(1)).creature(Knight, knight);
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat"));

        g_lua.init();
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
        g_ui.init();
        g_map.init();
        g_textDispatcher.init();
        g_game.installSessionInfo();
        g_crypt.rsaSetPublicKey(key.n, key.e);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            g_game.processDisconnect();
            g_game.terminate();
            pollSome();
            g_client.setGameMapWidget(nullptr);
            g_client.canDrawPool(FOREGROUND_UI);
            g_ui.terminate();
            g_map.terminate();
            advanceFrameClockTo(g_clock.millis() + 60000);
            g_dispatcher.poll();
            g_textDispatcher.poll();
            g_drawPool.terminate();
            g_textures.clearCache();
            g_sprites.terminate();
            g_things.terminate();
            g_game.setClientVersion(0);
            g_game.setProtocolVersion(0);
            g_gameConfig.setLastSupportedVersion(740);
            g_sessionInfo.setClientVersionLookup({});
            g_sessionInfo.setWorldNameLookup({});
            g_lua.terminate();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    // The server's writers under the gates the client has on now.
    static worldwire::Profile clientGates(const sw::Profile& profile)
    {
        worldwire::Profile gates{profile.name, profile.client, profile.protocol};
        for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
            if (g_game.getFeature(static_cast<uint8_t>(feature)))
                gates.features.push_back(static_cast<uint8_t>(feature));
        return gates;
    }

    // One frame as the application prepares it, all on this thread, and the
    // pools drawn onto the window.
    static void frame()
    {
        g_client.preloadFrame();
        g_client.canDrawPool(FOREGROUND_UI);
        ASSERT_TRUE(g_client.canDrawPool(MAP));
        for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP})
            if (g_client.canDrawPool(type))
                g_client.drawPool(type);
        g_client.drawPool(MAP);
        g_drawPool.draw();
    }

    const TestRsaKey& key = sharedTestRsaKey();
    TemporaryDirectory dir{"zrc-world-after-login"};
    LoopbackGameServer server;
    TableResolver resolver{{{"game.test", {"127.0.0.1"}}}};
};

TEST_F(WorldAfterLogin, TheMapAppearsAfterLoginAndAStepRedrawsIt)
{
    setViewport(Size(240, 176));
    g_drawPool.init(0, -1, -1);
    g_painter->setAlphaWriting(true);
    const auto map = std::make_shared<UIMap>();
    map->setId("gameMapPanel");
    map->setRect(Rect(-1, -1, 242, 178));
    g_ui.getRootWidget()->addChild(map);
    g_dispatcher.poll();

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
    for (int i = 0; i < 4 && local->isWalking(); ++i) {
        advanceFrameClockTo(g_clock.millis() + 1000);
        g_dispatcher.poll();
    }
    ASSERT_FALSE(local->isWalking());
    frame();
    EXPECT_TRUE(pixelsMatch({{{120, 88}, {60, 150, 60, 0}}, {{136, 88}, {200, 30, 30, 0}}}, 2));
    EXPECT_TRUE(frameMatches("world-after-step"));
}

}
