// What is drawn over the map from textures and fonts that need GL: a
// creature's marks and server icons, and a tile's countdown and text, laid out
// in a glyph sheet whose glyphs are 6 pixels wide and 10 high.
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/MapDrawInfo.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/resources/ResourceManager.h"
#include "support/DrawRecorder.h"
#include "support/FrameClock.h"
#include "support/GlyphSheet.h"
#include "support/GraphicsTest.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using testing::ElementsAre;

class OverheadDrawTest : public GraphicsTest
{
protected:
    static void SetUpTestSuite() { g_dispatcher.init(); }
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped())
            return;
        // Texts hand their glyphs over in one buffer: listed a glyph each.
        recorder.listBufferQuads = true;
        g_resources.init("test_overhead_draw");
        g_gameConfig.setLastSupportedVersion(1500);
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        for (const auto& [file, content] : glyph_sheet::fixedWidthFont(g_gameConfig.getStaticTextFontSetting()))
            dir.write("fonts/" + file, content);
        ASSERT_TRUE(g_fonts.importFont("/fonts/text"));
        g_gameConfig.loadFonts();
        const auto square = [](uint32_t width, uint32_t height) {
            return png_fixture::rgbaFile(width, height, std::string(width * height * 4, '\xff'));
        };
        dir.write("skull.png", square(11, 11));
        dir.write("icon.png", square(12, 12));
        dir.write("icons.png", square(20, 10));
        // A whole second a minute ahead: the clock's last sample may lag real
        // time on a loaded machine, and an advance to a moment already past
        // does nothing.
        start = (g_clock.millis() / 1000 + 60) * 1000;
        advanceFrameClockTo(start);
        info.rect = Rect(0, 0, 576, 448);
        info.camera = {100, 100, 7};
        info.awareArea = {8, 6, 9, 7};
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            g_game.setClientVersion(0);
            g_gameConfig.setLastSupportedVersion(740);
            advanceFrameClockTo(g_clock.millis() + 60000);
            g_dispatcher.poll();
            g_textures.clearCache();
            g_gameConfig.terminate();
            g_fonts.clearFonts();
            g_resources.terminate();
        }
        GraphicsTest::TearDown();
    }

    // The top of the highest draw of the colour, -1 when none has it.
    static int topOf(const std::vector<RecordedDraw>& draws, const Color& color)
    {
        int top = -1;
        for (const RecordedDraw& draw : draws)
            if (draw.color == color)
                top = top < 0 ? draw.dest.getTop() : std::min(top, draw.dest.getTop());
        return top;
    }
    static size_t countOf(const std::vector<RecordedDraw>& draws, const Color& color)
    {
        return static_cast<size_t>(
            std::count_if(draws.begin(), draws.end(), [&](const RecordedDraw& draw) { return draw.color == color; }));
    }

    TemporaryDirectory dir{"zrc-overhead-draw"};
    DrawRecorder recorder;
    MapDrawInfo info;
    int64_t start = 0;
};

TEST_F(OverheadDrawTest, MarksAndServerIconsSitBesideTheBar)
{
    const auto creature = std::make_shared<Monster>();
    creature->setPosition({100, 100, 7});
    creature->setSkull(1);
    creature->setSkullTexture("/skull.png");
    creature->setIcon(1);
    creature->setIconTexture("/icon.png");
    creature->setIconsTexture("/icons.png", Rect(0, 0, 10, 10), 0);
    creature->setIconsTexture("/icons.png", Rect(10, 0, 10, 10), 3);
    const auto information = [&] {
        g_drawPool.preDraw(CREATURE_INFORMATION, [] {});
        return recorder.record(MAP, [&] { creature->drawOverheadInfo(info, Point(64, 64), Creature::DrawBars); });
    };

    // Bar and fill, then skull and icon on one place: the icon over the skull.
    g_game.setClientVersion(1280);
    information();
    auto draws = recorder.draws(CREATURE_INFORMATION);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[2].dest, Rect(91, 67, 11, 11));
    EXPECT_EQ(draws[3].dest, Rect(91, 67, 12, 12));
    EXPECT_EQ(draws[2].order, 1) << "marks go over every bar";

    // From 1281 the server icons go down the side, each with its count.
    g_game.setClientVersion(1281);
    information();
    draws = recorder.draws(CREATURE_INFORMATION);
    ASSERT_GE(draws.size(), 6u);
    EXPECT_EQ(draws[4].dest, Rect(91, 67, 10, 10));
    EXPECT_EQ(draws[5].dest, Rect(91, 81, 10, 10));
}

TEST_F(OverheadDrawTest, ACreatureNameIsLaidOutInTheCreatureTextFontAboveItsBar)
{
    // The fixture's font carries the creature-text name too.
    ASSERT_EQ(g_gameConfig.getCreatureTextFontSetting(), g_gameConfig.getStaticTextFontSetting());
    const auto creature = std::make_shared<Monster>();
    creature->setPosition({100, 100, 7});
    creature->setName("Rat");
    const Color white(255, 255, 255, 255);
    const auto information = [&](const Point& dest) {
        g_drawPool.preDraw(CREATURE_INFORMATION, [] {});
        recorder.record(MAP, [&] { creature->drawOverheadInfo(info, dest, Creature::DrawNames | Creature::DrawBars); });
        return recorder.draws(CREATURE_INFORMATION);
    };

    // Three glyphs 6 wide and 10 high, centred over the bar's middle (80) and
    // 12 above the bar's top (62), which keeps its place 3 below them.
    auto draws = information(Point(64, 64));
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].dest, Rect(64, 62, 31, 4));
    std::vector<Rect> glyphs;
    for (size_t i = 2; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].color, white);
        glyphs.push_back(draws[i].dest);
    }
    EXPECT_THAT(glyphs, ElementsAre(Rect(71, 50, 6, 10), Rect(77, 50, 6, 10), Rect(83, 50, 6, 10)));

    // At the map's top edge the name is held inside and the bar goes a gap below it.
    draws = information(Point(64, 0));
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[2].dest.getTop(), 0);
    EXPECT_EQ(draws[0].dest.getTop(), 12);
}

TEST_F(OverheadDrawTest, ATileShowsItsCountdownAboveItsText)
{
    const auto tile = std::make_shared<Tile>(Position(100, 100, 7));
    const Color yellow(255, 255, 0, 255);
    const Color red(255, 0, 0, 255);
    const auto texts = [&] { return recorder.record(FOREGROUND_MAP, [&] { tile->drawTexts(Point(200, 200)); }); };

    // Alone, the countdown sits on the point: "1.5" in three glyphs 10 high
    // whose box is raised by its height and lowered by 5.
    tile->setTimer(1500, yellow);
    auto draws = texts();
    EXPECT_EQ(countOf(draws, yellow), 3u);
    EXPECT_EQ(topOf(draws, yellow), 195);

    // With a text, the countdown goes 8 up and the text 8 down.
    tile->setText("hi", red);
    draws = texts();
    EXPECT_EQ(topOf(draws, yellow), 187);
    EXPECT_EQ(topOf(draws, red), 203);

    // A finished countdown is gone and the text takes the point again.
    advanceFrameClockTo(start + 1500);
    draws = texts();
    EXPECT_EQ(countOf(draws, yellow), 0u);
    EXPECT_EQ(topOf(draws, red), 195);

    // The longest countdown shows its five minutes; a negative one is over.
    tile->setText("", red);
    tile->setTimer(300000, yellow);
    EXPECT_EQ(countOf(texts(), yellow), 5u) << "300.0";
    tile->setTimer(-500, yellow);
    EXPECT_EQ(tile->getTimer(), 0);
    EXPECT_TRUE(texts().empty());
}

}
