// A small game-screen scene on the real window: health and mana sectors at
// 50 and 25 percent and a graph, made from a zrui document through their
// script classes, against a reference picture and probes of the sectors.
#include "client/core/ClientLuaFunctions.h"
#include "client/ui/UIGraph.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/FixedAdvanceFont.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <fstream>
#include <sstream>

namespace {

class StatusBarsFrame : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_lua.init();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return std::make_shared<UIWidget>(); });
        bindings::registerUIProgressRect();
        bindings::registerUIGraph();
        g_dispatcher.init();
        g_ui.init();
        UIDrawTarget::install(&target);
        // Glyphs are solid blocks, to show where the texts are.
        std::vector<uint8_t> white(96 * 160 * 4, 255);
        const auto glyphs = std::make_shared<Texture>(std::make_shared<Image>(Size(96, 160), 4, white.data()));
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont("blocks", glyphs));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            if (screen)
                screen->destroy();
            screen = nullptr;
            g_dispatcher.poll();
            g_ui.terminate();
            g_fonts.setDefaultWidgetFont(nullptr);
            UIDrawTarget::install(nullptr);
            g_drawPool.terminate();
            g_lua.terminate();
            LuaInterface::ownerThreadId = -1;
        }
        GraphicsTest::TearDown();
    }

    UIWidgetPtr screen;
    UIPoolDrawTarget target;
};

TEST_F(StatusBarsFrame, HealthAndManaSectorsAndAGraph)
{
    std::ifstream file(ZRC_TEST_DATA_DIR "/scenes/status-bars.zrui");
    ASSERT_TRUE(file.is_open());
    std::stringstream text;
    text << file.rdbuf();
    screen = g_ui.loadUIFromString(text.str(), nullptr);
    ASSERT_NE(screen, nullptr);
    const auto graph = std::dynamic_pointer_cast<UIGraph>(screen->getChildById("graph"));
    ASSERT_NE(graph, nullptr);
    graph->setTitle("hp");
    for (const auto& [index, colour] : {std::pair{graph->createGraph(), Color(80, 220, 80, 255)},
                                        std::pair{graph->createGraph(), Color(230, 200, 40, 255)}}) {
        graph->setLineColor(index, colour);
        graph->setLineWidth(index, 2);
    }
    for (const int value : {10, 40, 25, 60, 55, 90, 70})
        graph->addValue(1, value, false);
    for (const int value : {300, 200, 250, 100, 150})
        graph->addValue(2, value, false);

    const Size viewport(160, 104);
    g_drawPool.init(0, -1, 1024);
    setViewport(viewport);
    g_drawPool.get(FOREGROUND_UI)->resize(viewport);
    g_painter->setAlphaWriting(true);
    g_drawPool.repaint(FOREGROUND_UI);
    g_drawPool.preDraw(FOREGROUND_UI, [&] { screen->draw(screen->getRect(), FOREGROUND_UI); }, nullptr,
                       Rect(Point(), viewport));
    clear({0, 0, 0, 255});
    g_drawPool.draw();

    const Rgba background{24, 24, 24, 255}, health{200, 40, 40, 255}, mana{40, 80, 200, 255};
    // Health (padding rect 10..41): from 50 to 100 percent, the left half.
    // Mana (58..89): from 25 to 100, all but the quarter from the top to the right.
    EXPECT_TRUE(pixelsMatch({{{14, 26}, health},
                             {{37, 26}, background},
                             {{20, 14}, health},
                             {{35, 38}, background},
                             {{62, 38}, mana},
                             {{62, 12}, mana},
                             {{85, 38}, mana},
                             {{86, 12}, background},
                             {{84, 18}, background}},
                            2));
    EXPECT_TRUE(frameMatches("status-bars"));
}

}
