/*
 * Checks where the anchor layout puts widgets that come from HTML, whose margins, offsets and
 * inline runs follow CSS-like rules. Most tests are tables: for each case a fresh parent with
 * children is built, given rectangles, changed by the case, anchored, compared with the expected
 * position and destroyed, so no case sees another's widgets. Anchors name their target by id, and
 * the order in which children are added is their order on a line. Rectangles include their last
 * row and column, which is why the expected sums use 29 for a height of 20 from y = 10, and 9 for
 * half of 20 or for 10 less one.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"
#include "framework/ui/layouts/UIAnchorLayout.h"

#include <limits>

namespace {

// Widgets built from HTML: each carries an element node, which is what the
// anchor layout's CSS rules look for.
class AnchorHtmlRulesTest : public WidgetTest
{
protected:
    // Without a parent the widget stays loose, so a test can set more on it before adding it
    // itself.
    UIWidgetPtr html(const std::string& id, DisplayType display, const UIWidgetPtr& parent = nullptr)
    {
        const UIWidgetPtr widget = make(id);
        widget->setHtmlNode(HtmlNode::createElement("div"));
        widget->setDisplay(display);
        if (parent)
            parent->addChild(widget);
        return widget;
    }
};

}

TEST_F(AnchorHtmlRulesTest, TopMarginsBelowASibling)
{
    // The sibling "s" ends at y = 29; the widget's top is anchored to its bottom.
    struct Case
    {
        const char* name;
        std::function<void(UIWidget& widget, UIWidget& sibling)> setUp;
        // Written as the sibling's last row, the margins that count, and 1 for the step to the
        // next free row.
        int32_t top;
    };
    // The first case gives 29 + 10 + 1 = 40: of the margins 10 and 6 only the larger is used, not
    // their sum.
    const Case cases[] = {
        {"positive margins collapse to the larger",
         [](UIWidget& w, UIWidget& s) {
             w.setMarginTop(10);
             s.setMarginBottom(6);
         },
         29 + 10 + 1},
        {"the sibling's larger margin wins",
         [](UIWidget& w, UIWidget& s) {
             w.setMarginTop(4);
             s.setMarginBottom(6);
         },
         29 + 6 + 1},
        {"a zero margin adds", [](UIWidget& w, UIWidget&) { w.setMarginTop(10); }, 29 + 10 + 1},
        {"a negative margin adds",
         [](UIWidget& w, UIWidget& s) {
             // Only margins that are both positive collapse; here they are added, -3 + 6 = 3, and
             // the top is 33.
             w.setMarginTop(-3);
             s.setMarginBottom(6);
         },
         29 + 3 + 1},
        {"after a sibling that is not a block: the own margin",
         [](UIWidget& w, UIWidget& s) {
             // The sibling's 6 is larger but does not count, since margins collapse between blocks
             // only.
             w.setMarginTop(4);
             s.setMarginBottom(6);
             s.setDisplay(DisplayType::InlineBlock);
         },
         29 + 4 + 1},
        {"a floating widget takes the sibling's top margin off",
         [](UIWidget& w, UIWidget& s) {
             // 10 - 3 = 7, so the widget's top is 37.
             w.setMarginTop(10);
             s.setMarginTop(3);
             w.setFloat(FloatMode::Left);
         },
         29 + 7 + 1},
        {"a relative sibling's top offset is taken off",
         [](UIWidget& w, UIWidget& s) {
             // The sibling's offset of 4 does not push the widget along: 29 + 10 - 4 + 1 = 36.
             w.setMarginTop(10);
             s.setPositionType(PositionType::Relative);
             s.setTop(4);
         },
         29 + 10 - 4 + 1},
        {"a relative widget adds its own top offset less the sibling's padding",
         [](UIWidget& w, UIWidget& s) {
             // 10 less the sibling's padding of 2, plus the widget's own offset of 5, is 13; the
             // top is 43.
             w.setMarginTop(10);
             s.setPaddingTop(2);
             w.setPositionType(PositionType::Relative);
             w.setTop(5);
         },
         29 + 10 - 2 + 5 + 1},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 200, 200});
        const UIWidgetPtr sibling = html("s", DisplayType::Block, parent);
        const UIWidgetPtr widget = html("w", DisplayType::Block, parent);
        // Starts at y = 10 and is 20 high, so its last row is 29.
        sibling->setRect({0, 10, 100, 20});
        widget->setRect({0, 0, 100, 10});
        // The case comes before the anchor, so the position read afterwards is worked out with all
        // of its settings in place.
        c.setUp(*widget, *sibling);
        widget->addAnchor(Fw::AnchorTop, "s", Fw::AnchorBottom);
        EXPECT_EQ(widget->getY(), c.top) << c.name;
        parent->destroy();
    }
}

TEST_F(AnchorHtmlRulesTest, BottomLeftAndRightMargins)
{
    // The sibling "s" is (50, 50)-(99, 99); the widget is 10 x 10.
    struct Case
    {
        const char* name;
        // The edge pair is used only when the case's function has not added an anchor of its own.
        Fw::AnchorEdge edge;
        Fw::AnchorEdge targetEdge;
        std::function<void(UIWidget& widget, UIWidget& sibling)> setUp;
        Rect rect;
    };
    const Case cases[] = {
        {"bottom on the sibling's top, margins collapsed",
         Fw::AnchorBottom,
         Fw::AnchorTop,
         [](UIWidget& w, UIWidget& s) {
             // The larger margin, 8, puts the widget's last row at 50 - 8 = 42; with 10 rows the
             // first is 33. Unlike a top below a bottom, there is no extra step of one.
             w.setMarginBottom(3);
             s.setMarginTop(8);
         },
         {0, 50 - 8 - 9, 10, 10}},
        {"bottom of an inline widget next to a sibling: no margin",
         Fw::AnchorBottom,
         Fw::AnchorTop,
         [](UIWidget& w, UIWidget& s) {
             // Both margins are ignored: the last row is the sibling's first, 50, and the first
             // row is 41.
             w.setDisplay(DisplayType::Inline);
             w.setMarginBottom(3);
             s.setMarginTop(8);
         },
         {0, 50 - 9, 10, 10}},
        {"bottom on the parent's bottom keeps the margin, no step",
         Fw::AnchorBottom,
         Fw::AnchorBottom,
         [](UIWidget& w, UIWidget&) {
             // Anchored to the parent here, so the loop does not add the anchor to the sibling.
             // The parent's last row is 199, the widget's 196, its first 187.
             w.setMarginBottom(3);
             w.addAnchor(Fw::AnchorBottom, "parent", Fw::AnchorBottom);
         },
         {0, 199 - 3 - 9, 10, 10}},
        {"left right of the sibling: one column on",
         Fw::AnchorLeft,
         Fw::AnchorRight,
         [](UIWidget& w, UIWidget&) { w.setMarginLeft(2); },
         {99 + 2 + 1, 0, 10, 10}},
        {"left right of an inline sibling adds its right margin",
         Fw::AnchorLeft,
         Fw::AnchorRight,
         [](UIWidget& w, UIWidget& s) {
             // With an inline sibling the margins add up and do not collapse: 99 + 2 + 5 + 1 =
             // 107. The block sibling of the case before gave 102, from the widget's margin alone.
             w.setMarginLeft(2);
             s.setDisplay(DisplayType::Inline);
             s.setMarginRight(5);
         },
         {99 + 2 + 5 + 1, 0, 10, 10}},
        {"left on the sibling's left: no step",
         Fw::AnchorLeft,
         Fw::AnchorLeft,
         [](UIWidget& w, UIWidget&) { w.setMarginLeft(2); },
         {52, 0, 10, 10}},
        {"right on the sibling's left",
         Fw::AnchorRight,
         Fw::AnchorLeft,
         [](UIWidget& w, UIWidget&) { w.setMarginRight(2); },
         {50 - 2 - 9, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 200, 200});
        const UIWidgetPtr sibling = html("s", DisplayType::Block, parent);
        const UIWidgetPtr widget = html("w", DisplayType::Block, parent);
        sibling->setRect({50, 50, 50, 50});
        // The widget starts at the origin and only one edge is anchored, so the other coordinate
        // and the size in the expected rectangle must stay as they are here.
        widget->setRect({0, 0, 10, 10});
        c.setUp(*widget, *sibling);
        if (widget->getAnchors().empty())
            widget->addAnchor(c.edge, "s", c.targetEdge);
        EXPECT_EQ(widget->getRect(), c.rect) << c.name;
        parent->destroy();
    }
}

TEST_F(AnchorHtmlRulesTest, AutoMarginsCentreABlock)
{
    struct Case
    {
        const char* name;
        std::function<void(UIWidget& widget, UIWidget& parent)> setUp;
        Fw::AnchorEdge edge;
        int32_t x;
    };
    // Needed on both sides for centring: the free width is 300 - 100 = 200, and half of it puts
    // the widget at x = 100.
    const auto bothAuto = [](UIWidget& w) {
        w.setAutoMarginLeft(true);
        w.setAutoMarginRight(true);
    };
    const Case cases[] = {
        {"both auto", [&](UIWidget& w, UIWidget&) { bothAuto(w); }, Fw::AnchorLeft, 100},
        {"both auto, by the right edge", [&](UIWidget& w, UIWidget&) { bothAuto(w); }, Fw::AnchorRight, 100},
        {"both auto, by the centre", [&](UIWidget& w, UIWidget&) { bothAuto(w); }, Fw::AnchorHorizontalCenter, 100},
        {"left auto: pushed right, before the right margin",
         [](UIWidget& w, UIWidget&) {
             // The left margin takes all the width that is left: 300 - 100 - 10 = 190.
             w.setMarginRight(10);
             w.setAutoMarginLeft(true);
         },
         Fw::AnchorLeft, 190},
        {"right auto: the left margin only",
         [](UIWidget& w, UIWidget&) {
             // The right margin takes up the rest, so the widget stays at its left margin of 7.
             w.setMarginLeft(7);
             w.setAutoMarginRight(true);
         },
         Fw::AnchorLeft, 7},
        {"relative, shifted by its left offset",
         [&](UIWidget& w, UIWidget&) {
             // Centred first, then shifted: 100 + 9 = 109.
             bothAuto(w);
             w.setPositionType(PositionType::Relative);
             w.setLeft(9);
         },
         Fw::AnchorLeft, 109},
        {"relative, shifted back by its right offset",
         [&](UIWidget& w, UIWidget&) {
             // Centred at 100, then moved back from there: 100 - 9 = 91.
             bothAuto(w);
             w.setPositionType(PositionType::Relative);
             // Never set, the left offset is 0 px and would win.
             w.setCssOffset("left", "auto");
             w.setRight(9);
         },
         Fw::AnchorLeft, 91},
        {"an inline block is not centred",
         [&](UIWidget& w, UIWidget&) {
             // Where centring does not apply, both automatic margins count as 0 and the left
             // anchor alone gives x = 0.
             bothAuto(w);
             w.setDisplay(DisplayType::InlineBlock);
         },
         Fw::AnchorLeft, 0},
        {"nor a floating block",
         [&](UIWidget& w, UIWidget&) {
             bothAuto(w);
             w.setFloat(FloatMode::Right);
         },
         Fw::AnchorLeft, 0},
        {"nor a block in a flex parent",
         [&](UIWidget& w, UIWidget& p) {
             bothAuto(w);
             // The only case that changes the parent and not the widget.
             p.setDisplay(DisplayType::Flex);
         },
         Fw::AnchorLeft, 0},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 300, 100});
        const UIWidgetPtr widget = html("w", DisplayType::Block, parent);
        // x = 50 is the result of no case, so a widget that was not moved cannot pass.
        widget->setRect({50, 0, 100, 10});
        c.setUp(*widget, *parent);
        // The same edge on both sides, so without margins the widget would sit at that edge of the
        // parent or in its middle.
        widget->addAnchor(c.edge, "parent", c.edge);
        EXPECT_EQ(widget->getX(), c.x) << c.name;
        // Automatic margins take up free space and must not stretch the widget.
        EXPECT_EQ(widget->getWidth(), 100) << c.name;
        parent->destroy();
    }
}

TEST_F(AnchorHtmlRulesTest, AnInlineLineTakesTheLargestTopMarginOfItsInlineBlocks)
{
    // Under a block that ends at y = 19: the widget "w" (10 high, top margin 4)
    // starts a line followed by "a" (top margin 9), an inline "b" (top margin
    // 20, not counted) and "c" (top margin 15).
    struct Case
    {
        const char* name;
        std::function<void(UIWidget& w, UIWidget& a, UIWidget& c)> setUp;
        // Written as the block's last row, 19, the margin of the line, anything a case adds, and 1
        // for the next row.
        int32_t top;
    };
    // w, a and b are 30 wide each, 90 in all. In a parent of 200 a width of 100 for c still fits,
    // at 190, and its margin of 15 wins; at 200 it goes to the next line and a's 9 is the largest.
    const Case cases[] = {
        {"c does not fit on the line", [](UIWidget&, UIWidget&, UIWidget& c) { c.setWidth(200); }, 19 + 9 + 1},
        {"c fits", [](UIWidget&, UIWidget&, UIWidget& c) { c.setWidth(100); }, 19 + 15 + 1},
        {"an inline widget starting the line has no margin of its own",
         [](UIWidget& w, UIWidget& a, UIWidget& c) {
             // w's margin of 4 would beat a's 2, but an inline widget's margin does not count, so
             // the top is 19 + 2 + 1 = 22.
             c.setWidth(200);
             w.setDisplay(DisplayType::Inline);
             a.setMarginTop(2);
         },
         19 + 2 + 1},
        {"its own line height over the block's",
         [](UIWidget& w, UIWidget&, UIWidget& c) {
             // The -1 is the line height of the block, which no case sets. Taken off 18 as it is,
             // it adds 19 rows: 19 + 9 + 19 + 1 = 48.
             c.setWidth(200);
             w.setLineHeight("18px");
         },
         19 + 9 + (18 - -1) + 1},
        {"centred on a taller follower",
         [](UIWidget&, UIWidget& a, UIWidget& c) {
             // a is 40 high and centred on w, which is 10 high, so w moves down by half the
             // difference, 15, to 44. The top of a then comes out at 29, just under the margin.
             c.setWidth(200);
             a.setHeight(40);
             a.addAnchor(Fw::AnchorVerticalCenter, "w", Fw::AnchorVerticalCenter);
         },
         19 + 9 + (40 - 10) / 2 + 1},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 200, 100});
        // The order of creation matters: block comes directly before w, and a, b and c follow w on
        // its line.
        const UIWidgetPtr block = html("block", DisplayType::Block, parent);
        const UIWidgetPtr w = html("w", DisplayType::InlineBlock, parent);
        const UIWidgetPtr a = html("a", DisplayType::InlineBlock, parent);
        const UIWidgetPtr b = html("b", DisplayType::Inline, parent);
        // Named last because c is the case of the loop; its id is still "c".
        const UIWidgetPtr last = html("c", DisplayType::InlineBlock, parent);
        block->setRect({0, 0, 200, 20});
        for (const UIWidgetPtr& inlineWidget : {w, a, b, last})
            inlineWidget->setRect({0, 50, 30, 10});
        w->setMarginTop(4);
        a->setMarginTop(9);
        b->setMarginTop(20);
        last->setMarginTop(15);
        c.setUp(*w, *a, *last);
        // "prev" stands for the sibling before w, which is the block.
        w->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
        EXPECT_EQ(w->getY(), c.top) << c.name;
        parent->destroy();
    }
}

TEST_F(AnchorHtmlRulesTest, ACentredInlineRunIsCentredAsAWhole)
{
    // "w" (20 wide, paddings 4 and 4) starts a run followed by "a" (30 wide,
    // paddings 2 and 2) and "b" (50 wide); w's centre is anchored to the
    // parent's, at x = 99.
    struct Case
    {
        const char* name;
        std::function<void(UIWidget& parent)> setUp;
        int32_t x;
    };
    // What the run adds around w's centre: 4 from w's paddings, 30 + 2 + 2 = 34 for a, and 50 for
    // b, 88 in all. The width of w itself is not in it; it is the 9 taken off in the expected
    // values.
    const int32_t wholeRun = 4 + 34 + 50;
    const int32_t firstTwo = 4 + 34;
    // The first case sets nothing, so a parent made here centres its text by default: 99 - 44 - 9
    // = 46.
    const Case cases[] = {
        {"centred text", [](UIWidget&) {}, 99 - wholeRun / 2 - 9},
        {"centred items of a left-aligned parent",
         [](UIWidget& p) {
             // Left-aligned text alone would switch the run off, as the next case shows; the
             // centred items bring it back.
             p.setTextAlign(Fw::AlignLeft);
             p.setJustifyItems(JustifyItems::Center);
         },
         99 - wholeRun / 2 - 9},
        {"a left-aligned parent: no run", [](UIWidget& p) { p.setTextAlign(Fw::AlignLeft); }, 99 - 9},
        {"only what fits the parent's inner width counts",
         [](UIWidget& p) {
             // The inner width is 200 - 50 - 50 = 100. With paddings w and a take 28 + 34 = 62,
             // and b would make it 112, so b is left out: 99 - 19 - 9 = 71.
             p.setPaddingLeft(50);
             p.setPaddingRight(50);
         },
         99 - firstTwo / 2 - 9},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 200, 50});
        const UIWidgetPtr w = html("w", DisplayType::Inline, parent);
        const UIWidgetPtr a = html("a", DisplayType::Inline, parent);
        const UIWidgetPtr b = html("b", DisplayType::InlineBlock, parent);
        // 20 wide, so its left edge lies 9 before its centre; with no run it would start at 99 - 9
        // = 90.
        w->setRect({0, 0, 20, 10});
        w->setPaddingLeft(4);
        w->setPaddingRight(4);
        a->setRect({0, 0, 30, 10});
        a->setPadding(2);
        b->setRect({0, 0, 50, 10});
        c.setUp(*parent);
        w->addAnchor(Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter);
        EXPECT_EQ(w->getX(), c.x) << c.name;
        parent->destroy();
    }
}

// Widths and margins near the ends of the int range, as a document may set
// them: the sums behind a line and a margin are held at the ends.
TEST_F(AnchorHtmlRulesTest, SumsNearTheEndsOfTheIntRangeAreHeldThere)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    {
        // A parent without inner width keeps every follower on the run: two
        // of the widest widths give the largest run, centred from x = 0.
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 0, 50});
        // Added before its followers, so that w is the one that starts the run.
        const UIWidgetPtr w = html("w", DisplayType::Inline, parent);
        for (const char* id : {"a", "b"})
            html(id, DisplayType::Inline, parent)->setRect({0, 0, Max, 10});
        w->setRect({0, 0, 20, 10});
        w->addAnchor(Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter);
        // Max + Max does not fit an int32_t. The run is held at Max, half of it is 1,073,741,823,
        // and the 9 leads from w's centre to its left edge.
        EXPECT_EQ(w->getX(), -(Max / 2) - 9);
        parent->destroy();
    }
    {
        // Two negative margins that add up past the start, below a block ending at y = 29.
        const UIWidgetPtr parent = html("p", DisplayType::Block);
        parent->setRect({0, 0, 200, 100});
        const UIWidgetPtr block = html("s", DisplayType::Block, parent);
        const UIWidgetPtr w = html("w", DisplayType::Block, parent);
        block->setRect({0, 0, 200, 30});
        block->setMarginBottom(-1);
        w->setRect({0, 50, 10, 10});
        w->setMarginTop(Min);
        w->addAnchor(Fw::AnchorTop, "s", Fw::AnchorBottom);
        // The two margins come to Min - 1, one past the start of the range, but the full sum fits:
        // 29 - 1 + Min + 1 = 29 + Min.
        EXPECT_EQ(w->getY(), 29 + Min);
        // A centre margin of top less bottom past the end.
        w->setMarginBottom(Min);
        // Top less bottom is now Max - Min, 4,294,967,295, about twice what an int32_t holds.
        w->setMarginTop(Max);
        w->addAnchor(Fw::AnchorVerticalCenter, "parent", Fw::AnchorVerticalCenter);
        // The widget ends on the last possible row instead of wrapping round to a negative one.
        EXPECT_EQ(w->getRect().getBottom(), Max);
        parent->destroy();
    }
}

TEST_F(AnchorHtmlRulesTest, OffsetsAgainstTheContainingBlock)
{
    // "block" (relative) has the padding rectangle (110, 110)-(289, 289);
    // inside it "p" (static) has (125, 125)-(214, 214); "w" is p's 10 x 10 child.
    struct Anchor
    {
        Fw::AnchorEdge edge;
        Fw::AnchorEdge targetEdge;
    };
    struct Case
    {
        const char* name;
        PositionType position;
        std::function<void(UIWidget& w)> offsets;
        // Mostly one anchor for each axis, so the two axes can be checked apart.
        std::vector<Anchor> anchors;
        Rect rect;
    };
    const std::vector<Anchor> topLeft = {{Fw::AnchorTop, Fw::AnchorTop}, {Fw::AnchorLeft, Fw::AnchorLeft}};
    const std::vector<Anchor> bottomRight = {{Fw::AnchorBottom, Fw::AnchorBottom}, {Fw::AnchorRight, Fw::AnchorRight}};
    const Case cases[] = {
        {"absolute with top and left: from the containing block's border",
         PositionType::Absolute,
         [](UIWidget& w) {
             // Counted from the corner of "block" at (100, 100); neither its padding of 10 nor
             // anything of "p" comes in. The result is (125, 115).
             w.setTop(15);
             w.setLeft(25);
         },
         topLeft,
         {100 + 25, 100 + 15, 10, 10}},
        {"absolute without offsets: the parent's edges",
         PositionType::Absolute,
         [](UIWidget&) {},
         topLeft,
         {125, 125, 10, 10}},
        {"absolute with only a top offset: left from the parent",
         PositionType::Absolute,
         [](UIWidget& w) { w.setTop(15); },
         topLeft,
         {125, 115, 10, 10}},
        {"absolute with bottom and right",
         PositionType::Absolute,
         [](UIWidget& w) {
             // The last column and row of "block" are 299, so w ends at (296, 292) and, 10 wide
             // and high, starts at (287, 283).
             w.setBottom(7);
             w.setRight(3);
         },
         bottomRight,
         {Point(299 - 3 - 9, 299 - 7 - 9), Point(299 - 3, 299 - 7)}},
        {"relative with top and left: within the parent",
         PositionType::Relative,
         [](UIWidget& w) {
             // The parent's padding of 5 is taken off before the offset is added: x = 125 - 5 + 6
             // = 126, y = 125 - 5 + 5 = 125.
             w.setTop(5);
             w.setLeft(6);
         },
         topLeft,
         {125 - 5 + 6, 125 - 5 + 5, 10, 10}},
        {"relative with a bottom offset and no top one",
         PositionType::Relative,
         [](UIWidget& w) { w.setBottom(4); },
         bottomRight,
         {Point(214 - 9, 214 - 4 - 9), Point(214, 214 - 4)}},
        {"relative with top and bottom: the bottom offset is left out",
         PositionType::Relative,
         [](UIWidget& w) {
             // A top offset rules out the bottom one, and with the bottom edge anchored it does
             // not move the widget either, so w ends at the inner corner of "p", (214, 214).
             w.setTop(3);
             w.setBottom(4);
         },
         bottomRight,
         {Point(214 - 9, 214 - 9), Point(214, 214)}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr root = html("root", DisplayType::Block);
        root->setRect({0, 0, 400, 400});
        const UIWidgetPtr block = html("block", DisplayType::Block, root);
        // This makes "block" the containing block of an absolute widget below it; "p" is left
        // static and is passed over.
        block->setPositionType(PositionType::Relative);
        block->setRect({100, 100, 200, 200});
        block->setPadding(10);
        const UIWidgetPtr parent = html("p", DisplayType::Block, block);
        parent->setRect({120, 120, 100, 100});
        parent->setPadding(5);
        // Made without a parent, so its position type is already set when "p" takes it in.
        const UIWidgetPtr w = html("w", DisplayType::Block);
        w->setPositionType(c.position);
        parent->addChild(w);
        w->setRect({0, 0, 10, 10});
        // Offsets start at 0 px, which counts as set: each case gives only the ones it names.
        for (const char* side : {"top", "right", "bottom", "left"})
            w->setCssOffset(side, "auto");
        c.offsets(*w);
        for (const Anchor& anchor : c.anchors)
            w->addAnchor(anchor.edge, "parent", anchor.targetEdge);
        EXPECT_EQ(w->getRect(), c.rect) << c.name;
        // The root takes the whole tree with it, so the next case can use the same ids again.
        root->destroy();
    }
}
