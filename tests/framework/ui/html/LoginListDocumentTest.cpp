// A login form and a list, laid out end to end from one document: labels and
// text edits in inline blocks beside a floated logo, a button row floated to
// the right, and a table with a header group and a spanning footer inside a box that
// scrolls. Every rectangle is worked out by hand from the flow and table
// rules; the pointer then hovers a button and turns the wheel over the list,
// which scrolls through the bundled scroll bar's script.
#include "HtmlFixture.h"

#include "framework/graphics/FontManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "support/FixedAdvanceFont.h"
#include "support/WindowInput.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int ListRows = 10;

std::string bundledScript(const std::string& relative)
{
    const std::filesystem::path path = std::filesystem::path(ZRC_TEST_DATA_DIR) / "../../game_data" / relative;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The table parts say "auto": a width or height left unset is 0 px, which
// neither queues their size pass nor lets the table write their sizes. The
// buttons float as blocks: the style sheet's "text-align: right" is a
// right-and-centre alignment, which the inline rules do not take as an end.
std::string documentText()
{
    std::string rows;
    for (int i = 0; i < ListRows; ++i)
        rows += fmt::format(R"(<tr id="r{0}"><td id="n{0}">Name {0}</td><td id="l{0}">{1}</td><td id="w{0}">Home</td></tr>)",
                            i, 10 + i);
    return R"(<style>
#page { display: block; width: 640px; height: 480px; text-align: left; }
#logo { display: block; float: left; width: 120px; height: 90px; }
#login { display: block; width: 520px; height: 90px; }
.field { display: block; width: 520px; height: 30px; }
label { display: inline-block; width: 100px; height: 20px; }
input { display: inline-block; width: 200px; height: 20px; }
#buttons { display: block; width: 520px; height: 30px; }
button { display: block; float: right; width: 80px; height: 24px; background-color: #808080; }
button:hover { background-color: #00ff00; }
#listbox { display: block; clear: left; width: 300px; height: 200px; overflow: scroll; }
table { display: table; width: auto; height: auto; }
thead { display: table-header-group; width: auto; height: auto; }
tbody { display: table-row-group; width: auto; height: auto; }
tfoot { display: table-footer-group; width: auto; height: auto; }
tr { display: table-row; width: auto; height: auto; }
th, td { display: table-cell; width: 100px; height: 20px; }
#total { width: auto; }
</style><html><div id="page"><div id="logo"></div><form id="login">)"
           R"(<div class="field" id="userRow"><label id="userLabel">Account</label><input id="user" type="text"></div>)"
           R"(<div class="field" id="passRow"><label id="passLabel">Password</label><input id="pass" type="password"></div>)"
           R"(<div id="buttons"><button id="cancel" value="Cancel"></button><button id="ok" value="Ok"></button></div>)"
           R"(</form><div id="listbox"><table id="list"><thead id="head"><tr id="headRow"><th id="h1">Name</th>)"
           R"(<th id="h2">Level</th><th id="h3">World</th></tr></thead><tbody id="body">)" +
           rows +
           R"(</tbody><tfoot id="foot"><tr id="footRow"><td id="total" colspan="3">10 characters</td></tr></tfoot>)"
           R"(</table></div></div></html>)";
}

class LoginListDocumentTest : public HtmlTest
{
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        // The scroll bar's script reads the widget's geometry and children.
        // Bound onto the class the widgets already use: registering the class
        // again would give later objects tables the script never sees.
        g_lua.bindClassMemberFunction<UIWidget>("getRect", &UIWidget::getRect);
        g_lua.bindClassMemberFunction<UIWidget>("getPaddingRect", &UIWidget::getPaddingRect);
        g_lua.bindClassMemberFunction<UIWidget>("getVirtualOffset", &UIWidget::getVirtualOffset);
        g_lua.bindClassMemberFunction<UIWidget>("setVirtualOffset", &UIWidget::setVirtualOffset);
        g_lua.bindClassMemberFunction<UIWidget>("getChildren", &UIWidget::getChildren);
        g_lua.bindClassMemberFunction<UIWidget>("isVisible", &UIWidget::isVisible);
        ASSERT_EQ(run(bundledScript("modules/html/scrollbar.lua")), 0);
        importStyles("VerticalScrollBar < UIVerticalScrollBar\n  width: 12\n");
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
        g_window.setOnInputEvent([](const InputEvent& event) { g_ui.inputEvent(event); });
        g_ui.resize({640, 480});
        screen = make("screen");
        g_ui.getRootWidget()->addChild(screen);
        screen->setRect({0, 0, 640, 480});
    }
    void TearDown() override
    {
        g_window.setOnInputEvent({});
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlTest::TearDown();
    }

    std::string rectOf(uint32_t id, const std::string& element)
    {
        const UIWidgetPtr widget = find(id, "#" + element);
        if (!widget)
            return "<none>";
        const Rect& r = widget->getRect();
        return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight());
    }

    WindowInput input;
    UIWidgetPtr screen;
};

}

TEST_F(LoginListDocumentTest, EveryElementGetsItsRectangleAndTheListScrolls)
{
    const uint32_t id = load(documentText(), screen);
    ASSERT_GT(id, 0u);
    for (int i = 0; i < 6 && !htmlLayoutQueue().htmlLayoutQueue.empty(); ++i)
        poll();
    poll();
    EXPECT_TRUE(htmlLayoutQueue().htmlLayoutQueue.empty());

    std::vector<std::pair<std::string, std::string>> expected = {
        {"page", "0,0 640x480"},
        // The logo floats left; the form beside it takes the rest of the line.
        {"logo", "0,0 120x90"},
        {"login", "120,0 520x90"},
        // Fields stack in the form; label and edit share a line.
        {"userRow", "120,0 520x30"},
        {"userLabel", "120,0 100x20"},
        {"user", "220,0 200x20"},
        {"passRow", "120,30 520x30"},
        {"passLabel", "120,30 100x20"},
        {"pass", "220,30 200x20"},
        // Right floats: the first at the edge, the second against its left
        // edge. A right anchor takes no one-pixel step, so the two share the
        // edge column.
        {"buttons", "120,60 520x30"},
        {"cancel", "560,60 80x24"},
        {"ok", "481,60 80x24"},
        // Below the float; the table inside: three columns of 100, rows of 20.
        {"listbox", "0,90 300x200"},
        {"list", "0,90 300x240"},
        {"head", "0,90 300x20"},
        {"headRow", "0,90 300x20"},
        {"h1", "0,90 100x20"},
        {"h2", "100,90 100x20"},
        {"h3", "200,90 100x20"},
        {"body", "0,110 300x200"},
        {"foot", "0,310 300x20"},
        {"footRow", "0,310 300x20"},
    };
    for (int i = 0; i < ListRows; ++i) {
        const int y = 110 + 20 * i;
        expected.emplace_back(fmt::format("r{}", i), fmt::format("0,{} 300x20", y));
        expected.emplace_back(fmt::format("n{}", i), fmt::format("0,{} 100x20", y));
        expected.emplace_back(fmt::format("l{}", i), fmt::format("100,{} 100x20", y));
        expected.emplace_back(fmt::format("w{}", i), fmt::format("200,{} 100x20", y));
    }
    for (const auto& [element, rect] : expected)
        EXPECT_EQ(rectOf(id, element), rect) << element;

    // The footer cell spans the three columns in the grid; the second pass
    // counts it as one column, and the last table pass of the run decides.
    const UIWidgetPtr total = find(id, "#total");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->getPosition(), Point(0, 310));
    EXPECT_EQ(total->getHeight(), 20);

    // The scroll bar: right after the box, inside its right edge, out of flow.
    const UIWidgetPtr listbox = find(id, "#listbox");
    const UIWidgetPtr bar = listbox->getNextWidget();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getStyleName(), "VerticalScrollBar");
    EXPECT_FALSE(bar->isInFlow());
    EXPECT_EQ(bar->getRect(), Rect(288, 90, 12, 200));
    EXPECT_TRUE(listbox->isClipping());

    // Hovering the button turns it green; leaving turns it back.
    const UIWidgetPtr cancel = find(id, "#cancel");
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x80, 0x80, 0x80, 0xff));
    input.move(600, 70);
    poll();
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x00, 0xff, 0x00, 0xff));
    input.move(10, 10);
    poll();
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x80, 0x80, 0x80, 0xff));

    // The wheel over the list: down by the step of 48, held at the 40 the
    // content reaches below the box; up again to the top.
    const UIWidgetPtr list = find(id, "#list");
    input.move(150, 200);
    poll();
    input.wheel(false);
    poll();
    EXPECT_EQ(listbox->getVirtualOffset(), Point(0, 40));
    EXPECT_EQ(list->getPosition(), Point(0, 50));
    EXPECT_EQ(rectOf(id, "r0"), "0,70 300x20");
    input.wheel(false);
    poll();
    EXPECT_EQ(listbox->getVirtualOffset(), Point(0, 40));
    input.wheel(true);
    poll();
    EXPECT_EQ(listbox->getVirtualOffset(), Point(0, 0));
    EXPECT_EQ(list->getPosition(), Point(0, 90));
    // The wheel elsewhere scrolls nothing.
    input.move(500, 300);
    poll();
    input.wheel(false);
    poll();
    EXPECT_EQ(listbox->getVirtualOffset(), Point(0, 0));
    g_html.destroy(id);
}
