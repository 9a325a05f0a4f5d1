// A login form and a list, laid out end to end from one document: labels and
// text edits in inline blocks beside a floated logo, a button row floated to
// the right, and a table with a header group and a spanning footer inside a box that
// scrolls. Every rectangle is worked out by hand from the flow and table
// rules; the pointer then hovers a button and turns the wheel over the list,
// which scrolls through the bundled scroll bar's script.
#include "LoginListDocument.h"

namespace {

class LoginListDocumentTest : public LoginListTest
{
protected:
    std::string rectOf(const std::string& id) const
    {
        const UIWidgetPtr widget = element(id);
        if (!widget)
            return "<none>";
        const Rect& r = widget->getRect();
        return fmt::format("{},{} {}x{}", r.x1, r.y1, r.getWidth(), r.getHeight());
    }
};

}

TEST_F(LoginListDocumentTest, EveryElementGetsItsRectangleAndTheListScrolls)
{
    loadDocument();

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
    for (int i = 0; i < LoginListRows; ++i) {
        const int y = 110 + 20 * i;
        expected.emplace_back(fmt::format("r{}", i), fmt::format("0,{} 300x20", y));
        expected.emplace_back(fmt::format("n{}", i), fmt::format("0,{} 100x20", y));
        expected.emplace_back(fmt::format("l{}", i), fmt::format("100,{} 100x20", y));
        expected.emplace_back(fmt::format("w{}", i), fmt::format("200,{} 100x20", y));
    }
    for (const auto& [name, rect] : expected)
        EXPECT_EQ(rectOf(name), rect) << name;

    // The footer cell spans the three columns in the grid; the second pass
    // counts it as one column, and the last table pass of the run decides.
    const UIWidgetPtr total = element("total");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->getPosition(), Point(0, 310));
    EXPECT_EQ(total->getHeight(), 20);

    // The scroll bar: right after the box, inside its right edge, out of flow.
    const UIWidgetPtr listbox = element("listbox");
    const UIWidgetPtr bar = listbox->getNextWidget();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getStyleName(), "VerticalScrollBar");
    EXPECT_FALSE(bar->isInFlow());
    EXPECT_EQ(bar->getRect(), Rect(288, 90, 12, 200));
    EXPECT_TRUE(listbox->isClipping());

    // Hovering the button turns it green; leaving turns it back.
    const UIWidgetPtr cancel = element("cancel");
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x80, 0x80, 0x80, 0xff));
    input.move(600, 70);
    poll();
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x00, 0xff, 0x00, 0xff));
    input.move(10, 10);
    poll();
    EXPECT_EQ(cancel->getBackgroundColor(), Color(0x80, 0x80, 0x80, 0xff));

    // The wheel over the list: down by the step of 48, held at the 40 the
    // content reaches below the box; up again to the top.
    const UIWidgetPtr list = element("list");
    input.move(150, 200);
    poll();
    input.wheel(false);
    poll();
    EXPECT_EQ(listbox->getVirtualOffset(), Point(0, 40));
    EXPECT_EQ(list->getPosition(), Point(0, 50));
    EXPECT_EQ(rectOf("r0"), "0,70 300x20");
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
}
