// A whole document laid out: blocks, an inline run that wraps, floats with a
// clearing footer and an absolute badge, each rectangle worked out by hand
// from the flow rules.
#include "HtmlFixture.h"

#include "framework/ui/html/HtmlLayoutQueue.h"

#include <span>

namespace {

class HtmlLayoutDocumentTest : public HtmlTest
{
protected:
    // The document's elements by id, each with its rectangle as "x,y wxh".
    void expectRects(uint32_t id, std::span<const std::pair<const char*, const char*>> expected)
    {
        for (const auto& [element, rect] : expected) {
            const UIWidgetPtr widget = find(id, "#" + std::string(element));
            ASSERT_TRUE(widget) << element;
            const Rect& r = widget->getRect();
            EXPECT_EQ(fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight()), rect) << element;
        }
    }
};

}

TEST_F(HtmlLayoutDocumentTest, EveryElementGetsTheRectangleOfTheFlowRules)
{
    const UIWidgetPtr screen = make("screen");
    screen->setRect({0, 0, 640, 480});
    const uint32_t id = load(R"(<style>
#page { display: block; position: relative; width: 640px; height: 480px; }
#header { display: block; width: 640px; height: 40px; }
#nav { display: block; width: 640px; height: 60px; text-align: left; }
#a { display: inline-block; width: 100px; height: 20px; }
#b { display: inline-block; width: 200px; height: 30px; }
#c { display: inline-block; width: 400px; height: 20px; }
#main { display: block; width: 640px; height: 200px; }
#left { display: block; float: left; width: 150px; height: 100px; }
#right { display: block; float: right; width: 100px; height: 60px; }
#content { display: block; width: 200px; height: 50px; }
#footer { display: block; clear: both; width: 640px; height: 30px; }
#badge { display: block; position: absolute; width: 24px; height: 12px; }
</style><html><div id="page"><div id="header"></div><div id="nav"><span id="a"></span><span id="b"></span><span id="c"></span></div><div id="main"><div id="left"></div><div id="right"></div><div id="content"></div><div id="footer"></div></div><div id="badge"></div></div></html>)",
                             screen);
    ASSERT_GT(id, 0u);
    poll();
    poll();
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutQueue.empty());

    const std::pair<const char*, const char*> expected[] = {
        {"page", "0,0 640x480"},
        {"header", "0,0 640x40"},
        // Block after block.
        {"nav", "0,40 640x60"},
        // An inline run from the left edge; the third does not fit and goes below the second.
        {"a", "0,40 100x20"},
        {"b", "100,40 200x30"},
        {"c", "0,70 400x20"},
        {"main", "0,100 640x200"},
        // Floats at the top of their parent, a block between them, the footer below the lower float.
        {"left", "0,100 150x100"},
        {"right", "540,100 100x60"},
        {"content", "150,100 490x50"},
        {"footer", "0,200 640x30"},
        // Offsets never set are 0 px on all four sides of the containing block.
        {"badge", "0,0 640x480"},
    };
    expectRects(id, expected);
    g_html.destroy(id);
}

// Sizes from the content, percentages of the parent, a wrapping flex toolbar,
// a flex row with a growing item and a flex column.
TEST_F(HtmlLayoutDocumentTest, SizesFollowContentPercentagesAndFlexRules)
{
    const UIWidgetPtr screen = make("screen");
    screen->setRect({0, 0, 640, 480});
    const uint32_t id = load(R"(<style>
#page { display: block; position: relative; width: 640px; height: 480px; text-align: left; }
#toolbar { display: flex; flex-wrap: wrap; column-gap: 10px; row-gap: 4px; width: 300px; height: auto; align-content: flex-start; }
.tool { display: block; width: 100px; height: 20px; }
#body { display: flex; width: 640px; height: 200px; }
#side { display: flex; flex-direction: column; width: 25%; height: 200px; row-gap: 5px; }
.entry { display: block; width: auto; height: 30px; }
#main { display: block; flex-grow: 1; width: auto; height: 100px; }
#half { display: block; width: 50%; height: 40px; }
#badge { display: inline-block; width: fit-content; height: fit-content; text-align: left; }
.dot { display: inline-block; width: 12px; height: 8px; }
</style><html><div id="page"><div id="toolbar"><div class="tool" id="t1"></div><div class="tool" id="t2"></div><div class="tool" id="t3"></div></div><div id="body"><div id="side"><div class="entry" id="e1"></div><div class="entry" id="e2"></div></div><div id="main"></div></div><div id="half"></div><div id="badge"><span class="dot" id="d1"></span><span class="dot" id="d2"></span></div></div></html>)",
                             screen);
    ASSERT_GT(id, 0u);
    for (int i = 0; i < 4; ++i)
        poll();
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutQueue.empty());

    const std::pair<const char*, const char*> expected[] = {
        {"page", "0,0 640x480"},
        // 100 + 10 + 100 fit in 300, the third tool wraps below the row gap; the height follows the lines.
        {"toolbar", "0,0 300x44"},
        {"t1", "0,0 100x20"},
        {"t2", "110,0 100x20"},
        {"t3", "0,24 100x20"},
        {"body", "0,44 640x200"},
        // 25% of 640; the entries stretch across the column, 5 apart.
        {"side", "0,44 160x200"},
        {"e1", "0,44 160x30"},
        {"e2", "0,79 160x30"},
        // The growing item takes the rest of the row.
        {"main", "160,44 480x100"},
        {"half", "0,244 320x40"},
        // Two dots side by side: the box fits them.
        {"badge", "0,284 24x8"},
        {"d1", "0,284 12x8"},
        {"d2", "12,284 12x8"},
    };
    expectRects(id, expected);
    g_html.destroy(id);
}

// Two blocks sharing an id: the second is anchored below "box", which finds
// itself. The layout leaves that anchor out and settles instead of moving the
// block down by its height in every pass of the poll.
TEST_F(HtmlLayoutDocumentTest, BlocksSharingAnIdSettleWithinThePoll)
{
    const UIWidgetPtr screen = make("screen");
    screen->setRect({0, 0, 640, 480});
    const uint32_t id = load(R"(<style>div { display: block; width: 100px; height: 5px; }</style>)"
                             R"(<html><div id="box"></div><div id="box"></div></html>)",
                             screen);
    ASSERT_GT(id, 0u);
    EXPECT_LT(layoutPassesInOnePoll(screen), LayoutPassGuard);
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutQueue.empty());
    EXPECT_GE(log.count(Fw::LogError, "'box' of parent widget 'screen' is recursively anchored to itself"), 1);
    ASSERT_EQ(screen->getChildCount(), 2u);
    const Rect first = screen->getChildren()[0]->getRect();
    const Rect second = screen->getChildren()[1]->getRect();
    EXPECT_EQ(first, Rect(0, 0, 100, 5));
    EXPECT_EQ(layoutPassesInOnePoll(screen), 0) << "settled: nothing placed again";
    EXPECT_EQ(screen->getChildren()[1]->getRect(), second);
}
