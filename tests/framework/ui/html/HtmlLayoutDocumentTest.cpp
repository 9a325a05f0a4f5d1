// A whole document laid out: blocks, an inline run that wraps, floats with a
// clearing footer and an absolute badge, each rectangle worked out by hand
// from the flow rules.
#include "HtmlFixture.h"

#include "framework/ui/html/HtmlLayoutQueue.h"

namespace {

using HtmlLayoutDocumentTest = HtmlTest;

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
    for (const auto& [element, rect] : expected) {
        const UIWidgetPtr widget = find(id, "#" + std::string(element));
        ASSERT_TRUE(widget) << element;
        const Rect& r = widget->getRect();
        EXPECT_EQ(fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight()), rect) << element;
    }
    g_html.destroy(id);
}
