// The login and list document drawn on the real window through the interface's
// draw pool, as the program draws a frame, and read back: against reference
// pictures, and at points that show the list clipped to its box, the scroll
// bar beside it, a hovered button and the rows a wheel turn brings up.
// Skipped without a display.
#include "LoginListDocument.h"

#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"
#include "framework/ui/UIPoolDrawTarget.h"

// Last: it brings in Xlib, whose macros (None) would break the headers above.
#include "support/GraphicsTest.h"

#include <optional>

namespace {

constexpr Size Viewport{640, 480};

// Solid colours, so that a point tells which element is on top there.
const Rgba page{32, 32, 32, 255}, logo{192, 48, 48, 255}, label{48, 80, 160, 255}, edit{80, 96, 80, 255},
    button{128, 128, 128, 255}, hovered{0, 255, 0, 255}, header{160, 160, 32, 255}, evenRow{32, 96, 160, 255},
    oddRow{32, 160, 96, 255}, footer{160, 32, 160, 255}, bar{255, 128, 0, 255};

std::string hex(const Rgba& c)
{
    return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
}

std::string colourRules()
{
    std::string rules = fmt::format("#page {{ background-color: {}; }}\n"
                                    "#logo {{ background-color: {}; }}\n"
                                    "label {{ background-color: {}; }}\n"
                                    "input {{ background-color: {}; }}\n"
                                    "#headRow {{ background-color: {}; }}\n"
                                    "#footRow {{ background-color: {}; }}\n",
                                    hex(page), hex(logo), hex(label), hex(edit), hex(header), hex(footer));
    for (int i = 0; i < LoginListRows; ++i)
        rules += fmt::format("#r{} {{ background-color: {}; }}\n", i, hex(i % 2 == 0 ? evenRow : oddRow));
    return rules;
}

class LoginListScreenshot : public LoginListTest
{
protected:
    void SetUp() override
    {
        if (!DisplayTest::startDisplay())
            GTEST_SKIP() << "no X display";
        GraphicsTest::startGraphics();
        scrollBarKeys = "  background-color: " + hex(bar) + "\n";
        LoginListTest::SetUp();
        // The real window took its own size when it opened: give the pointer room again.
        input = WindowInput();
        g_drawPool.init(0, -1, 1024);
        GraphicsTest::setViewport(Viewport);
        g_drawPool.get(FOREGROUND_UI)->resize(Viewport);
        UIDrawTarget::install(&target);
        // A font whose glyphs are solid white blocks, to show where the texts are.
        const std::vector<uint8_t> white(96 * 160 * 4, 255);
        glyphs = std::make_shared<Texture>(std::make_shared<Image>(Size(96, 160), 4, white.data()));
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont("blocks", glyphs));
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        LoginListTest::TearDown();
        UIDrawTarget::install(nullptr);
        g_drawPool.terminate();
        glyphs.reset();
        GraphicsTest::stopGraphics();
    }

    // One frame as the program makes it: the interface's pool prepared from
    // the root widget, then replayed over a black screen. The second frame
    // draws the glyphs from the atlas, as every later one does.
    static void showFrame()
    {
        for (int frame = 0; frame < 2; ++frame) {
            g_drawPool.repaint(FOREGROUND_UI);
            g_ui.runPreDrawSteps();
            g_drawPool.preDraw(FOREGROUND_UI, [] { g_ui.render(FOREGROUND_UI); }, nullptr, Rect(Point(), Viewport));
            GraphicsTest::clear({0, 0, 0, 255});
            g_drawPool.draw();
        }
    }

    UIPoolDrawTarget target;
    TexturePtr glyphs;
};

}

TEST_F(LoginListScreenshot, TheListIsClippedToItsScrollingBoxAndTheButtonsLightUp)
{
    loadDocument(colourRules());
    ASSERT_TRUE(element("listbox") && element("listbox")->getNextWidget());
    showFrame();
    // Points away from the texts, which are white blocks.
    EXPECT_TRUE(GraphicsTest::pixelsMatch({{{60, 45}, logo},
                                           {{215, 15}, label},
                                           {{415, 15}, edit},
                                           {{565, 62}, button},
                                           {{485, 62}, button},
                                           {{400, 300}, page},
                                           // The list from the box's top: the header, then the rows.
                                           {{95, 92}, header},
                                           {{95, 115}, evenRow},
                                           {{95, 135}, oddRow},
                                           // Its last line in the box is row 8's; row 9 and the
                                           // footer lie below the box and are not drawn, nor
                                           // are their texts.
                                           {{95, 289}, evenRow},
                                           {{95, 290}, page},
                                           {{10, 292}, page},
                                           {{10, 312}, page},
                                           {{95, 320}, page},
                                           {{250, 329}, page},
                                           // The bar along the box's right edge, over the list.
                                           {{287, 140}, oddRow},
                                           {{288, 150}, bar},
                                           {{299, 90}, bar},
                                           {{299, 289}, bar},
                                           {{300, 150}, page},
                                           {{293, 291}, page}},
                                          2));
    EXPECT_TRUE(GraphicsTest::frameMatches("login-list-document"));

    // The pointer over the first button lights it; the other stays grey.
    input.move(600, 70);
    poll();
    showFrame();
    EXPECT_TRUE(GraphicsTest::pixelsMatch({{{565, 62}, hovered}, {{485, 62}, button}}, 2));

    // A wheel turn over the list scrolls it by 40, as far as it reaches: row 1
    // is now first in the box and the footer last, and the header above the
    // box is not drawn over the logo.
    input.move(150, 200);
    input.wheel(false);
    poll();
    showFrame();
    EXPECT_TRUE(GraphicsTest::pixelsMatch({{{565, 62}, button},
                                           {{95, 90}, oddRow},
                                           {{95, 110}, evenRow},
                                           {{95, 289}, footer},
                                           {{95, 290}, page},
                                           {{95, 60}, logo},
                                           {{95, 89}, logo},
                                           {{10, 52}, logo},
                                           {{288, 150}, bar}},
                                          2));

    // Rows wholly outside the box are skipped before any clipping. Back up by
    // 30 through the bar's script and the header and row 9 stand half out of
    // the box: only their halves inside it are drawn.
    setGlobal("bar", element("listbox")->getNextWidget());
    ASSERT_EQ(run("assert(bar:scrollBy(-30))"), 0);
    poll();
    ASSERT_EQ(element("headRow")->getRect(), Rect(0, 80, 300, 20));
    ASSERT_EQ(element("r9")->getRect(), Rect(0, 280, 300, 20));
    showFrame();
    EXPECT_TRUE(GraphicsTest::pixelsMatch({{{95, 89}, logo},
                                           {{10, 82}, logo},
                                           {{95, 90}, header},
                                           {{95, 289}, oddRow},
                                           {{95, 290}, page},
                                           {{95, 299}, page},
                                           {{10, 290}, page},
                                           {{288, 95}, bar}},
                                          2));
    EXPECT_TRUE(GraphicsTest::frameMatches("login-list-document-scrolled"));
    EXPECT_EQ(log.count(Fw::LogError), 0);
}
