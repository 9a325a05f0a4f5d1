// The overflow words, the clipping they set, and the scroll bar that scroll
// puts beside its widget: where it goes, what it is told and how many there are.
#include "HtmlLayoutFixture.h"

#include "framework/ui/layouts/UIVerticalLayout.h"
#include "support/LogCapture.h"

namespace {

// The shared scene is one parent of 300 by 200 with three children, before, list and after. A bar
// put in the wrong place among its siblings therefore shows up in the child order.
class OverflowTest : public HtmlLayoutTest
{
protected:
    void SetUp() override
    {
        HtmlLayoutTest::SetUp();
        // The bar's script class records what it is told.
        run(R"(
            UIBarProbe = {}
            function UIBarProbe.create()
                local bar = UIWidget.create()
                bar.setStep = record('setStep')
                bar.setPixelsScroll = record('setPixelsScroll')
                return bar
            end
        )");
        // The Lua class above must exist by the time a bar is made from this style. The id "bar"
        // is the name under which the recorded calls and anchors appear.
        g_ui.loadUIFromString("VerticalScrollBar < UIBarProbe\n  id: bar\n", nullptr);
        parent = make("parent");
        parent->setRect({0, 0, 300, 200});
        before = element("before", DisplayType::Block, parent);
        widget = element("list", DisplayType::InlineBlock, parent);
        after = element("after", DisplayType::Block, parent);
        // Recording starts once the scene is built, and on the list alone, so the other widgets
        // made by the tests add no such event.
        listen(widget, "setVerticalScrollBar");
    }

    // The parent's children that came from the "VerticalScrollBar" style.
    size_t bars() const
    {
        // Counts by style name among direct children, so a bar moved to another parent drops out
        // of the count.
        size_t count = 0;
        for (const UIWidgetPtr& each : parent->getChildren())
            count += each->getStyleName() == "VerticalScrollBar" ? 1 : 0;
        return count;
    }

    UIWidgetPtr parent;
    UIWidgetPtr before;
    UIWidgetPtr widget;
    UIWidgetPtr after;
};

}

TEST_F(OverflowTest, EachWordSetsTheTypeAndTheClipping)
{
    // Words match whatever their case; an empty or unknown word falls back to Visible. Of these
    // words, scroll alone adds a bar.
    const struct
    {
        const char* word;
        OverflowType type;
        bool clipping;
        size_t bars;
    } cases[] = {
        {"SCROLL", OverflowType::Scroll, true, 1},
        {"Scroll", OverflowType::Scroll, true, 1},
        {"hidden", OverflowType::Hidden, true, 0},
        {"CLIP", OverflowType::Clip, true, 0},
        {"auto", OverflowType::Auto, false, 0},
        {"visible", OverflowType::Visible, false, 0},
        {"", OverflowType::Visible, false, 0},
        {"sideways", OverflowType::Visible, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const UIWidgetPtr w = element("w", DisplayType::Block, parent);
        // Starts from the opposite flag, so the check proves that setOverflow wrote it: "hidden"
        // must turn false into true, and "auto" must turn true into false.
        w->setClipping(!c.clipping);
        w->setOverflow(c.word);
        EXPECT_EQ(w->getOverflow(), c.type);
        EXPECT_EQ(w->hasPropertyFlag(PropClipping), c.clipping);
        EXPECT_EQ(bars(), c.bars);
        w->destroy();
        // The bar is a sibling of w, so destroying w is not relied on to remove it. Emptying the
        // parent makes each later case count from zero; it also removes the fixture's three
        // children, which this test does not need.
        parent->destroyChildren();
    }
}

TEST_F(OverflowTest, HtmlWidgetsThatScrollOrClipAlwaysClip)
{
    // Hidden on an HTML widget gives false because setOverflowType stores the type without raising
    // the flag, and isClipping then follows the flag. Scroll and Clip override a cleared flag, but
    // only when the widget has an HTML node.
    const struct
    {
        OverflowType type;
        bool onHtml;
        bool clipping;
    } cases[] = {
        {OverflowType::Scroll, true, true},   {OverflowType::Clip, true, true},
        {OverflowType::Hidden, true, false},  {OverflowType::Visible, true, false},
        {OverflowType::Scroll, false, false}, {OverflowType::Clip, false, false},
    };
    for (const auto& c : cases) {
        const UIWidgetPtr w = make("w");
        if (c.onHtml)
            w->setHtmlNode(HtmlNode::createElement("div"));
        w->setClipping(false);
        w->setOverflowType(c.type);
        EXPECT_EQ(w->isClipping(), c.clipping) << static_cast<int>(c.type) << " on HTML " << c.onHtml;
    }
}

TEST_F(OverflowTest, TheBarComesRightAfterItsWidgetOutOfFlowAndIsToldItsStep)
{
    widget->setOverflow("scroll");
    // The fixture's three children plus the bar make four, with the bar at index 2, between list
    // and after.
    const UIWidgetList children = parent->getChildren();
    ASSERT_EQ(children.size(), 4u);
    const UIWidgetPtr bar = children[2];
    EXPECT_EQ(children[1], widget);
    EXPECT_EQ(bar->getId(), "bar");
    EXPECT_EQ(children[3], after);
    EXPECT_FALSE(bar->isInFlow());
    EXPECT_EQ(bar->getDisplay(), DisplayType::InlineBlock);
    EXPECT_EQ(anchorsOf(bar), "top>list.top right>list.right bottom>list.bottom");
    // The whole sequence is compared, so order counts: the widget learns of its bar before the bar
    // gets its step and pixel mode, and an extra recorded call would fail too.
    EXPECT_EQ(events(), (std::vector<std::string>{"list.setVerticalScrollBar(bar)", "bar.setStep(48)",
                                                  "bar.setPixelsScroll(true)"}));

    // Laid out, the bar hangs inside the widget's right edge.
    widget->setRect({20, 30, 100, 80});
    // The anchors fix the top, bottom and right edges but no left one, so the width has to be
    // given. The list's right edge is 20 + 100 = 120, hence x = 120 - 12 = 108, while y and height
    // are the list's 30 and 80.
    bar->setWidth(12);
    parent->getLayout()->update();
    EXPECT_EQ(bar->getRect(), Rect(108, 30, 12, 80));
}

TEST_F(OverflowTest, AWidgetKeepsOneBar)
{
    // "destroy" and "move" are not overflow words: the loop below carries them out on the bar
    // itself. The number is how many bars get made over all the steps, not how many remain.
    const struct
    {
        const char* name;
        std::vector<std::string> steps;
        int created;
    } cases[] = {
        {"scroll twice", {"scroll", "scroll"}, 1},
        {"scroll, hidden, scroll", {"scroll", "hidden", "scroll"}, 1},
        {"scroll, auto, visible, scroll", {"scroll", "auto", "visible", "scroll"}, 1},
        // A bar destroyed meanwhile is replaced.
        {"scroll, hidden, bar gone, scroll", {"scroll", "hidden", "destroy", "scroll"}, 2},
        // A bar moved elsewhere no longer counts as the widget's.
        {"scroll, hidden, bar moved, scroll", {"scroll", "hidden", "move", "scroll"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr elsewhere = make("elsewhere");
        const UIWidgetPtr w = element("w", DisplayType::Block, parent);
        int created = 0;
        for (const std::string& step : c.steps) {
            // Looked up anew at each step, as an earlier one may have replaced the bar. It is null
            // on the first step, where w is the last child; the steps that use it come after a
            // scroll, and hidden leaves the bar in place.
            const UIWidgetPtr bar = w->getNextWidget();
            if (step == "destroy") {
                bar->destroy();
            } else if (step == "move") {
                parent->removeChild(bar);
                // The local pointer still holds the bar while it is between parents.
                elsewhere->addChild(bar);
            } else {
                const size_t before = bars();
                w->setOverflow(step);
                // Counts a rise in the number of bars. With "destroy" the count goes 0, 1, 0, 1,
                // so two were created though one is left at the end.
                created += bars() > before ? 1 : 0;
            }
        }
        EXPECT_EQ(bars(), 1u);
        EXPECT_EQ(w->getNextWidget()->getStyleName(), "VerticalScrollBar");
        EXPECT_EQ(created, c.created);
        parent->destroyChildren();
        elsewhere->destroy();
    }
}

TEST_F(OverflowTest, NoParentNoStyleOrNoAnchorLayoutLeaveNoBarOrAnUnanchoredOne)
{
    // No parent: nowhere to put a bar, but the type is stored.
    const UIWidgetPtr alone = element("alone", DisplayType::Block);
    alone->setOverflow("scroll");
    EXPECT_EQ(alone->getOverflow(), OverflowType::Scroll);
    EXPECT_EQ(alone->getNextWidget(), nullptr);

    // No style: the manager's error, no bar.
    g_ui.clearStyles();
    {
        // The inner scope ends this capture before the style is loaded again and the second
        // capture begins.
        LogCapture log;
        widget->setOverflow("scroll");
        // Still before, list and after: the failed creation left nothing behind in the parent.
        EXPECT_EQ(parent->getChildCount(), 3);
        bool failed = false;
        for (const auto& line : log.lines())
            failed = failed || line.text.find("Failed to create widget from style 'VerticalScrollBar'") != std::string::npos;
        EXPECT_TRUE(failed);
    }

    // A parent placing its children in a box: the three anchors each log the error.
    g_ui.loadUIFromString("VerticalScrollBar < UIBarProbe\n  id: bar\n", nullptr);
    const UIWidgetPtr boxed = make("boxed");
    boxed->setLayout(std::make_shared<UIVerticalLayout>(boxed));
    const UIWidgetPtr inBox = element("inbox", DisplayType::Block, boxed);
    LogCapture log;
    inBox->setOverflow("scroll");
    // The widget and its bar: failing to anchor the bar does not stop it from being added.
    EXPECT_EQ(boxed->getChildCount(), 2);
    int anchorErrors = 0;
    for (const auto& line : log.lines())
        anchorErrors += line.text.find("cannot add anchors to widget 'bar'") != std::string::npos ? 1 : 0;
    // One error each for top, right and bottom, the same three edges the bar is anchored by in an
    // anchor layout.
    EXPECT_EQ(anchorErrors, 3);
}
