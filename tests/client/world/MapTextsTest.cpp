// Speech bubbles and floating texts, alone and in the map's text lists.
#include "client/core/GameConfig.h"
#include "client/game/Game.h"
#include "client/map/Map.h"
#include "client/world/AnimatedText.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "support/FrameClock.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::IsEmpty;
using testing::SizeIs;

// The map texts without a font (their lines are not wrapped), with the frame
// clock standing at a whole second.
class MapTextsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_dispatcher.init();
        g_textDispatcher.init();
    }
    void SetUp() override
    {
        g_map.init();
        g_map.setCentralPosition({100, 100, 7});
        // Frame rates of a test would ask for optimisation.
        g_app.optimize(false);
        // A whole second a minute ahead: the clock's last sample may lag real
        // time on a loaded machine, and an advance to a moment already past
        // does nothing.
        start = (g_clock.millis() / 1000 + 60) * 1000;
        advanceFrameClockTo(start);
    }
    void TearDown() override
    {
        g_map.terminate();
        g_map.setCentralPosition({});
        g_app.optimize(true);
        g_app.setDrawTexts(true);
        // Whatever is still scheduled runs now, with the texts gone: a
        // pending expiry and its bubble hold each other.
        for (int i = 0; i < 16; ++i) {
            advanceFrameClockTo(g_clock.millis() + 60000);
            poll();
        }
    }

    void at(int64_t offset) { advanceFrameClockTo(start + offset); }
    static void poll()
    {
        g_dispatcher.poll();
        g_textDispatcher.poll();
    }
    static StaticTextPtr bubble(const std::string& name, Zrc::MessageMode mode, const std::string& text)
    {
        auto bubble = std::make_shared<StaticText>();
        EXPECT_TRUE(bubble->addMessage(name, mode, text));
        return bubble;
    }
    // A map text, as a script makes one (message mode 0).
    static StaticTextPtr mark(const std::string& caption)
    {
        auto text = std::make_shared<StaticText>();
        text->setText(caption);
        return text;
    }
    static AnimatedTextPtr number(const std::string& text, int color = 180)
    {
        return std::make_shared<AnimatedText>(text, color);
    }

    LogCapture log;
    int64_t start = 0;
};

TEST_F(MapTextsTest, ALineLivesLongerTheLongerItIsAndTwiceAsLongYelled)
{
    struct Case
    {
        Zrc::MessageMode mode;
        size_t length;
        bool optimising;
        int64_t lifetime;
    };
    const Case cases[] = {
        {1, 10, false, 3000},   // the minimum
        {1, 60, false, 3600},   // 60 ms a character
        {3, 60, false, 7200},   // yelled
        {43, 10, false, 6000},  // yelled too
        {3, 60, true, 3600},    // halved while optimising
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", " << c.length << " characters");
        at(0);
        g_app.optimize(c.optimising);
        const StaticTextPtr text = bubble("Ann", c.mode, std::string(c.length, 'a'));
        g_app.optimize(false);
        at(c.lifetime - 1);
        poll();
        EXPECT_EQ(text->getMessageCount(), 1u);
        at(c.lifetime);
        poll();
        EXPECT_EQ(text->getMessageCount(), 0u);
        start += 10000;
    }
}

TEST_F(MapTextsTest, ABubbleTakesOneSpeakerInOneModeAndKeepsElevenLines)
{
    const StaticTextPtr text = bubble("Ann", 1, "line 1");
    EXPECT_FALSE(text->addMessage("Bob", 1, "other speaker"));
    EXPECT_FALSE(text->addMessage("Ann", 2, "other mode"));
    EXPECT_EQ(text->getMessageCount(), 1u);
    for (int i = 2; i <= 12; ++i)
        EXPECT_TRUE(text->addMessage("Ann", 1, "line " + std::to_string(i)));
    EXPECT_EQ(text->getMessageCount(), StaticText::MaxMessages);
    EXPECT_EQ(text->getFirstMessage(), "line 2");
    EXPECT_EQ(text->getText(), "Ann says:\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline "
                               "10\nline 11\nline 12");
    // The expiry of the dropped line was given up with it; line 2's comes.
    at(2999);
    poll();
    EXPECT_EQ(text->getMessageCount(), 11u);
    at(3000);
    poll();
    EXPECT_EQ(text->getFirstMessage(), "line 3");
}

TEST_F(MapTextsTest, TheModeGivesTheHeaderAndTheColour)
{
    const Color speech(239, 239, 0, 255);
    const Color monster(254, 101, 0, 255);
    const Color npc(95, 247, 247, 255);
    struct Case
    {
        Zrc::MessageMode mode;
        std::string text;
        Color color;
    };
    const Case cases[] = {
        {1, "Ann says:\nhi", speech},  {2, "Ann whispers:\nhi", speech}, {3, "Ann yells:\nhi", speech},
        {9, "hi", monster},            {34, "hi", monster},             {35, "hi", monster},
        {43, "hi", monster},           {44, "hi", monster},             {10, "Ann says:\nhi", npc},
        {51, "Ann says:\nhi", npc},    {7, "hi", Color::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const StaticTextPtr text = bubble("Ann", c.mode, "hi");
        EXPECT_EQ(text->getText(), c.text);
        EXPECT_EQ(text->getColor(), c.color);
    }
    EXPECT_EQ(log.count(Fw::LogWarning, "Unknown speak type: 7"), 1);
}

TEST_F(MapTextsTest, BubblesExpireLineByLineAndLeaveTheMapThroughTheTextDispatcher)
{
    const StaticTextPtr text = bubble("Ann", 1, "first");
    at(1000);
    text->addMessage("Ann", 1, "second");
    g_map.addStaticText(text, {100, 100, 7});
    EXPECT_THAT(g_map.listStaticTexts(), IsEmpty());
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listStaticTexts(), SizeIs(1));

    at(3000);
    poll();
    EXPECT_EQ(text->getText(), "Ann says:\nsecond");
    at(4000);
    g_dispatcher.poll();
    // The removal waits for the text dispatcher.
    EXPECT_THAT(g_map.listStaticTexts(), SizeIs(1));
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listStaticTexts(), IsEmpty());
}

// A cleaned square and the squares the map no longer covers lose their map
// texts (message mode 0) at once: the trim waits for no drawing, which may
// never come while no map is shown.
TEST_F(MapTextsTest, CleaningTrimsTheMapTextsAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> clean;
        std::vector<std::string> kept;
    };
    const Position here(100, 100, 7);
    const Case cases[] = {
        {"the square cleaned", [&] { g_map.cleanTile(here); }, {"says", "next", "far"}},
        {"the centre moved", [] { g_map.setCentralPosition({108, 100, 7}); }, {"says", "here", "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.setCentralPosition({100, 100, 7});
        // The bubble first: a caption without lines would take its line.
        g_map.addStaticText(bubble("Ann", 1, "says"), here);
        g_map.addStaticText(mark("here"), here);
        g_map.addStaticText(mark("next"), {101, 100, 7});
        g_map.addStaticText(mark("far"), {95, 100, 7});
        g_textDispatcher.poll();
        ASSERT_THAT(g_map.listStaticTexts(), SizeIs(4));

        c.clean();
        std::vector<std::string> kept;
        for (const StaticTextPtr& text : g_map.listStaticTexts())
            kept.push_back(text->getMessageMode() == 0 ? text->getText() : "says");
        EXPECT_EQ(kept, c.kept);
        g_map.cleanTexts();
    }
}

// A clean drops the adds still queued for the texts it clears: speech of one
// session does not land in the next, and a map text queued for a square does
// not come back after the square was cleaned.
TEST_F(MapTextsTest, ACleanDropsTheAddsQueuedForTheTextsItClears)
{
    struct Case
    {
        const char* name;
        std::function<void()> clean;
        std::vector<std::string> landed;
    };
    const Position here(100, 100, 7);
    const Case cases[] = {
        {"the lists cleaned", [] { g_map.cleanTexts(); }, {}},
        {"the map cleaned", [] { g_map.clean(); }, {}},
        {"the square cleaned", [&] { g_map.cleanTile(here); }, {"says", "next", "far", "5"}},
        {"the centre moved", [] { g_map.setCentralPosition({108, 100, 7}); }, {"says", "here", "next", "5"}},
        {"nothing cleaned", [] {}, {"says", "here", "next", "far", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.setCentralPosition({100, 100, 7});
        g_map.addStaticText(bubble("Ann", 1, "says"), here);
        g_map.addStaticText(mark("here"), here);
        g_map.addStaticText(mark("next"), {101, 100, 7});
        g_map.addStaticText(mark("far"), {95, 100, 7});
        g_map.addAnimatedText(number("5"), here);

        c.clean();
        g_textDispatcher.poll();
        std::vector<std::string> landed;
        for (const StaticTextPtr& text : g_map.listStaticTexts())
            landed.push_back(text->getMessageMode() == 0 ? text->getText() : "says");
        for (const AnimatedTextPtr& text : g_map.listAnimatedTexts())
            landed.push_back(text->getText());
        EXPECT_EQ(landed, c.landed);
        g_map.cleanTexts();
    }
}

TEST_F(MapTextsTest, ABubbleAtTheSameSquareBySameSpeakerTakesTheNewLine)
{
    const Position here(100, 100, 7);
    const StaticTextPtr first = bubble("Ann", 1, "one");
    g_map.addStaticText(first, here);
    g_map.addStaticText(bubble("Ann", 1, "two"), here);
    g_map.addStaticText(bubble("Ann", 2, "whispered"), here);
    g_map.addStaticText(bubble("Ann", 1, "elsewhere"), {101, 100, 7});
    g_textDispatcher.poll();
    const auto texts = g_map.listStaticTexts();
    ASSERT_THAT(texts, SizeIs(3));
    EXPECT_EQ(texts[0], first);
    EXPECT_EQ(first->getText(), "Ann says:\none\ntwo");
    EXPECT_EQ(texts[1]->getMessageMode(), 2);
    EXPECT_EQ(texts[2]->getPosition(), Position(101, 100, 7));

    // Nothing is added while texts are not drawn; cleaning empties the lists.
    g_app.setDrawTexts(false);
    g_map.addStaticText(bubble("Bob", 1, "unseen"), {102, 100, 7});
    g_map.addAnimatedText(number("5"), here);
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listStaticTexts(), SizeIs(3));
    EXPECT_THAT(g_map.listAnimatedTexts(), IsEmpty());
    g_map.cleanTexts();
    EXPECT_THAT(g_map.listStaticTexts(), IsEmpty());
}

TEST_F(MapTextsTest, NumbersOfOneColourMergeWhileYoung)
{
    struct Case
    {
        const char* name;
        std::string first;
        std::string second;
        int secondColor;
        int64_t after;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"young", "10", "15", 180, 300, {"25"}},
        {"too old", "10", "15", 180, 500, {"10", "15"}},
        {"other colour", "10", "15", 181, 100, {"10", "15"}},
        {"not a number", "10", "miss", 180, 100, {"10", "miss"}},
        {"empty reads as 0", "", "7", 180, 100, {"7"}},
        {"negative", "-3", "5", 180, 100, {"2"}},
        {"no overflow", "2147483647", "1", 180, 100, {"2147483648"}},
    };
    const Position here(100, 100, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(0);
        g_map.addAnimatedText(number(c.first), here);
        g_textDispatcher.poll();
        at(c.after);
        g_map.addAnimatedText(number(c.second, c.secondColor), here);
        g_textDispatcher.poll();
        std::vector<std::string> texts;
        for (const AnimatedTextPtr& text : g_map.listAnimatedTexts())
            texts.push_back(text->getText());
        EXPECT_EQ(texts, c.texts);
        g_map.cleanTexts();
        start += 10000;
    }
}

TEST_F(MapTextsTest, StackedNumbersMoveDownAndLeaveAfterTheirDuration)
{
    const Position here(100, 100, 7);
    const AnimatedTextPtr first = number("miss");
    const AnimatedTextPtr second = number("miss");
    const AnimatedTextPtr third = number("miss");
    g_map.addAnimatedText(first, here);
    g_textDispatcher.poll();
    at(100);
    g_map.addAnimatedText(second, here);
    g_textDispatcher.poll();
    // 12 - 48 x 100 / 1000 = 7.2
    EXPECT_EQ(second->getOffset(), Point(0, 7));
    at(150);
    g_map.addAnimatedText(third, here);
    g_textDispatcher.poll();
    // Under the youngest: 7 + 9 (12 - 2.4), capped at 12.
    EXPECT_EQ(third->getOffset(), Point(0, 12));

    at(999);
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listAnimatedTexts(), SizeIs(3));
    at(1000);
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listAnimatedTexts(), SizeIs(2));
    EXPECT_FALSE(g_map.eraseAnimatedText(first));
    at(1150);
    g_textDispatcher.poll();
    EXPECT_THAT(g_map.listAnimatedTexts(), IsEmpty());
}


}
