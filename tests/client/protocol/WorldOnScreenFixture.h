#pragma once

// A window with the game map widget under the root widget, and the pieces a
// session needs to reach it: thing types with coloured sprites, the script
// state with the client's bindings, the map, the loopback game server and a
// resolver that sends "game.test" there. Tests log in, let the server describe
// a world, and draw frames as the application prepares them.
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/world/LocalPlayer.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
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
#include "support/WorldItemTable.h"
#include "support/WorldTypes.h"
#include "support/WorldWire.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

class WorldOnScreen : public GraphicsTest
{
protected:
    // Green grass; the test table's other items (all green, never on the map
    // here) for the player's belongings.
    static constexpr uint16_t Grass = worldwire::ItemTable::Ground;
    // A red knight and a blue one.
    static constexpr uint16_t Knight = 1;
    static constexpr uint16_t BlueKnight = 2;
    static constexpr uint32_t PlayerId = 0x10000001;

    static void SetUpTestSuite() { g_dispatcher.init(); }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_world_on_screen");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_sprites.init();
        // One 32 x 32 sprite each: green, red, blue.
        const std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, sprite_file::solid(60, 150, 60, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(200, 30, 30, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(40, 60, 210, 1024)),
        };
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things", g_game.getProfile()));
        WorldTypes types;
        worldwire::ItemTable::describe(types);
        // The knights look the same in all four directions.
        DatFrameGroup knight = WorldTypes::patterns(4, 1);
        knight.sprites.assign(4, 2);
        DatFrameGroup blueKnight = WorldTypes::patterns(4, 1);
        blueKnight.sprites.assign(4, 3);
        types.item(Grass, {{dat_code::Ground, {150}}}, DatFrameGroup::single(1))
            .creature(Knight, knight)
            .creature(BlueKnight, blueKnight);
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat", g_game.getProfile()));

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

    // A 240 x 176 window with the map widget "gameMapPanel" over all of it.
    std::shared_ptr<UIMap> showMapWidget()
    {
        setViewport(Size(240, 176));
        g_drawPool.init(0, -1, -1);
        g_painter->setAlphaWriting(true);
        auto map = std::make_shared<UIMap>();
        map->setId("gameMapPanel");
        map->setRect(Rect(-1, -1, 242, 178));
        g_ui.getRootWidget()->addChild(map);
        g_dispatcher.poll();
        return map;
    }

    // The server's writers under the gates the client has on now.
    static worldwire::Profile clientGates(const sessionwire::Profile& profile)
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

    // Lets time pass until the creature's step is walked.
    static void finishWalking(const CreaturePtr& creature)
    {
        for (int i = 0; i < 8 && creature->isWalking(); ++i) {
            advanceFrameClockTo(g_clock.millis() + 500);
            g_dispatcher.poll();
        }
    }

    const TestRsaKey& key = sharedTestRsaKey();
    TemporaryDirectory dir{"zrc-world-on-screen"};
    LoopbackGameServer server;
    TableResolver resolver{{{"game.test", {"127.0.0.1"}}}};
};
