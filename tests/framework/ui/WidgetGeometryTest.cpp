/*
 * Checks how a widget turns what its setters are given into stored geometry, and when layouts hear
 * of a change. The tests make a bare widget or a small parent with named children, change it and
 * read the getters straight away, so an effect that waits for the end of a poll shows only after
 * poll(). Layout updates are counted by a layout that does nothing else, while events and repaints
 * come from the test support. Where a table of cases shares one widget, a row may start from what
 * the row before it left.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "support/AllocationCounter.h"

#include <climits>

namespace {

class WidgetGeometryTest : public WidgetTest
{};

// A layout that counts its updates.
class CountingLayout : public UILayout
{
public:
    using UILayout::UILayout;
    // Raised by internalUpdate(), so a test can tell an update made at once from one left for
    // poll().
    int updates = 0;

protected:
    // Moves no child, so rectangles stay as the test set them and only the count changes.
    bool internalUpdate() override
    {
        ++updates;
        return false;
    }
};

}

// A negative limit leaves its side open, and the maximum wins where the two cross: with a minimum
// width of 30 and a maximum of 20, an asked 25 ends at 20. Clamping changes the size and leaves
// the position alone.
TEST_F(WidgetGeometryTest, SizeLimitsClampEveryRectangle)
{
    struct Case
    {
        Size minSize;
        Size maxSize;
        Rect asked;
        Rect stored;
    };
    const Case cases[] = {
        {{-1, -1}, {100, -1}, {0, 0, 150, 40}, {0, 0, 100, 40}},
        {{-1, 20}, {-1, -1}, {0, 0, 30, 10}, {0, 0, 30, 20}},
        {{-5, -5}, {-1, -1}, {3, 4, 0, 0}, {3, 4, 0, 0}},
        {{10, 10}, {20, 20}, {5, 5, 1, 100}, {5, 5, 10, 20}},
        {{30, 0}, {20, -1}, {0, 0, 25, 5}, {0, 0, 20, 5}},
    };
    for (const Case& c : cases) {
        // A fresh widget for each row, with both limits in place before setRect(), so the clamp
        // under test is the one done while storing.
        const UIWidgetPtr widget = make();
        widget->setMinSize(c.minSize);
        widget->setMaxSize(c.maxSize);
        widget->setRect(c.asked);
        EXPECT_EQ(widget->getRect(), c.stored) << "min " << c.minSize << ", max " << c.maxSize << ", asked " << c.asked;
    }
}

TEST_F(WidgetGeometryTest, ANewLimitAppliesAtOnce)
{
    const UIWidgetPtr widget = make();
    widget->setRect({0, 0, 10, 10});
    // No second setRect() follows: a limit has to act on the size already stored, here raising the
    // width from 10 to 40.
    widget->setMinWidth(40);
    EXPECT_EQ(widget->getWidth(), 40);
    widget->setMaxHeight(5);
    EXPECT_EQ(widget->getHeight(), 5);
    widget->setMinHeight(8);
    EXPECT_EQ(widget->getHeight(), 5) << "the maximum wins";
    // -1 means no maximum, so 500 is stored whole; the minimum of 40 still stands below it.
    widget->setMaxWidth(-1);
    widget->setWidth(500);
    EXPECT_EQ(widget->getWidth(), 500);
}

TEST_F(WidgetGeometryTest, MarginsPaddingsAndTheChildrenRectangle)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "hidden"});
    parent->setRect({0, 0, 100, 100});
    parent->setPaddingHorizontal(10);
    parent->setPaddingTop(5);
    // Edges are inclusive: 95 rows from y 5 end at y 99, so the point (10, 99) is still inside,
    // while x 9 lies just left of the first column.
    EXPECT_EQ(parent->getPaddingRect(), Rect(10, 5, 80, 95));
    EXPECT_TRUE(parent->containsPaddingPoint({10, 99}));
    EXPECT_FALSE(parent->containsPaddingPoint({9, 50}));

    // No child counts: the padding rectangle.
    EXPECT_EQ(parent->getChildrenRect(), parent->getPaddingRect());

    child(parent, "a")->setRect({20, 20, 10, 10});
    child(parent, "a")->setMargin(2);
    child(parent, "b")->setRect({150, 30, 10, 200});
    child(parent, "hidden")->setRect({-50, -50, 10, 10});
    child(parent, "hidden")->hide();
    EXPECT_EQ(child(parent, "a")->getMarginRect(), Rect(18, 18, 14, 14));
    EXPECT_TRUE(child(parent, "a")->containsMarginPoint({18, 31}));
    // The union takes a with its margin, and b, but not the hidden child: x runs from 18 to 159
    // and y from 18 to 229, which gives 142 by 212. b reaches far outside the parent and is not
    // cut off.
    EXPECT_EQ(parent->getChildrenRect(), Rect(18, 18, 142, 212));

    // Narrower and lower than the padding rectangle: widened and raised to it.
    child(parent, "b")->setRect({22, 22, 2, 2});
    // b now lies within the margin rectangle of a, so the union alone would be 14 by 14. Only the
    // size grows, to the 80 by 95 of the padding rectangle; the top-left corner stays at (18, 18).
    EXPECT_EQ(parent->getChildrenRect(), Rect(18, 18, 80, 95));
}

TEST_F(WidgetGeometryTest, MarginSettersClearTheAutoFlagsOfTheirEdges)
{
    const UIWidgetPtr widget = make();
    widget->setAutoMarginTop(true);
    widget->setAutoMarginBottom(true);
    widget->setAutoMarginLeft(true);
    widget->setAutoMarginRight(true);
    // Each setter clears just the edges it sets. All four flags start out true so that one cleared
    // too early would show, and the right one is left for setMargin().
    widget->setMarginVertical(3);
    EXPECT_FALSE(widget->hasAutoMarginTop() || widget->hasAutoMarginBottom());
    EXPECT_TRUE(widget->hasAutoMarginLeft() && widget->hasAutoMarginRight());
    widget->setMarginLeft(1);
    EXPECT_FALSE(widget->hasAutoMarginLeft());
    EXPECT_TRUE(widget->hasAutoMarginRight());
    widget->setMargin(4);
    EXPECT_FALSE(widget->hasAutoMarginRight());
    // The widget is still empty at the origin, so a margin of 4 on each side gives a rectangle
    // from -4 that is 8 wide and high.
    EXPECT_EQ(widget->getMarginRect(), Rect(-4, -4, 8, 8));
}

TEST_F(WidgetGeometryTest, SettersStoreTheirValuesWithinRange)
{
    DrawRecorder pool;
    const UIWidgetPtr widget = make();
    widget->setOpacity(1.5f);
    EXPECT_EQ(widget->getOpacity(), 1.0f);
    widget->setOpacity(-1.0f);
    EXPECT_EQ(widget->getOpacity(), 0.0f);
    widget->rotate(90.0f);
    widget->rotate(45.0f);
    EXPECT_EQ(widget->getRotation(), 45.0f) << "rotate sets, it does not add";
    // Two opacity calls and two rotations make one repaint each; the check after the next setters
    // relies on this count.
    EXPECT_EQ(pool.repaints, 4);

    widget->setImageDrawOrder(9);
    widget->setBorderDrawOrder(3);
    widget->setClipping(true);
    EXPECT_EQ(pool.repaints, 4) << "draw orders and clipping change no picture by themselves";
    EXPECT_TRUE(widget->isClipping());

    // A background offset moves only its own edge; a size keeps the top-left.
    widget->setBackgroundSize({20, 10});
    // The rectangle spans x 0 to 19, so moving its left edge to 5 leaves 15 columns.
    widget->setBackgroundOffsetX(5);
    EXPECT_EQ(widget->getBackgroundRect(), Rect(5, 0, 15, 10));
    // Given as a point, the offset moves the whole rectangle and keeps its 15 by 10 size, unlike
    // the setter for a single edge.
    widget->setBackgroundOffset({2, 3});
    EXPECT_EQ(widget->getBackgroundRect(), Rect(2, 3, 15, 10));
    EXPECT_EQ(widget->getBackgroundOffset(), Point(2, 3));
    widget->setBackgroundWidth(7);
    EXPECT_EQ(widget->getBackgroundRect(), Rect(2, 3, 7, 10));

    // The icon offset is a point of its own, also while the icon rectangle is null.
    widget->setIconOffsetX(5);
    EXPECT_EQ(widget->getIconOffsetX(), 5);
    EXPECT_EQ(widget->getIconOffset(), Point(5, 0));
    EXPECT_EQ(widget->getIconRect(), Rect());
    // The rectangle starts at the origin: the offset of 5 set before is not folded into it.
    widget->setIconSize({8, 9});
    EXPECT_EQ(widget->getIconRect(), Rect(0, 0, 8, 9));
}

TEST_F(WidgetGeometryTest, BindingKeepsAWidgetInsideItsParentsPaddingRectangle)
{
    struct Case
    {
        Rect rect;
        Rect bound;
    };
    // The padding rectangle runs from 2 to 97 on both axes. A child from 90 to 109 moves back by
    // 12 and starts at 78; one too wide to fit ends flush with the left edge, so left wins over
    // right. The last row is given by its corners: the left edge goes from 10 to 2, so the right
    // one drops by the same 8.
    const Case cases[] = {
        {{90, 90, 20, 20}, {78, 78, 20, 20}},
        {{-5, 50, 10, 10}, {2, 50, 10, 10}},
        {{10, 10, 200, 10}, {2, 10, 200, 10}},
        {{40, 40, 10, 10}, {40, 40, 10, 10}},
        // A right edge held at the integer limit moves left without overflow.
        {{10, 10, INT_MAX, 10}, {Point(2, 10), Point(INT_MAX - 8, 19)}},
    };
    const UIWidgetPtr parent = makeParent("p", {"c"});
    parent->setRect({0, 0, 100, 100});
    parent->setPadding(2);
    for (const Case& c : cases) {
        child(parent, "c")->setRect(c.rect);
        child(parent, "c")->bindRectToParent();
        EXPECT_EQ(child(parent, "c")->getRect(), c.bound) << c.rect;
    }
}

// A change to the widget itself updates its own layout inside the setter and only leaves a request
// with the parent's layout, which poll() answers once for all of them.
TEST_F(WidgetGeometryTest, TheOwnLayoutUpdatesNowTheParentsAtTheEndOfThePoll)
{
    const UIWidgetPtr parent = makeParent("p", {"c"});
    const UIWidgetPtr c = child(parent, "c");
    const auto parentLayout = std::make_shared<CountingLayout>(nullptr);
    const auto childLayout = std::make_shared<CountingLayout>(nullptr);
    parent->setLayout(parentLayout);
    c->setLayout(childLayout);
    listen(parent, "onLayoutUpdate");
    EXPECT_EQ(parentLayout->getParentWidget(), parent);

    c->setRect({0, 0, 10, 10});
    c->setPaddingLeft(1);
    c->setBorderWidth(1);
    EXPECT_EQ(childLayout->updates, 3);
    EXPECT_EQ(parentLayout->updates, 0);
    poll();
    EXPECT_EQ(parentLayout->updates, 1) << "every request of the poll in one update";
    EXPECT_EQ(events(), Strings{"p.onLayoutUpdate()"});

    // A change of the child's place among its siblings updates the parent's layout now.
    c->setMarginTop(1);
    // The margin matters to the parent's arrangement only, so the child's own layout keeps its
    // count of 3.
    EXPECT_EQ(parentLayout->updates, 2);
    EXPECT_EQ(childLayout->updates, 3);

    // A parent inside its own flex pass is not asked.
    parent->setInFlexLayout(true);
    // The request is made directly and a poll is given the chance to run it, so an unchanged count
    // means it was dropped and not merely late.
    c->updateLayout();
    poll();
    EXPECT_EQ(parentLayout->updates, 2);
}

TEST_F(WidgetGeometryTest, DisablingUpdatesTemporarilyCollapsesThePollIntoOneUpdate)
{
    const UIWidgetPtr widget = make("w");
    const auto layout = std::make_shared<CountingLayout>(nullptr);
    widget->setLayout(layout);
    widget->disableUpdateTemporarily();
    // The second call must not nest: a single poll has to lift the block completely, or the layout
    // would still be disabled afterwards.
    widget->disableUpdateTemporarily();
    for (int i = 0; i < 5; ++i)
        widget->setPadding(i);
    EXPECT_EQ(layout->updates, 0);
    poll();
    EXPECT_EQ(layout->updates, 1);
    EXPECT_FALSE(widget->hasPropertyFlag(PropUpdatesDisabledTemporarily));
    EXPECT_FALSE(layout->isUpdateDisabled());
    // With the flag gone a setter updates at once again, without a poll.
    widget->setPadding(9);
    EXPECT_EQ(layout->updates, 2);
}

TEST_F(WidgetGeometryTest, TheLastShaderNameOfAPollWins)
{
    DrawRecorder pool;
    const ShaderProgramPtr glow = pool.addShader("glow");
    const UIWidgetPtr widget = make();

    // The lookup of a name waits for the poll, while the empty name takes the shader off
    // immediately and does not cancel the lookup already waiting. So glow, asked for first, is
    // what the widget has afterwards.
    widget->setShader("glow");
    widget->setShader("");
    EXPECT_FALSE(widget->hasShader());
    poll();
    EXPECT_TRUE(widget->hasShader()) << "the empty name cleared at once, the lookup came later";

    // A name the pool does not know removes the shader held before; glow is not kept.
    widget->setShader("unknown");
    poll();
    EXPECT_FALSE(widget->hasShader());
}

TEST_F(WidgetGeometryTest, CssSizesOfAPlainWidget)
{
    struct Case
    {
        std::string text;
        CssUnit unit;
        int32_t value;
        bool pending;
        int32_t width;
    };
    // Text is trimmed and read without regard to case, a bare number counts as pixels, and 33.5
    // rounds to 34. Pixel and em values go straight into the rectangle, em without scaling. A
    // percentage is stored but leaves the width at 10, and so do auto and fit-content, which both
    // become a pending fit-content. Text without a number gives 0 px and thus a width of 0.
    const Case cases[] = {
        {"120px", CssUnit::Px, 120, false, 120},
        {" 33.5PX ", CssUnit::Px, 34, false, 34},
        {"7", CssUnit::Px, 7, false, 7},
        {"12em", CssUnit::Em, 12, false, 12},
        {"50%", CssUnit::Percent, 50, false, 10},
        {"auto", CssUnit::FitContent, 0, true, 10},
        {"fit-content", CssUnit::FitContent, 0, true, 10},
        {"abc", CssUnit::Px, 0, false, 0},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make();
        // Starting from 10 by 10 tells a width left alone from one set to 0, and shows that the
        // height is not touched.
        widget->resize(10, 10);
        widget->setWidth(c.text);
        EXPECT_EQ(widget->getCssWidth().unit, c.unit) << c.text;
        EXPECT_EQ(widget->getCssWidth().value, c.value) << c.text;
        EXPECT_EQ(widget->getCssWidth().pending, c.pending) << c.text;
        EXPECT_EQ(widget->getWidth(), c.width) << c.text;
        EXPECT_EQ(widget->getHeight(), 10) << c.text;
    }
    const UIWidgetPtr widget = make();
    widget->setHeight("30px");
    EXPECT_EQ(widget->getSize(), Size(0, 30));
    // Placed by another layout, its pixel size follows the rectangle.
    widget->setRect({0, 0, 5, 44});
    EXPECT_EQ(widget->getCssHeight().pixels, 44);
}

TEST_F(WidgetGeometryTest, CssSizesOfAWidgetFromHtmlCountItsPaddingsAndStayInItsNode)
{
    const UIWidgetPtr widget = make();
    const HtmlNodePtr node = HtmlNode::createElement("div");
    widget->setHtmlNode(node);
    widget->setPaddingHorizontal(4);
    // With an HTML node the given width means the content, so the paddings of 4 and 4 make 100
    // into 108. The value holds the padded number and pixels the bare one; the node's style gets
    // the text trimmed and in lower case, without the paddings.
    widget->setWidth(" 100PX");
    EXPECT_EQ(widget->getWidth(), 108);
    EXPECT_EQ(widget->getCssWidth().value, 108);
    EXPECT_EQ(widget->getCssWidth().pixels, 100);
    EXPECT_EQ(node->getStyle("width"), "100px");

    // A fill display takes an auto width from its parent once it has one.
    widget->setDisplay(DisplayType::Block);
    // In block display auto is kept as it is and is not pending, unlike on the plain widget, where
    // it turns into fit-content.
    widget->setWidth("auto");
    EXPECT_EQ(widget->getCssWidth().unit, CssUnit::Auto);
    EXPECT_FALSE(widget->getCssWidth().pending);
    // No second setWidth() follows: the new position type alone has to make the widget read its
    // stored auto again.
    widget->setPositionType(PositionType::Absolute);
    EXPECT_EQ(widget->getCssWidth().unit, CssUnit::FitContent) << "absolute: auto becomes fit-content";
    EXPECT_TRUE(widget->getCssWidth().pending);
}

TEST_F(WidgetGeometryTest, CssOffsetsAndLineHeight)
{
    const UIWidgetPtr widget = make();
    // Never set, an offset is 0 px, which counts as set.
    for (const CssLength& offset : widget->getCssOffsets())
        EXPECT_EQ(offset.unit, CssUnit::Px);
    widget->setCssOffset("left", "25%");
    widget->setCssOffset("middle", "3px");
    widget->setTop(-4);
    // The array runs top, right, bottom, left, so the left offset is at index 3 and the top one at
    // index 0.
    EXPECT_EQ(widget->getCssOffsets()[3].unit, CssUnit::Percent);
    EXPECT_EQ(widget->getCssOffsets()[3].value, 25);
    EXPECT_EQ(widget->getCssOffsets()[0].unit, CssUnit::Px);
    EXPECT_EQ(widget->getCssOffsets()[0].value, -4);
    EXPECT_EQ(widget->getCssOffsets()[1].unit, CssUnit::Px);
    widget->setLineHeight(" 18PX");
    EXPECT_EQ(widget->getLineHeight().value, 18);
    EXPECT_EQ(widget->getLineHeight().pixels, 18);
    // Still pending, although the pixels are already known.
    EXPECT_TRUE(widget->getLineHeight().pending);
    widget->setPlacement("Center-Right");
    EXPECT_EQ(widget->getPlacement(), Fw::AlignRightCenter);
}

TEST_F(WidgetGeometryTest, AHiddenDisplayHidesTheWidget)
{
    const UIWidgetPtr widget = make("w");
    listen(widget, "onVisibilityChange");
    widget->setDisplay(DisplayType::None);
    widget->setDisplay(DisplayType::None);
    widget->setDisplay(DisplayType::Block);
    widget->setDisplay(DisplayType::Flex);
    // The event reports a change of visibility, not of display: the second None changes nothing
    // and Block to Flex stays visible, so four calls give two events.
    EXPECT_EQ(events(), (Strings{"w.onVisibilityChange(false)", "w.onVisibilityChange(true)"}));
}

// A flex container from HTML that moves without changing size carries its
// laid-out content along at once instead of laying it out again.
TEST_F(WidgetGeometryTest, AMovedFlexContainerCarriesItsDescendants)
{
    const UIWidgetPtr box = makeParent("box", {"item"});
    const UIWidgetPtr item = child(box, "item");
    const UIWidgetPtr inner = make("inner");
    item->addChild(inner);
    box->setRect({0, 0, 100, 50});
    item->setRect({10, 10, 20, 20});
    inner->setRect({12, 12, 5, 5});
    // Node and flex display come after the rectangles, so the move below starts from known places.
    box->setHtmlNode(HtmlNode::createElement("div"));
    box->setDisplay(DisplayType::Flex);

    // The box moves by (30, 40) at an unchanged size, and the shift reaches two levels down: item
    // goes from (10, 10) to (40, 50), inner from (12, 12) to (42, 52). No poll() runs, so
    // setRect() itself must do it.
    box->setRect({30, 40, 100, 50});
    EXPECT_EQ(item->getRect(), Rect(40, 50, 20, 20));
    EXPECT_EQ(inner->getRect(), Rect(42, 52, 5, 5));

    struct Case
    {
        std::string name;
        std::function<void()> prepare;
        Rect moveTo;
    };
    // The rows run in order on the same box. The first leaves it 90 by 50, so the later two move
    // it without resizing, and only the flag or the display can hold the content still. The third
    // clears the flag the second set.
    const Case unmoved[] = {
        {"resized as well", [] {}, {0, 0, 90, 50}},
        {"inside its own flex pass", [&] { box->setInFlexLayout(true); }, {5, 5, 90, 50}},
        {"not a flex display", [&] {
             box->setInFlexLayout(false);
             box->setDisplay(DisplayType::Block);
         },
         {1, 1, 90, 50}},
    };
    for (const Case& c : unmoved) {
        c.prepare();
        box->setRect(c.moveTo);
        EXPECT_EQ(item->getRect(), Rect(40, 50, 20, 20)) << c.name;
    }
}

TEST_F(WidgetGeometryTest, AWidgetShownOutsideItsParentIsPulledInside)
{
    const UIWidgetPtr parent = makeParent("p", {"c"});
    parent->setRect({0, 0, 50, 50});
    const UIWidgetPtr c = child(parent, "c");
    c->hide();
    c->setRect({45, 45, 10, 10});
    // The child's right and bottom edges at 54 lie past the parent's last pixel, 49, so showing it
    // moves it by 5 both ways.
    c->show();
    EXPECT_EQ(c->getRect(), Rect(40, 40, 10, 10));
}

TEST(WidgetWithoutScriptsTest, WidgetsWorkWithoutAScriptState)
{
    // The test uses no fixture and makes its widgets directly; this stops it if a script state is
    // left over, since the rest would then prove nothing.
    ASSERT_FALSE(g_lua.hasState());
    const auto parent = std::make_shared<UIWidget>();
    const auto child = std::make_shared<UIWidget>();
    child->setId("child");
    parent->addChild(child);
    child->setRect({1, 2, 3, 4});
    EXPECT_FALSE(child->onClick({1, 2}));
    EXPECT_EQ(child->getSource(), ":0");
    parent->destroy();
    EXPECT_TRUE(child->isDestroyed());
}

// A document lays out thousands of leaves: the geometry event of one, once
// its missing handlers are known, must not copy its empty child list (which
// allocates).
TEST_F(WidgetGeometryTest, TheGeometryEventOfALeafWidgetAllocatesNothing)
{
    const UIWidgetPtr widget = make();
    widget->setRect({0, 0, 10, 10});
    // The first event lets the widget learn that it has no handlers, which may allocate, so the
    // count is taken only afterwards.
    widget->onGeometryChange({0, 0, 10, 10}, {1, 1, 10, 10});
    const size_t before = allocationCount();
    // Moves and widens at once, so neither kind of change may allocate.
    widget->onGeometryChange({1, 1, 10, 10}, {2, 2, 12, 10});
    EXPECT_EQ(allocationCount() - before, 0u);
}
