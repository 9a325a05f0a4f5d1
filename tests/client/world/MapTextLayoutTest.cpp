// Where map texts are drawn, laid out in the configured font: a glyph sheet
// whose glyphs are 6 pixels wide and 10 high, loaded through GL.
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/world/AnimatedText.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/FrameClock.h"
#include "support/DrawRecorder.h"
#include "support/GlyphSheet.h"
#include "support/GraphicsTest.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>

namespace {

class MapTextLayoutTest : public GraphicsTest
{
protected:
    static void SetUpTestSuite()
    {
        g_dispatcher.init();
        g_textDispatcher.init();
    }
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        g_resources.init("test_map_text_layout");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        for (const auto& [file, content] : glyph_sheet::fixedWidthFont(g_gameConfig.getStaticTextFontSetting()))
            dir.write("fonts/" + file, content);
        ASSERT_TRUE(g_fonts.importFont("/fonts/text"));
        g_gameConfig.loadFonts();
        g_app.optimize(false);
        // A whole second a minute ahead: the clock's last sample may lag real
        // time on a loaded machine, and an advance to a moment already past
        // does nothing.
        start = (g_clock.millis() / 1000 + 60) * 1000;
        advanceFrameClockTo(start);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_app.optimize(true);
            for (int i = 0; i < 4; ++i) {
                advanceFrameClockTo(g_clock.millis() + 60000);
                g_dispatcher.poll();
                g_textDispatcher.poll();
            }
            g_gameConfig.terminate();
            g_fonts.clearFonts();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    TemporaryDirectory dir{"zrc-map-text-layout"};
    int64_t start = 0;
};

TEST_F(MapTextLayoutTest, ABubbleWrapsAndStaysInsideItsParent)
{
    const auto text = std::make_shared<StaticText>();
    text->addMessage("Ann", 1, "alpha beta gamma delta epsilon zeta theta iota kappa lambda mu");
    // 275 pixels hold 45 glyphs of 6: "iota" would end at 46.
    EXPECT_EQ(text->getText(), "Ann says:\nalpha beta gamma delta epsilon zeta theta \niota kappa lambda mu");
    const Size size = text->getTextSize();
    EXPECT_LE(size.width(), 275);
    EXPECT_EQ(size.height(), 30);
    const Rect parent(0, 0, 800, 600);
    EXPECT_EQ(text->getDrawRect({400, 300}, parent), Rect(Point(400 - size.width() / 2 + 20, 300 - 30 + 5), size));
    // Near the left edge the bubble moves in.
    EXPECT_EQ(text->getDrawRect({10, 300}, parent).getLeft(), 0);
}

TEST_F(MapTextLayoutTest, ANumberRisesAndFadesOverItsDuration)
{
    const auto text = std::make_shared<AnimatedText>("10", 180);
    text->onAppear();
    // The clock the timer started at (the window's start-up may have moved it).
    const int64_t appeared = g_clock.millis();
    const Rect visible(0, 0, 800, 600);
    struct Case
    {
        int64_t elapsed;
        int y;
        float alpha;
    };
    // "10" is 12 pixels wide: x = 200 + 24 - 6.
    const Case cases[] = {{0, 208, 1.0f}, {500, 184, 1.0f}, {833, 169, 1.0f}, {900, 165, 0.6f}, {1000, 160, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        advanceFrameClockTo(appeared + c.elapsed);
        const auto placement = text->getPlacement({200, 200}, visible);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->rect.getTopLeft(), Point(218, c.y));
        EXPECT_NEAR(placement->color.getAlphaF(), c.alpha, 0.01f);
    }
    EXPECT_FALSE(text->getPlacement({900, 200}, visible));
    // Under feature 34 it drifts left on a parabola: 4 + 8 at the end.
    g_game.setFeature(34, true);
    EXPECT_EQ(text->getPlacement({200, 200}, visible)->rect.getLeft(), 206);
    g_game.setFeature(34, false);
}

TEST_F(MapTextLayoutTest, TextsDrawTheirGlyphsInTheirColourWhereTheyArePlaced)
{
    DrawRecorder recorder;
    recorder.listBufferQuads = true;
    const auto bubble = std::make_shared<StaticText>();
    bubble->addMessage("Ann", 1, "hi");
    const auto number = std::make_shared<AnimatedText>("42", 180);
    number->onAppear();
    const Rect parent(0, 0, 800, 600);
    g_drawPool.preDraw(FOREGROUND_MAP, [&] {
        bubble->drawAbove({400, 300}, parent);
        number->drawText({200, 200}, parent);
        number->drawText({900, 200}, parent);
    });
    const auto draws = recorder.draws(FOREGROUND_MAP);
    // "Ann says:" and "hi" without the line break's glyph, then "42".
    ASSERT_EQ(draws.size(), 9u + 2u + 2u);
    const Rect bubbleRect = bubble->getDrawRect({400, 300}, parent);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_TRUE(bubbleRect.containsPoint(draws[i].dest.getTopLeft()) && bubbleRect.containsPoint(draws[i].dest.getBottomRight())) << i;
        EXPECT_EQ(draws[i].color, Color(239, 239, 0, 255));
    }
    const Rect numberRect = number->getPlacement({200, 200}, parent)->rect;
    EXPECT_EQ(draws[11].dest.getTopLeft(), numberRect.getTopLeft());
    EXPECT_EQ(draws[12].color, number->getColor());
    // Each text hands the pool its glyphs in one buffer.
    for (size_t i = 0; i < draws.size(); ++i)
        EXPECT_EQ(draws[i].buffer, i < 11 ? 1u : 2u) << i;
}

}
