// The game screen on the real window, made from a zrui document through the
// widgets' script classes: the map panel over a small world with the
// minimap beside it and a cross on the camera's square, against a reference
// picture and probes; a pointer move over the map selects the square under it.
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/ClientLuaFunctions.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/map/Tile.h"
#include "client/things/Item.h"
#include "client/ui/UIMap.h"
#include "client/ui/UIMinimap.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/TextureManager.h"
#include "framework/lua/LuaBindings.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/FrameClock.h"
#include "support/SpriteFileWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/WindowInput.h"
#include "support/WorldTypes.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <fstream>
#include <sstream>

namespace {

struct WindowAccess : PlatformWindow
{
    using PlatformWindow::m_inputEvent;
};

class GameScreenFrame : public GraphicsTest
{
protected:
    static constexpr uint16_t Grass = 100;
    static constexpr uint16_t Stone = 101;
    // Minimap colours of the palette: green and grey.
    static constexpr uint16_t GrassMinimap = 24;
    static constexpr uint16_t StoneMinimap = 129;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_game_screen");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_gameConfig.setLastSupportedVersion(1100);
        g_game.setClientVersion(WorldTypes::DatVersion);
        g_things.init();
        g_sprites.init();
        const std::vector<std::optional<std::string>> sprites = {
            sprite_file::run(0, 1024, sprite_file::solid(60, 150, 60, 1024)),
            sprite_file::run(0, 1024, sprite_file::solid(130, 130, 140, 1024)),
        };
        dir.write("things.spr", sprite_file::sprFile(1, sprites, false));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        WorldTypes types;
        types.item(Grass, {{dat_code::Ground, {150}}, {dat_code::MinimapColor, {GrassMinimap}}})
            .item(Stone, {{dat_code::Ground, {150}}, {dat_code::MinimapColor, {StoneMinimap}}},
                  DatFrameGroup::single(2));
        dir.write("world.dat", types.datFile());
        ASSERT_TRUE(g_things.loadDat("/world.dat"));
        g_minimap.init();
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});

        g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
        bindings::registerUIMap();
        bindings::registerUIMinimap();
        bindings::registerUIMapAnchorLayout();
        g_dispatcher.init();
        g_ui.init();
        g_window.setOnInputEvent([](const InputEvent& event) { g_ui.inputEvent(event); });
        UIDrawTarget::install(&target);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            if (screen)
                screen->destroy();
            screen = nullptr;
            (g_window.*(&WindowAccess::m_inputEvent)).mousePos = Point(-1, -1);
            g_window.setOnInputEvent({});
            g_dispatcher.poll();
            g_ui.terminate();
            UIDrawTarget::install(nullptr);
            g_drawPool.terminate();
            g_lua.terminate();
            LuaInterface::ownerThreadId = -1;
            advanceFrameClockTo(g_clock.millis() + 60000);
            g_dispatcher.poll();
            g_textures.clearCache();
            g_map.terminate();
            g_map.setCentralPosition({});
            g_minimap.terminate();
            g_sprites.terminate();
            g_things.terminate();
            g_game.setClientVersion(0);
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    static void put(const Position& position, uint16_t id) { g_map.addThing(Item::create(id), position, -1); }

    TemporaryDirectory dir{"zrc-game-screen"};
    UIPoolDrawTarget target;
    UIWidgetPtr screen;
};

TEST_F(GameScreenFrame, TheMapShowsThroughItsHoleWithTheMinimapBeside)
{
    // Grass in view, with a stone square north-east of the camera.
    for (int x = 93; x <= 107; ++x)
        for (int y = 95; y <= 105; ++y)
            put({x, y, 7}, x == 103 && y == 98 ? Stone : Grass);

    std::ifstream file(ZRC_TEST_DATA_DIR "/scenes/game-screen.zrui");
    ASSERT_TRUE(file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    const Size viewport(336, 188);
    // The pools first: the map view sizes the map's frame buffer when it is made.
    g_drawPool.init(0, -1, 1024);
    setViewport(viewport);
    g_drawPool.get(FOREGROUND_UI)->resize(viewport);
    g_painter->setAlphaWriting(true);
    WindowInput input(viewport);
    g_ui.resize(viewport);
    screen = g_ui.loadUIFromString(text.str(), g_ui.getRootWidget());
    ASSERT_NE(screen, nullptr);
    const auto map = std::dynamic_pointer_cast<UIMap>(screen->recursiveGetChildById("gameMapPanel"));
    const auto minimap = std::dynamic_pointer_cast<UIMinimap>(screen->getChildById("minimap"));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(minimap, nullptr);
    g_dispatcher.poll();
    const Position camera(100, 100, 7);
    map->setCameraPosition(camera);
    minimap->setCameraPosition(camera);
    minimap->centerInPosition(minimap->getChildById("cross"), camera);
    // 15 x 11 squares of 16 pixels fill the map panel inside its frame.
    ASSERT_EQ(map->getMapRect(), Rect(5, 5, 240, 176));

    // The map's background reaches its frame buffer with the first frame's
    // replay, and fills it from the second on.
    for (int frame = 0; frame < 2; ++frame) {
        map->updateMapRect();
        map->draw(MAP);
        g_drawPool.repaint(FOREGROUND_UI);
        g_drawPool.preDraw(FOREGROUND_UI, [&] { screen->draw(screen->getRect(), FOREGROUND_UI); }, nullptr,
                           Rect(Point(), viewport));
        clear({0, 0, 0, 255});
        g_drawPool.draw();
    }

    const Rgba background{24, 24, 24, 255}, black{0, 0, 0, 255}, grass{60, 150, 60, 255},
        stone{130, 130, 140, 255}, minimapFill{16, 16, 64, 255}, white{255, 255, 255, 255};
    const Point cross = minimap->getTilePoint(camera);
    EXPECT_TRUE(pixelsMatch({{{2, 50}, background},
                             // The frame one pixel outside the map rectangle.
                             {{4, 50}, black},
                             {{245, 50}, black},
                             {{120, 4}, black},
                             // The map through the hole: the camera's square
                             // from (117, 85), the stone three east, two north.
                             {{125, 93}, grass},
                             {{173, 61}, stone},
                             // The minimap: its colour where nothing is known,
                             // the cross on the camera's square.
                             {{258, 6}, minimapFill},
                             {{cross.x, cross.y}, white}},
                            2));
    EXPECT_TRUE(frameMatches("game-screen"));

    // The pointer over the stone square selects it.
    map->setDrawHighlightTarget(true);
    input.move(173, 61);
    EXPECT_TRUE(map->isHovered());
    EXPECT_EQ(map->getMapView()->getMousePosition(), Position(103, 98, 7));
    EXPECT_EQ(map->getMapView()->getSelectedPosition(), Position(103, 98, 7));
    EXPECT_EQ(map->getMapView()->getSelectedTile(), g_map.getTile({103, 98, 7}));
}

}
