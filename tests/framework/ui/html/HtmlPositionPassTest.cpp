// The position pass: the anchors it gives a widget in each case of the flow
// rules, and the rectangles the anchor layout makes of them.
#include "HtmlLayoutFixture.h"

#include "support/LogCapture.h"

#include "framework/ui/layouts/UIVerticalLayout.h"

#include <functional>

namespace {

using Expected = std::vector<std::pair<std::string, std::string>>;

// One row of the flow table. A row lists just the widgets it is about, and an empty rectangle list
// means that the anchors alone are compared.
struct PositionCase
{
    const char* name;
    // Builds the children under the parent "p", a block of 200 x 150 at the origin.
    std::function<void(const UIWidgetPtr& p)> build;
    // Widget id and its anchors, then widget id and its rectangle.
    Expected anchors;
    Expected rects;
};

// Builds small trees with fixed sizes and runs their position passes, so that a rectangle can be
// worked out by hand from the sizes and the expected anchors.
class HtmlPositionPassTest : public HtmlLayoutTest
{
protected:
    // Queues every descendant's position pass in tree order and runs the queue.
    void placeAll(const UIWidgetPtr& root)
    {
        // Drops what building the tree has queued, so that the run starts from the position
        // requests made below.
        clearHtmlLayoutQueue();
        // A std::function held by reference, because the lambda has to call itself for the
        // children of each child.
        std::function<void(const UIWidgetPtr&)> queue = [&](const UIWidgetPtr& widget) {
            for (const UIWidgetPtr& child : widget->getChildren()) {
                // Parents are queued before their children and siblings in order. Widgets without
                // an HTML node are asked too, and the request has no effect on them.
                child->scheduleHtmlUpdate(PropHtmlPositionDirty);
                queue(child);
            }
        };
        queue(root);
        poll();
    }

    // Turning absolute applies the CSS width and height (0 px until set), so the size comes after.
    UIWidgetPtr absolute(const std::string& id, const UIWidgetPtr& parent)
    {
        const UIWidgetPtr widget = element(id, DisplayType::Block, parent);
        widget->setPositionType(PositionType::Absolute);
        // 20 x 10 is the size behind the rectangles of the absolute cases; a side held by anchors
        // at both ends is stretched and loses it.
        widget->resize(20, 10);
        return widget;
    }

    // The float is set once the widget is in its parent. The side may also be given as a
    // flow-relative mode such as InlineStart.
    UIWidgetPtr floating(const std::string& id, FloatMode side, const UIWidgetPtr& parent, const Size& size)
    {
        const UIWidgetPtr widget = element(id, DisplayType::Block, parent, size);
        widget->setFloat(side);
        return widget;
    }
};

}

// Each row builds its children under a fresh parent, places them and compares anchors first and
// rectangles second. Anchors are compared as text in the order they were added, so a change of
// that order fails as well.
TEST_F(HtmlPositionPassTest, AnchorsAndRectanglesOfEachFlowRule)
{
    const auto inl = DisplayType::Inline;
    const auto block = DisplayType::Block;
    const PositionCase cases[] = {
        {"a placement beats absolute position and cell content",
         [this](const UIWidgetPtr& p) {
             // Cell content and absolute position would each lead to other anchors, but the
             // placement wins. The widget ends in the corner at 200 - 20 = 180 and 150 - 10 = 140.
             p->setDisplay(DisplayType::TableCell);
             p->setPositionType(PositionType::Relative);
             const UIWidgetPtr w = absolute("w", p);
             w->setPlacement("bottom-right");
         },
         {{"w", "right>parent.right bottom>parent.bottom"}},
         {{"w", "180,140 20x10"}}},
        {"an absolute widget whose offsets were never set",
         [this](const UIWidgetPtr& p) {
             // The parent is made relative so that, as in CSS, the absolute child refers to it.
             // Offsets never set count as given on all four sides, which stretches the 20 x 10
             // widget to 200 x 150.
             p->setPositionType(PositionType::Relative);
             absolute("w", p);
         },
         {{"w", "left>parent.left right>parent.right top>parent.top bottom>parent.bottom"}},
         {{"w", "0,0 200x150"}}},
        {"an absolute widget with left auto",
         [this](const UIWidgetPtr& p) {
             // Auto takes away the left anchor alone. The width stays 20 and the widget sits at
             // 180, while top and bottom still stretch it to a height of 150.
             p->setPositionType(PositionType::Relative);
             absolute("w", p)->setCssOffset("left", "auto");
         },
         {{"w", "right>parent.right top>parent.top bottom>parent.bottom"}},
         {{"w", "180,0 20x150"}}},
        {"two inline children centred by the parent's text alignment",
         [this](const UIWidgetPtr& p) {
             // The line is centred as a whole: 40 + 30 = 70, and (200 - 70) / 2 = 65. Centred by
             // itself, "a" would start at 80. "b" follows at 105 and, 10 px lower in height,
             // starts 5 px down.
             element("a", inl, p, {40, 20});
             element("b", inl, p, {30, 10});
         },
         {{"a", "hcentre>parent.hcentre top>parent.top"}, {"b", "left>a.right vcentre>a.vcentre"}},
         {{"a", "65,0 40x20"}, {"b", "105,5 30x10"}}},
        // The layout reports the second and third as anchored to each other (the
        // second hooks the third across, the third the second along).
        {"three inline children aligned right hook the one after them",
         [this](const UIWidgetPtr& p) {
             p->setTextAlign(Fw::AlignRight);
             element("a", inl, p, {30, 10});
             element("b", inl, p, {30, 10});
             element("c", inl, p, {30, 10});
         },
         {{"a", "right>parent.right top>parent.top"},
          {"b", "right>next.left vcentre>a.vcentre"},
          {"c", "right>next.left vcentre>b.vcentre"}},
         {}},
        {"align-items centre gives a block only the vertical centre",
         [this](const UIWidgetPtr& p) {
             // The vertical centre is (150 - 20) / 2 = 65. No horizontal anchor is given, so the
             // widget stays at the parent's left edge.
             setNodeStyle(p, "align-items", "center");
             element("w", block, p, {50, 20});
         },
         {{"w", "vcentre>parent.vcentre"}},
         {{"w", "0,65 50x20"}}},
        {"a block goes below the tallest item of the inline line before it",
         [this](const UIWidgetPtr& p) {
             // The heights are 10, 30 and 20, so the tallest item is neither the first nor the
             // last. That tells a real search for the tallest from merely taking the nearest
             // sibling.
             element("a", inl, p, {30, 10});
             element("b", inl, p, {30, 30});
             element("c", inl, p, {30, 20});
             element("d", block, p, {100, 10});
         },
         {{"d", "left>parent.left top>b.bottom"}},
         {{"d", "0,30 100x10"}}},
        {"an inline widget that does not fit wraps below its predecessor in an inline parent",
         [this](const UIWidgetPtr& p) {
             // The parent is narrowed to 100 so that 60 + 60 = 120 no longer fits; in the usual
             // 200 both would stay on one line.
             p->setDisplay(DisplayType::Inline);
             p->resize(100, 150);
             element("a", inl, p, {60, 10});
             element("b", inl, p, {60, 10});
         },
         {{"a", "left>parent.left top>parent.top"}, {"b", "left>parent.left top>a.bottom"}},
         {{"a", "0,0 60x10"}, {"b", "0,10 60x10"}}},
        {"an inline left float is centred like any inline widget",
         [this](const UIWidgetPtr& p) { element("w", inl, p, {30, 10})->setFloat(FloatMode::Left); },
         {{"w", "hcentre>parent.hcentre top>parent.top"}},
         {{"w", "85,0 30x10"}}},
        {"two left floats",
         [this](const UIWidgetPtr& p) {
             // InlineStart behaves as a left float here: "b" goes to the right of "a" at 40, level
             // with its top, and not below it.
             floating("a", FloatMode::Left, p, {40, 20});
             floating("b", FloatMode::InlineStart, p, {30, 10});
         },
         {{"a", "left>parent.left top>parent.top"}, {"b", "left>a.right top>a.top"}},
         {{"a", "0,0 40x20"}, {"b", "40,0 30x10"}}},
        {"a right float after a left float and a block",
         [this](const UIWidgetPtr& p) {
             // The block takes what the left float leaves, from 40 to 200, so its own width of 50
             // gives way to 160. The right float lines up with the block's top and starts at 200 -
             // 30 = 170.
             floating("a", FloatMode::Left, p, {40, 20});
             element("b", block, p, {50, 10});
             floating("c", FloatMode::Right, p, {30, 10});
         },
         {{"b", "left>a.right right>parent.right top>parent.top"}, {"c", "right>parent.right top>b.top"}},
         {{"b", "40,0 160x10"}, {"c", "170,0 30x10"}}},
        {"clear both goes below the lower float",
         [this](const UIWidgetPtr& p) {
             // Both floats start at the top, so the right one, 121 high, reaches lower than the
             // left one with 101, and the block begins at 121. It still keeps clear of the left
             // float sideways: 40 to 200 is 160 wide.
             floating("a", FloatMode::Left, p, {40, 101});
             floating("b", FloatMode::Right, p, {40, 121});
             element("c", block, p, {50, 10})->setClear(ClearMode::Both);
         },
         {{"c", "top>b.bottom left>a.right right>parent.right"}},
         {{"a", "0,0 40x101"}, {"b", "160,0 40x121"}, {"c", "40,121 160x10"}}},
        {"the content of a table cell follows the text and vertical alignment above it",
         [this](const UIWidgetPtr& p) {
             // The two alignments are set on different ancestors, the table and the row, and none
             // on the cell. The widget must find both: (100 - 20) / 2 = 40 across and 50 - 10 = 40
             // down.
             p->setDisplay(DisplayType::Table);
             setNodeStyle(p, "text-align", "center");
             const UIWidgetPtr row = element("row", DisplayType::TableRow, p, {200, 50});
             setNodeStyle(row, "vertical-align", "bottom");
             const UIWidgetPtr cell = element("cell", DisplayType::TableCell, row, {100, 50});
             element("w", block, cell, {20, 10});
         },
         {{"row", "left>parent.left right>parent.right top>parent.top"},
          {"cell", "top>parent.top left>parent.left"},
          {"w", "hcentre>parent.hcentre bottom>parent.bottom"}},
         {{"cell", "0,0 100x50"}, {"w", "40,40 20x10"}}},
        {"rows of a table stack and cells of a row line up",
         [this](const UIWidgetPtr& p) {
             // A row is held to both sides of the table, while a cell has just a left and a top
             // anchor. "second" starts below the 20 px of "first", and "y" after the 50 px of "x".
             p->setDisplay(DisplayType::Table);
             const UIWidgetPtr first = element("first", DisplayType::TableRow, p, {200, 20});
             element("second", DisplayType::TableRow, p, {200, 20});
             element("x", DisplayType::TableCell, first, {50, 20});
             element("y", DisplayType::TableCell, first, {60, 20});
         },
         {{"second", "left>parent.left right>parent.right top>first.bottom"}, {"y", "top>parent.top left>x.right"}},
         {{"second", "0,20 200x20"}, {"y", "50,0 60x20"}}},
        {"grid items follow each other on a row",
         [this](const UIWidgetPtr& p) {
             // The items are block widgets, yet the grid parent sets them side by side and not one
             // below the other: "b" starts at 30.
             p->setDisplay(DisplayType::Grid);
             element("a", block, p, {30, 10});
             element("b", block, p, {30, 10});
         },
         {{"a", "left>parent.left top>parent.top"}, {"b", "left>a.right top>a.top"}},
         {{"b", "30,0 30x10"}}},
        {"a flex child gets no anchors unless it clears a float",
         [this](const UIWidgetPtr& p) {
             // The empty strings check that "a" and "b" have no anchors at all. "c" gets the one
             // that clearing needs and nothing sideways.
             p->setDisplay(DisplayType::Flex);
             floating("a", FloatMode::Left, p, {30, 10});
             element("b", block, p, {20, 10});
             element("c", block, p, {20, 10})->setClear(ClearMode::Left);
         },
         {{"a", ""}, {"b", ""}, {"c", "top>a.bottom"}},
         {}},
        {"a widget set to display none keeps no anchors",
         [this](const UIWidgetPtr& p) {
             const UIWidgetPtr w = element("w", block, p, {20, 10});
             // The widget is placed once before it is hidden and its anchors are checked.
             // Otherwise the empty result could just mean that it never had any.
             placeAll(p);
             EXPECT_EQ(anchorsOf(w), "left>parent.left top>parent.top");
             w->setDisplay(DisplayType::None);
         },
         {{"w", ""}},
         {}},
    };

    for (const PositionCase& c : cases) {
        const UIWidgetPtr p = element("p", DisplayType::Block);
        // Puts the parent at the origin, so the children's rectangles read as offsets within it.
        p->setRect({0, 0, 200, 150});
        c.build(p);
        placeAll(p);
        for (const auto& [id, anchors] : c.anchors) {
            const UIWidgetPtr widget = p->recursiveGetChildById(id);
            // Stops the test with the row's name if a listed id is missing, since the calls after
            // it need a widget.
            ASSERT_TRUE(widget) << c.name << ": " << id;
            EXPECT_EQ(anchorsOf(widget), anchors) << c.name << ": " << id;
        }
        for (const auto& [id, rect] : c.rects)
            EXPECT_EQ(rectOf(p->recursiveGetChildById(id)), rect) << c.name << ": " << id;
        // The rows share the ids "p" and "w" among others, so each tree is removed before the next
        // is built.
        p->destroy();
    }
}

TEST_F(HtmlPositionPassTest, WidgetsOutsideTheFlowOrWithoutAnAnchorLayoutAreLeftAlone)
{
    const UIWidgetPtr p = element("p", DisplayType::Block);
    const UIWidgetPtr outOfFlow = element("bar", DisplayType::Block, p, {10, 10});
    // The widget still has an HTML node and is queued like the rest; being out of the flow is what
    // must keep the pass from replacing its anchor.
    outOfFlow->setInFlow(false);
    outOfFlow->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    // This one is in the tree without an HTML node, so the pass has nothing to place.
    const UIWidgetPtr plain = make("plain");
    p->addChild(plain);
    placeAll(p);
    EXPECT_EQ(anchorsOf(outOfFlow), "top>parent.top") << "the scroll bar keeps the anchors it was given";
    EXPECT_EQ(anchorsOf(plain), "");

    // A parent that places its children otherwise gets no anchor error.
    const UIWidgetPtr boxed = element("boxed", DisplayType::Block);
    // The layout is set before the child is added and the queue is run, so the pass meets a parent
    // whose layout takes no anchors.
    boxed->setLayout(std::make_shared<UIVerticalLayout>(boxed));
    element("w", DisplayType::Block, boxed, {10, 10});
    LogCapture log;
    placeAll(boxed);
    // The log is compared because an attempt to add anchors would leave no other trace in the
    // widget tree.
    EXPECT_EQ(log.count(Fw::LogError, "cannot add anchors"), 0);
}

TEST_F(HtmlPositionPassTest, EachPlacementHoldsTwoEdgesToTheParent)
{
    // A corner lists its side before top or bottom, and a centred placement lists its edge before
    // the centre line. The two words may come in either order, as in top-center and center-bottom,
    // and auto gives the same anchors as top-left.
    const std::pair<const char*, const char*> cases[] = {
        {"top-left", "left>parent.left top>parent.top"},
        {"top-right", "right>parent.right top>parent.top"},
        {"bottom-left", "left>parent.left bottom>parent.bottom"},
        {"bottom-right", "right>parent.right bottom>parent.bottom"},
        {"top-center", "top>parent.top hcentre>parent.hcentre"},
        {"center-bottom", "bottom>parent.bottom hcentre>parent.hcentre"},
        {"left-center", "left>parent.left vcentre>parent.vcentre"},
        {"right-center", "right>parent.right vcentre>parent.vcentre"},
        {"middle", "vcentre>parent.vcentre hcentre>parent.hcentre"},
        {"auto", "left>parent.left top>parent.top"},
    };
    for (const auto& [placement, anchors] : cases) {
        const UIWidgetPtr p = element("p", DisplayType::Block);
        const UIWidgetPtr w = element("w", DisplayType::Block, p, {10, 10});
        // Set after the widget joined its parent and before the position passes are queued, so the
        // run already sees the placement.
        w->setPlacement(placement);
        placeAll(p);
        EXPECT_EQ(anchorsOf(w), anchors) << placement;
        // Both ids are used again for the next placement, so the finished tree goes first.
        p->destroy();
    }
}
