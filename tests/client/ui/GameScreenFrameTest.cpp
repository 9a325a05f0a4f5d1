// The game screen on the real window, made from a zrui document through the
// widgets' script classes: the map panel over a small world with the
// minimap beside it and a cross on the camera's square, item slots with
// their count, duration and charges texts, an effect, a missile and a
// creature, against a reference picture and probes; a pointer move over the
// map selects the square under it.
#include "client/game/Client.h"
#include "framework/app/FrameworkBindings.h"
#include "client/ui/UIItem.h"
#include "client/ui/UIMinimap.h"
#include "support/GlyphSheet.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/WindowInput.h"

#include <fstream>
#include <sstream>

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "MapFramesFixture.h"

namespace {

class GameScreenFrame : public MapFrames
{
protected:
    void SetUp() override
    {
        MapFrames::SetUp();
        if (IsSkipped())
            return;
        g_lua.init();
        // The widgets' classes, and the things' they show.
        registerFrameworkLuaFunctions();
        g_client.registerLuaFunctions();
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
            g_window.setOnInputEvent({});
            g_dispatcher.poll();
            g_ui.terminate();
            UIDrawTarget::install(nullptr);
            g_drawPool.terminate();
            g_lua.terminate();
            LuaInterface::ownerThreadId = -1;
        }
        MapFrames::TearDown();
    }

    UIPoolDrawTarget target;
    UIWidgetPtr screen;
};

TEST_F(GameScreenFrame, TheMapShowsThroughItsHoleWithTheMinimapBeside)
{
    // Grass in view, with a stone square north-east of the camera.
    for (int x = 93; x <= 107; ++x)
        for (int y = 95; y <= 105; ++y)
            put({x, y, 7}, static_cast<uint16_t>(x == 103 && y == 98 ? Stone : Grass));

    // The item-count font: every glyph a 6-pixel line along its cell's top.
    glyph_sheet::Sheet sheet;
    sheet.columns = 16;
    sheet.rows = 14;
    for (int cell = 0; cell < sheet.columns * sheet.rows; ++cell)
        sheet.inked[cell] = 6;
    dir.write("fonts/counts.png", glyph_sheet::png(sheet));
    dir.write("fonts/counts.zrfont", glyph_sheet::document({{"name", g_gameConfig.getItemCountFontSetting()},
                                                            {"texture", "counts.png"},
                                                            {"glyph-size", "8 10"},
                                                            {"height", "10"},
                                                            {"space-width", "6"},
                                                            {"fixed-glyph-width", "6"}}));
    ASSERT_TRUE(g_fonts.importFont("/fonts/counts"));
    g_gameConfig.loadFonts();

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

    const auto slot = [&](const std::string& id) {
        const auto found = std::dynamic_pointer_cast<UIItem>(screen->getChildById(id));
        EXPECT_NE(found, nullptr) << id;
        return found;
    };
    const UIItemPtr timed = slot("timedCrate");
    const UIItemPtr charged = slot("chargedCrate");
    ASSERT_TRUE(timed && charged && slot("coins") && slot("moreCoins"));
    timed->getItem()->setDurationTime(3725);
    timed->setShowDuration(true);
    charged->getItem()->setCharges(5);
    charged->setShowCharges(true);

    // The map's background reaches its frame buffer with the first frame's
    // replay, and fills it from the second on.
    for (int frame = 0; frame < 2; ++frame) {
        map->updateMapRect();
        map->draw(MAP);
        g_drawPool.repaint(FOREGROUND_UI);
        g_ui.runPreDrawSteps();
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
    // The things beside the map: every glyph of the item-count font is a
    // line along its cell's top, so a text shows as a line over its item.
    const Rgba countGrey{191, 191, 191, 255}, gold{230, 190, 30, 255}, slotFill{48, 48, 48, 255},
        crate{150, 90, 30, 255};
    EXPECT_TRUE(pixelsMatch({// "100" bottom-right: 18 pixels ending at the slot's right edge.
                             {{270, 106}, countGrey},
                             {{287, 106}, countGrey},
                             {{269, 106}, gold},
                             {{280, 107}, gold},
                             // "1,234" is 30 pixels wide.
                             {{305, 106}, countGrey},
                             {{299, 106}, gold},
                             // "1h02m" bottom-left in white over the crate.
                             {{254, 146}, white},
                             {{281, 146}, white},
                             {{282, 146}, crate},
                             // "5" two pixels in from the top-left corner.
                             {{296, 122}, white},
                             {{301, 122}, white},
                             {{302, 122}, slotFill},
                             {{298, 123}, slotFill},
                             // The effect, the missile and the creature in their colours.
                             {{262, 170}, {40, 200, 200, 255}},
                             {{284, 170}, {200, 40, 200, 255}},
                             {{306, 170}, {200, 40, 40, 255}},
                             // The sprite in half-transparent white over the screen.
                             {{324, 166}, {127, 107, 27, 255}}},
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
