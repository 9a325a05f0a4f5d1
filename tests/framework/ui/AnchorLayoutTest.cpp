/*
 * Checks how widgets are placed from anchors, first on a bare anchor group and then on whole
 * parents with children. Most tests build a parent through the WidgetTest helpers, give the
 * children rectangles, add anchors and compare the resulting rectangles, the update events or the
 * logged errors. With updates enabled, adding an anchor places the widget at once, so tests that
 * need a complete set of anchors first switch updates off, add them, switch updates on and call
 * update(). Edges are inclusive throughout: a widget at y 30 with height 10 has its bottom at 39,
 * and another anchored below it starts at 39, not 40.
 */
#include "support/WidgetTest.h"

#include "framework/ui/layouts/UIAnchorLayout.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

namespace {

// Tests share the log and the recorded events of the base fixture, so cases run in a loop either
// compare counts with an earlier value or clear the events first.
class AnchorLayoutTest : public WidgetTest
{
protected:
    // The cast is unchecked: call it only for a parent whose layout is still an anchor layout, not
    // after setLayout() has put a plain UILayout there.
    static UIAnchorLayoutPtr anchorsOf(const UIWidgetPtr& parent)
    {
        return std::static_pointer_cast<UIAnchorLayout>(parent->getLayout());
    }
    // Leaves every group of the layout waiting for the next placement.
    static void unresolveAll(const UIWidgetPtr& parent)
    {
        // Children without a group are skipped, since getAnchorGroup() gives null for them.
        for (const UIWidgetPtr& child : parent->getChildrenList()) {
            if (const UIAnchorGroupPtr group = anchorsOf(parent)->getAnchorGroup(child.get()))
                group->setResolved(false);
        }
    }
    static std::string cycleError(const std::string& child, const std::string& parent)
    {
        // Tests compare this with whole log entries, so the text has to match the layout's message
        // character for character, including which widget of the cycle is named.
        return fmt::format("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this", child,
                           parent);
    }
};

// Runs its hook once, from inside the setRect that moved it, as a script's
// onLayoutUpdate would: the widget has a layout of its own for that.
class HookedWidget : public UIWidget
{
public:
    // Empty means nothing to run. Tests set it only after the first placement, so that it fires in
    // the pass they want to disturb.
    std::function<void()> hook;

protected:
    void onLayoutUpdate() override
    {
        // The hook is taken out before it is called. What it does may update this widget's layout
        // again, and that nested call then finds an empty hook instead of recursing; the local
        // copy also keeps the callable alive while it runs.
        if (const std::function<void()> once = std::exchange(hook, nullptr))
            once();
    }
};

}

// An anchor of another kind, as the map widgets add: it resolves like a plain
// one and names itself by its target.
class OtherAnchor : public UIAnchor
{
public:
    using UIAnchor::UIAnchor;
};

// Renders each anchor as "edge>target.targetEdge", in the group's order, with " other" appended
// for an OtherAnchor. Comparing these strings checks the values, the order and the dynamic type of
// the anchors in one step.
std::vector<std::string> describe(const UIAnchorGroup& group)
{
    std::vector<std::string> lines;
    for (const UIAnchorPtr& anchor : group.getAnchors()) {
        lines.push_back(fmt::format("{}>{}.{}{}", static_cast<int>(anchor->getAnchoredEdge()), anchor->getTargetId(),
                                    static_cast<int>(anchor->getTargetEdge()),
                                    dynamic_cast<const OtherAnchor*>(anchor.get()) ? " other" : ""));
    }
    return lines;
}

// A group keeps the anchors it makes inside itself, more of them than it has
// room for beside it, and hands its room to the anchors added after one was
// replaced or the group emptied: none of them may read another's values.
TEST(AnchorGroupTest, AnchorsKeepTheirValuesThroughReplacementsAndClears)
{
    UIAnchorGroup group;
    // Target id and target edge are both derived from the anchored edge, so each anchor has values
    // of its own and a mix-up between two of them shows in the strings.
    for (const Fw::AnchorEdge edge : {Fw::AnchorLeft, Fw::AnchorRight, Fw::AnchorTop, Fw::AnchorBottom})
        EXPECT_TRUE(group.addAnchor(edge, fmt::format("t{}", static_cast<int>(edge)), edge));
    const std::vector<std::string> four = describe(group);
    ASSERT_EQ(four.size(), 4u);

    // The right edge already has an anchor, so this one takes over its position, index 1, instead
    // of being appended.
    group.addAnchor(std::make_shared<OtherAnchor>(Fw::AnchorRight, "map", Fw::AnchorLeft));
    // A fifth edge, added just after a replacement: it must come last in the order and leave the
    // replacing anchor's values untouched.
    EXPECT_TRUE(group.addAnchor(Fw::AnchorHorizontalCenter, "centre", Fw::AnchorHorizontalCenter));
    EXPECT_TRUE(group.addAnchor(Fw::AnchorTop, "moved", Fw::AnchorBottom)) << "retargeted in place";
    // The left and bottom entries stay as recorded before the changes, so the comparison also
    // proves that neighbours of a replaced or retargeted anchor keep their values.
    std::vector<std::string> expected = four;
    expected[1] = fmt::format("{}>map.{} other", static_cast<int>(Fw::AnchorRight), static_cast<int>(Fw::AnchorLeft));
    expected[2] = fmt::format("{}>moved.{}", static_cast<int>(Fw::AnchorTop), static_cast<int>(Fw::AnchorBottom));
    expected.push_back(fmt::format("{0}>centre.{0}", static_cast<int>(Fw::AnchorHorizontalCenter)));
    EXPECT_EQ(describe(group), expected);

    group.clearAnchors();
    EXPECT_TRUE(group.getAnchors().empty());
    EXPECT_TRUE(group.addAnchor(Fw::AnchorBottom, "after", Fw::AnchorTop));
    EXPECT_TRUE(group.addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft));
    // The order is that of the additions after the clear, bottom before left, and nothing of the
    // earlier five anchors may show through.
    EXPECT_EQ(describe(group), (std::vector<std::string>{
                                   fmt::format("{}>after.{}", static_cast<int>(Fw::AnchorBottom),
                                               static_cast<int>(Fw::AnchorTop)),
                                   fmt::format("{0}>parent.{0}", static_cast<int>(Fw::AnchorLeft))}));
    EXPECT_TRUE(group.getAnchors()[1]->targetsParent());
    // The return value tells whether the group changed. The right edge has had no anchor since the
    // clear, so a target edge of AnchorNone changes nothing and gives false.
    EXPECT_FALSE(group.addAnchor(Fw::AnchorRight, "none", Fw::AnchorNone)) << "nothing to switch off";

    // An anchor handed from one group to another outlives the first group.
    auto other = std::make_unique<UIAnchorGroup>();
    other->addAnchor(Fw::AnchorVerticalCenter, "sibling", Fw::AnchorTop);
    // Both groups refer to the same anchor from here until the reset. The strings are built after
    // the first group is gone, so the anchor's values must not depend on that group's lifetime.
    group.addAnchor(other->getAnchors().front());
    other.reset();
    EXPECT_EQ(describe(group).back(), fmt::format("{}>sibling.{}", static_cast<int>(Fw::AnchorVerticalCenter),
                                                  static_cast<int>(Fw::AnchorTop)));
}

TEST_F(AnchorLayoutTest, FillTakesTheParentsPaddingRectangle)
{
    const UIWidgetPtr parent = makeParent("p", {"c"});
    // The far corner is at (119, 229) because edges are inclusive; paddings of 10 on the right and
    // bottom bring it to (109, 219), the corner expected below.
    parent->setRect({0, 0, 120, 230});
    parent->setPaddingLeft(10);
    parent->setPaddingTop(20);
    parent->setPaddingRight(10);
    parent->setPaddingBottom(10);
    child(parent, "c")->fill("parent");
    EXPECT_EQ(child(parent, "c")->getRect(), Rect(Point(10, 20), Point(109, 219)));
    // fill() adds its anchors in the order left, right, top, bottom, and getAnchors() reports them
    // in that order.
    EXPECT_EQ(child(parent, "c")->getAnchors(),
              (std::vector<Fw::AnchorEdge>{Fw::AnchorLeft, Fw::AnchorRight, Fw::AnchorTop, Fw::AnchorBottom}));

    // The layout follows the parent at once, margins and virtual offset included.
    child(parent, "c")->setMargin(2);
    parent->setVirtualOffset({5, 1});
    parent->setRect({0, 0, 60, 60});
    // Margins push the edges inwards and the virtual offset is subtracted from both corners. With
    // the parent's far edge at 59 and padding 10, the right edge is 49 - 2 - 5 = 42 and the left
    // 10 + 2 - 5 = 7.
    EXPECT_EQ(child(parent, "c")->getRect(), Rect(Point(10 + 2 - 5, 20 + 2 - 1), Point(49 - 2 - 5, 49 - 2 - 1)));
}

TEST_F(AnchorLayoutTest, EdgesPlacedByTheirTargets)
{
    struct Anchor
    {
        Fw::AnchorEdge edge;
        const char* target;
        Fw::AnchorEdge targetEdge;
    };
    // Each case starts from a fresh parent and lists the anchors in the order they are added,
    // which matters: the first anchor on an axis moves the widget and keeps its size, a later one
    // on the same axis moves only its own edge. Centring uses the left margin minus the right one,
    // so x is 49 + 4 - 2 - 4 = 47, the last 4 being half of an inclusive width of 10.
    struct Case
    {
        const char* name;
        std::vector<Anchor> anchors;
        Rect expected;
    };
    // The parent's padding rectangle is (0, 0)-(99, 99); sibling "s" is
    // (40, 50) 20 x 10; the widget starts at (1, 2) 10 x 10 with margins
    // top 1, right 2, bottom 3, left 4.
    const Case cases[] = {
        {"left only keeps the width and the vertical position",
         {{Fw::AnchorLeft, "parent", Fw::AnchorLeft}},
         {4, 2, 10, 10}},
        {"left then right stretches",
         {{Fw::AnchorLeft, "parent", Fw::AnchorLeft}, {Fw::AnchorRight, "parent", Fw::AnchorRight}},
         {Point(4, 2), Point(97, 11)}},
        {"right then left gives the same rectangle",
         {{Fw::AnchorRight, "parent", Fw::AnchorRight}, {Fw::AnchorLeft, "parent", Fw::AnchorLeft}},
         {Point(4, 2), Point(97, 11)}},
        {"top below the sibling", {{Fw::AnchorTop, "s", Fw::AnchorBottom}}, {1, 59 + 1, 10, 10}},
        {"bottom on the sibling's top", {{Fw::AnchorBottom, "s", Fw::AnchorTop}}, {1, 50 - 3 - 9, 10, 10}},
        {"right of the sibling", {{Fw::AnchorLeft, "s", Fw::AnchorRight}}, {59 + 4, 2, 10, 10}},
        {"centred on the parent",
         {{Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter},
          {Fw::AnchorVerticalCenter, "parent", Fw::AnchorVerticalCenter}},
         {49 + 4 - 2 - 4, 49 + 1 - 3 - 4, 10, 10}},
        {"vertical centre on a sibling's top",
         {{Fw::AnchorVerticalCenter, "s", Fw::AnchorTop}},
         {1, 50 + 1 - 3 - 4, 10, 10}},
        {"a centre and an edge on one axis: the edge then only sets itself",
         {{Fw::AnchorVerticalCenter, "parent", Fw::AnchorVerticalCenter},
          {Fw::AnchorBottom, "parent", Fw::AnchorBottom}},
         {Point(1, 49 + 1 - 3 - 4), Point(10, 99 - 3)}},
        {"an unknown target is skipped", {{Fw::AnchorLeft, "nobody", Fw::AnchorLeft}}, {1, 2, 10, 10}},
        {"a target edge out of range gives 0",
         {{Fw::AnchorLeft, "parent", static_cast<Fw::AnchorEdge>(9)}},
         {4, 2, 10, 10}},
        {"an anchored edge out of range places nothing",
         {{static_cast<Fw::AnchorEdge>(7), "parent", Fw::AnchorRight}},
         {1, 2, 10, 10}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"s", "w"});
        parent->setRect({0, 0, 100, 100});
        const UIWidgetPtr sibling = child(parent, "s");
        const UIWidgetPtr widget = child(parent, "w");
        sibling->setRect({40, 50, 20, 10});
        widget->setRect({1, 2, 10, 10});
        widget->setMarginTop(1);
        widget->setMarginRight(2);
        widget->setMarginBottom(3);
        widget->setMarginLeft(4);
        // Updates stay enabled, so the widget is placed after every single anchor and the later
        // ones start from an already moved rectangle.
        for (const Anchor& anchor : c.anchors)
            widget->addAnchor(anchor.edge, anchor.target, anchor.targetEdge);
        EXPECT_EQ(widget->getRect(), c.expected) << c.name;
        EXPECT_EQ(sibling->getRect(), Rect(40, 50, 20, 10)) << c.name << ": a sibling without anchors stays";
        parent->destroy();
    }
    // Neither the unknown target nor the out-of-range edges may log an error; they are passed over
    // in silence.
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// Sizes and margins near the ends of the int range, as a document may ask
// for: each corner is held at the end instead of wrapping around.
TEST_F(AnchorLayoutTest, EdgesNearTheEndsOfTheIntRangeAreHeldThere)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    // One anchor per case, tied to the same edge of the parent. The start rectangle supplies the
    // size and the margin supplies the distance, so that either of them can drive a corner over
    // the limit.
    struct Case
    {
        const char* name;
        Fw::AnchorEdge edge;
        Rect start;
        int32_t margin;
        Rect expected;
    };
    // The parent's padding rectangle is (0, 60)-(99, 159); the margin is the
    // one on the anchored edge (left for a horizontal centre).
    const Case cases[] = {
        {"a tall widget moved down", Fw::AnchorTop, {0, 0, 10, Max}, 0, {Point(0, 60), Point(9, Max)}},
        {"a top margin past the end", Fw::AnchorTop, {0, 0, 10, 10}, Max, {Point(0, Max), Point(9, Max)}},
        {"a tall widget hung from the bottom", Fw::AnchorBottom, {0, 0, 10, Max}, 1000,
         {Point(0, Min), Point(9, 159 - 1000)}},
        {"a left margin past the end", Fw::AnchorLeft, {0, 0, 10, 10}, Max, {Point(Max, 0), Point(Max, 9)}},
        {"a right margin past the start", Fw::AnchorRight, {0, 0, Max, 10}, Max,
         {Point(Min, 0), Point(99 - Max, 9)}},
        {"a centre past the end", Fw::AnchorHorizontalCenter, {0, 0, 10, 10}, Max,
         {Point(Max - 4, 0), Point(Max, 9)}},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"w"});
        parent->setRect({0, 60, 100, 100});
        const UIWidgetPtr widget = child(parent, "w");
        widget->setRect(c.start);
        // Only the margin that acts on the anchored edge is set; the others keep their values and
        // cannot blur the result. The final branch covers both the left edge and the horizontal
        // centre.
        if (c.edge == Fw::AnchorTop)
            widget->setMarginTop(c.margin);
        else if (c.edge == Fw::AnchorBottom)
            widget->setMarginBottom(c.margin);
        else if (c.edge == Fw::AnchorRight)
            widget->setMarginRight(c.margin);
        else
            widget->setMarginLeft(c.margin);
        widget->addAnchor(c.edge, "parent", c.edge);
        EXPECT_EQ(widget->getRect(), c.expected) << c.name;
        parent->destroy();
    }
}

// "prev" and "next" are looked up by position among the parent's children instead of by id. At
// either end of the list there is no such sibling, and the anchor is then passed over without an
// error.
TEST_F(AnchorLayoutTest, NeighboursByPosition)
{
    const UIWidgetPtr parent = makeParent("p", {"first", "second", "third"});
    parent->setRect({0, 0, 100, 100});
    // All three start on the same rectangle, so any difference afterwards comes from an anchor.
    for (const UIWidgetPtr& widget : parent->getChildren())
        widget->setRect({30, 30, 10, 10});

    child(parent, "first")->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
    EXPECT_EQ(child(parent, "first")->getRect(), Rect(30, 30, 10, 10)) << "no previous sibling: skipped";
    child(parent, "second")->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
    EXPECT_EQ(child(parent, "second")->getY(), 39) << "edges are inclusive: on the last row of the first";
    // The third widget is still at x 30 with width 10, so its right edge, 39, becomes the left
    // edge of the second.
    child(parent, "second")->addAnchor(Fw::AnchorLeft, "next", Fw::AnchorRight);
    EXPECT_EQ(child(parent, "second")->getX(), 39);
    child(parent, "third")->addAnchor(Fw::AnchorTop, "next", Fw::AnchorBottom);
    EXPECT_EQ(child(parent, "third")->getRect(), Rect(30, 30, 10, 10)) << "no next sibling: skipped";
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(AnchorLayoutTest, AnAnchorRetargetedBetweenTheParentAndASiblingFollowsEachTarget)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 100, 100});
    const UIWidgetPtr a = child(parent, "a");
    child(parent, "b")->setRect({0, 30, 10, 10});
    const struct
    {
        const char* target;
        Fw::AnchorEdge edge;
        // Expected top of "a" after the step. The parent covers rows 0 to 99, so its centre is 49;
        // "b" covers rows 30 to 39.
        int32_t y;
    } steps[] = {
        {"parent", Fw::AnchorTop, 0},
        {"b", Fw::AnchorBottom, 39},
        {"parent", Fw::AnchorBottom, 99},
        {"b", Fw::AnchorTop, 30},
        {"parent", Fw::AnchorVerticalCenter, 49},
    };
    // Each step anchors the same edge again, so it replaces the target of the one existing anchor.
    // Switching back and forth shows that nothing of the previous target, parent or sibling, is
    // still used.
    for (const auto& [target, edge, y] : steps) {
        a->addAnchor(Fw::AnchorTop, target, edge);
        EXPECT_EQ(a->getY(), y) << target << " " << static_cast<int>(edge);
    }
    // Five additions for one edge leave a single entry in the list.
    EXPECT_EQ(a->getAnchors(), std::vector<Fw::AnchorEdge>{Fw::AnchorTop});
}

TEST_F(AnchorLayoutTest, GroupsAddedAndRemovedByHandlersMidPassLeaveTheOthersPlaced)
{
    // Columns c<i> hang on the parent, t<i> below c<i>; some columns' handlers
    // drop groups (their own, another column's, a widget's placing them) and
    // add one, whichever order the pass takes them in.
    constexpr int count = 12;
    // The columns are 8 wide and 10 apart, so a widget that takes over another column's position
    // is noticed by its x.
    constexpr int32_t height = 10;
    g_lua.registerClass<HookedWidget, UIWidget>();
    const UIWidgetPtr parent = make("p");
    parent->setRect({0, 0, 400, 400});
    std::vector<std::shared_ptr<HookedWidget>> columns;
    std::vector<UIWidgetPtr> below;
    for (int i = 0; i < count; ++i) {
        auto column = std::make_shared<HookedWidget>();
        column->setId(fmt::format("c{}", i));
        column->setLayout(std::make_shared<UILayout>(nullptr));
        parent->addChild(column);
        columns.push_back(column);
        below.push_back(make(fmt::format("t{}", i)));
        parent->addChild(below.back());
    }
    const UIWidgetPtr late = make("late");
    parent->addChild(late);
    const UIAnchorLayoutPtr layout = anchorsOf(parent);
    // Without this, every addition below would run a pass of its own. The explicit update() after
    // enabling then places all the columns and the widgets under them together.
    layout->disableUpdates();
    for (int i = 0; i < count; ++i) {
        columns[i]->setRect({0, 0, 8, height});
        columns[i]->setMarginLeft(10 * i);
        columns[i]->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        columns[i]->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        below[i]->setRect({0, 0, 8, height});
        below[i]->addAnchor(Fw::AnchorTop, columns[i]->getId(), Fw::AnchorBottom);
        below[i]->addAnchor(Fw::AnchorLeft, columns[i]->getId(), Fw::AnchorLeft);
    }
    late->setRect({0, 0, 5, 5});
    layout->enableUpdates();
    layout->update();
    // Makes sure the first placement worked before the hooks are set; top 9 is the inclusive
    // bottom of a column at y 0 with height 10.
    ASSERT_EQ(below[0]->getRect(), Rect(0, height - 1, 8, height));

    // Runs while the pass is still going through the groups: it removes the group being placed,
    // one of another column and one of a dependent widget, and adds a group the pass did not start
    // with. The pass must survive each of these changes.
    columns[3]->hook = [&] {
        columns[3]->breakAnchors();
        columns[4]->breakAnchors();
        below[5]->breakAnchors();
        late->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorBottom);
    };
    // Column 7 may be placed on its own turn or because t7 asked for it, so this can remove the
    // very group whose placement is waiting for the column.
    columns[7]->hook = [&] { below[7]->breakAnchors(); };
    // Moving the parent down by 50 starts the pass that triggers both hooks.
    parent->setRect({0, 50, 400, 400});

    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // Column 4 may have been placed before or after its group was removed, depending on the
        // order of the pass, so its position is left open. Column 3 is checked, since its hook
        // runs only once it has been moved.
        if (i != 4)
            EXPECT_EQ(columns[i]->getRect(), Rect(10 * i, 50, 8, height));
        // The same goes for t5 and t7, whose own groups are removed, and for t4, which follows
        // column 4. t3 still has to follow column 3, which keeps its new rectangle after losing
        // its anchors.
        if (i != 4 && i != 5 && i != 7)
            EXPECT_EQ(below[i]->getRect(), Rect(10 * i, 50 + height - 1, 8, height));
    }
    EXPECT_FALSE(layout->hasAnchors(columns[3]));
    EXPECT_FALSE(layout->hasAnchors(below[7]));
    EXPECT_EQ(late->getY(), 0) << "a group added during a pass waits for the next one";
    poll();
    // The pending update has run in poll(): the parent covers rows 50 to 449 and the widget's top
    // is tied to its bottom edge.
    EXPECT_EQ(late->getY(), 449);
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// Counts layout updates through the parent's onLayoutUpdate event: an operation that leaves the
// anchors as they were must cause none.
TEST_F(AnchorLayoutTest, OnlyAChangedAnchorUpdates)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    const UIWidgetPtr widget = child(parent, "a");
    listen(parent, "onLayoutUpdate");
    struct Step
    {
        const char* name;
        std::function<void()> act;
        size_t updates;
    };
    // The steps build on each other and cannot be reordered: each starts with the anchors the
    // previous one left. fill() and centerIn() count one update per anchor, four and two, whereas
    // breakAnchors() counts one for the whole group and clearAnchors() none.
    const Step steps[] = {
        {"a new anchor", [&] { widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop); }, 1},
        {"the same anchor again", [&] { widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop); }, 0},
        {"another target edge", [&] { widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorBottom); }, 1},
        {"another target", [&] { widget->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom); }, 1},
        {"removing an edge without anchor", [&] { widget->removeAnchor(Fw::AnchorLeft); }, 0},
        {"removing the anchor", [&] { widget->removeAnchor(Fw::AnchorTop); }, 1},
        {"removing it again", [&] { widget->removeAnchor(Fw::AnchorTop); }, 0},
        {"fill: four new anchors", [&] { widget->fill("parent"); }, 4},
        {"fill again", [&] { widget->fill("parent"); }, 0},
        {"breaking the anchors", [&] { widget->breakAnchors(); }, 1},
        {"breaking them again", [&] { widget->breakAnchors(); }, 0},
        {"centerIn: two new anchors", [&] { widget->centerIn("b"); }, 2},
        {"clearing them", [&] { widget->clearAnchors(); }, 0},
    };
    for (const Step& step : steps) {
        // Drops the events of the earlier steps, so the size checked below is that of this step
        // alone.
        clearEvents();
        step.act();
        EXPECT_EQ(events().size(), step.updates) << step.name;
    }
}

// Removing an anchor keeps its entry and only sets the target edge to AnchorNone, which is also
// the answer for an edge that never had an anchor. getAnchors() therefore lists such an edge, and
// getAnchorType() is what tells whether it still has a target.
TEST_F(AnchorLayoutTest, ARemovedAnchorStaysListedWithoutTarget)
{
    const UIWidgetPtr parent = makeParent("p", {"w"});
    parent->setRect({0, 0, 100, 100});
    const UIWidgetPtr widget = child(parent, "w");
    widget->setRect({0, 0, 10, 10});
    widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorHorizontalCenter);
    widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorVerticalCenter);
    widget->removeAnchor(Fw::AnchorLeft);
    EXPECT_EQ(widget->getAnchors(), (std::vector<Fw::AnchorEdge>{Fw::AnchorLeft, Fw::AnchorTop}));
    EXPECT_EQ(widget->getAnchorType(Fw::AnchorLeft), Fw::AnchorNone);
    EXPECT_EQ(widget->getAnchorType(Fw::AnchorTop), Fw::AnchorVerticalCenter);
    EXPECT_EQ(widget->getAnchorType(Fw::AnchorBottom), Fw::AnchorNone);

    // The parent's centre goes from 49 to 99 on both axes. Only y follows, since the left anchor
    // was removed while x was 49.
    parent->setRect({0, 0, 200, 200});
    EXPECT_EQ(widget->getRect(), Rect(49, 99, 10, 10)) << "the removed anchor no longer moves the widget";

    // Re-added, it keeps its place ahead of the top anchor.
    widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    EXPECT_EQ(widget->getAnchors(), (std::vector<Fw::AnchorEdge>{Fw::AnchorLeft, Fw::AnchorTop}));
    EXPECT_EQ(widget->getX(), 0);

    // Clearing and breaking differ: clearing empties the group but leaves it registered, so the
    // widget still counts as anchored, while breaking removes the group itself.
    widget->clearAnchors();
    EXPECT_TRUE(widget->getAnchors().empty());
    EXPECT_TRUE(widget->isAnchored()) << "the cleared group stays";
    widget->breakAnchors();
    EXPECT_FALSE(widget->isAnchored());
}

// Anchors need a parent with an anchor layout. Two ways of not having one are covered: no parent
// at all, and a parent with a plain UILayout.
TEST_F(AnchorLayoutTest, WidgetOperationsWithoutAnAnchorLayout)
{
    const UIWidgetPtr loose = make("loose");
    const UIWidgetPtr parent = makeParent("p", {"boxed"});
    parent->setLayout(std::make_shared<UILayout>(parent));
    const UIWidgetPtr boxed = child(parent, "boxed");
    // Four calls give four errors per widget. fill() and centerIn() report the missing layout once
    // each, not once for each anchor they would add.
    for (const UIWidgetPtr& widget : {loose, boxed}) {
        widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        widget->removeAnchor(Fw::AnchorTop);
        widget->fill("parent");
        widget->centerIn("parent");
        const std::string error =
            fmt::format("cannot add anchors to widget '{}': the parent doesn't use anchors layout", widget->getId());
        EXPECT_EQ(log.count(Fw::LogError, error), 4) << widget->getId();
        // These stay silent.
        widget->breakAnchors();
        widget->clearAnchors();
        EXPECT_TRUE(widget->getAnchors().empty());
        EXPECT_EQ(widget->getAnchorType(Fw::AnchorTop), Fw::AnchorNone);
    }
    // Four for each of the two widgets, so the calls after them added no further error.
    EXPECT_EQ(log.count(Fw::LogError), 8);

    // A destroyed widget: nothing at all.
    const UIWidgetPtr anchored = makeParent("q", {"gone"});
    // Held by this reference, the widget object is still there after destroy(), so calling it is
    // valid; the calls must then neither anchor nor log, and the count stays at 8.
    const UIWidgetPtr gone = child(anchored, "gone");
    gone->destroy();
    gone->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    gone->fill("parent");
    EXPECT_EQ(log.count(Fw::LogError), 8);
}

TEST_F(AnchorLayoutTest, ALeavingChildTakesItsAnchorsAlong)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 100, 100});
    child(parent, "a")->fill("parent");
    const UIWidgetPtr b = child(parent, "b");
    b->setRect({0, 0, 10, 10});
    // "a" fills the parent from 0 to 99, so its centre, and with it the left edge of "b", is at
    // 49.
    b->addAnchor(Fw::AnchorLeft, "a", Fw::AnchorHorizontalCenter);
    ASSERT_EQ(b->getX(), 49);

    // Keeps the child alive while it is outside the parent, so the same object can be added again.
    const UIWidgetPtr a = child(parent, "a");
    parent->removeChild(a);
    EXPECT_FALSE(anchorsOf(parent)->hasAnchors(a));
    // Coming back does not restore the anchors, but the child still has its old rectangle, which
    // is why "b" finds the centre at 49 again.
    parent->addChild(a);
    EXPECT_TRUE(a->getAnchors().empty());
    EXPECT_EQ(b->getX(), 49) << "an anchor to a child without anchors uses its rectangle as it is";
}

// A child without anchors of its own still moves, when it leaves, the
// siblings that name it by position: "prev" and "next" find another one.
TEST_F(AnchorLayoutTest, ALeavingChildWithoutAnchorsMovesTheSiblingsBesideIt)
{
    const struct
    {
        const char* name;
        Fw::AnchorEdge edge;
        const char* target;
        Fw::AnchorEdge targetEdge;
        const char* anchored;
        // The sibling the anchored one follows once "b" has left.
        const char* follows;
    } cases[] = {
        {"the one after, below prev", Fw::AnchorTop, "prev", Fw::AnchorBottom, "c", "a"},
        {"the one before, above next", Fw::AnchorBottom, "next", Fw::AnchorTop, "a", "c"},
    };
    for (const auto& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
        parent->setRect({0, 0, 100, 300});
        // The three stand 100 rows apart, so following the wrong sibling gives a clearly different
        // value. In the first case "c" has its top at 109 while "b" is there and at 9, the bottom
        // of "a", once it has left.
        child(parent, "a")->setRect({0, 0, 10, 10});
        child(parent, "b")->setRect({0, 100, 10, 10});
        child(parent, "c")->setRect({0, 200, 10, 10});
        const UIWidgetPtr anchored = child(parent, c.anchored);
        anchored->addAnchor(c.edge, c.target, c.targetEdge);
        const UIWidgetPtr follows = child(parent, c.follows);

        parent->removeChild(child(parent, "b"));
        // The edge read from the followed sibling mirrors the case: its bottom for a widget hung
        // below, its top for one standing above. In the second case the bottom of "a" goes from
        // 100 to 200.
        const int32_t expected = c.edge == Fw::AnchorTop ? follows->getRect().getBottom() : follows->getY();
        EXPECT_EQ(c.edge == Fw::AnchorTop ? anchored->getY() : anchored->getRect().getBottom(), expected) << c.name;
        parent->destroy();
    }
}

TEST_F(AnchorLayoutTest, TargetsArePlacedFirstWhateverTheOrderOfTheGroups)
{
    // A chain in both directions of the child list, over both axes:
    // d under c under parent's top, b right of c, a right of b, e centred on a.
    struct Anchor
    {
        const char* widget;
        Fw::AnchorEdge edge;
        const char* target;
        Fw::AnchorEdge targetEdge;
    };
    // "prev" and "next" depend on the child order a, b, c, d, e: the previous of "d" and the next
    // of "b" are both "c".
    const Anchor anchors[] = {
        {"c", Fw::AnchorTop, "parent", Fw::AnchorTop},
        {"c", Fw::AnchorLeft, "parent", Fw::AnchorLeft},
        {"d", Fw::AnchorTop, "prev", Fw::AnchorBottom},
        {"d", Fw::AnchorLeft, "c", Fw::AnchorLeft},
        {"b", Fw::AnchorLeft, "next", Fw::AnchorRight},
        {"b", Fw::AnchorTop, "d", Fw::AnchorBottom},
        {"a", Fw::AnchorLeft, "b", Fw::AnchorRight},
        {"a", Fw::AnchorBottom, "b", Fw::AnchorTop},
        {"e", Fw::AnchorHorizontalCenter, "a", Fw::AnchorHorizontalCenter},
        {"e", Fw::AnchorVerticalCenter, "a", Fw::AnchorVerticalCenter},
    };
    // Traced from "c" at (0, 0): "d" starts at its bottom, 9; "b" at its right edge, 9, and the
    // bottom of "d", 18; "a" at the right edge of "b", 18, with its bottom on row 18 and so its
    // top at 9; "e" shares the centre of "a".
    const std::vector<std::pair<std::string, Rect>> expected = {
        {"a", {18, 9, 10, 10}}, {"b", {9, 18, 10, 10}}, {"c", {0, 0, 10, 10}},
        {"d", {0, 9, 10, 10}},  {"e", {18, 9, 10, 10}},
    };
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Shuffling changes the order in which groups are created and anchors are added to them.
        // The fixed seeds make a failing order repeatable, and the message names the seed.
        std::vector<Anchor> order(std::begin(anchors), std::end(anchors));
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        const UIWidgetPtr parent = makeParent("p", {"a", "b", "c", "d", "e"});
        parent->setRect({0, 0, 100, 100});
        for (const UIWidgetPtr& widget : parent->getChildren())
            widget->setRect({50, 50, 10, 10});
        const UIAnchorLayoutPtr layout = anchorsOf(parent);
        // The anchors must all be known before the first placement, otherwise each addition would
        // place the widgets step by step and the order within one pass would not be put to the
        // test.
        layout->disableUpdates();
        for (const Anchor& anchor : order)
            child(parent, anchor.widget)->addAnchor(anchor.edge, anchor.target, anchor.targetEdge);
        layout->enableUpdates();
        layout->update();
        for (const auto& [id, rect] : expected)
            EXPECT_EQ(child(parent, id)->getRect(), rect) << "seed " << seed << ", " << id;
        parent->destroy();
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(AnchorLayoutTest, TwoWidgetsAnchoredToEachOtherLogOnceAndAreBothPlaced)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 100, 100});
    const UIWidgetPtr a = child(parent, "a");
    const UIWidgetPtr b = child(parent, "b");
    const UIAnchorLayoutPtr layout = anchorsOf(parent);
    // Keeps the cycle from being placed, and logged, while it is only half built, so that the log
    // holds nothing but the messages of the passes started below.
    layout->disableUpdates();
    a->setRect({0, 0, 10, 10});
    b->setRect({20, 50, 10, 10});
    a->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom);
    b->addAnchor(Fw::AnchorTop, "a", Fw::AnchorTop);
    layout->enableUpdates();

    // Started at a: b's anchor on a, whose placement is under way, closes the
    // cycle and is left out, so b stays; a is placed below b.
    unresolveAll(parent);
    // Asking for "a" places its target "b" first, and "b" in turn asks for "a". With its anchor
    // left out, "b" stays on rows 50 to 59 and the top of "a" becomes 59. Both groups must end up
    // resolved, or a later request would walk the cycle again.
    EXPECT_TRUE(layout->updateWidget(a, layout->getAnchorGroup(a.get()), nullptr));
    EXPECT_EQ(log.texts(), Strings{cycleError("a", "p")});
    EXPECT_EQ(b->getRect(), Rect(20, 50, 10, 10));
    EXPECT_EQ(a->getRect(), Rect(0, 59, 10, 10));
    EXPECT_TRUE(layout->getAnchorGroup(a.get())->isResolved());
    EXPECT_TRUE(layout->getAnchorGroup(b.get())->isResolved());

    // A whole pass, whichever widget it starts at: one message, both placed.
    layout->update();
    // One message from the direct call and one from the whole pass.
    ASSERT_EQ(log.count(Fw::LogError, "is recursively anchored to itself"), 2);
    // The starting widget depends on the order in which the layout goes through its groups, so
    // both outcomes are accepted. The message names the widget the pass started at, and that one
    // is placed last, from the final rectangle of the other.
    if (log.texts().back() == cycleError("a", "p")) {
        EXPECT_EQ(a->getY(), b->getRect().y2) << "started at a: a placed last";
    } else {
        EXPECT_EQ(log.texts().back(), cycleError("b", "p"));
        EXPECT_EQ(b->getY(), a->getY()) << "started at b: b placed last";
    }
}

// A cycle read from rectangles the same pass moves would move its widgets
// anew in every pass, each asking for the next: the layout must settle.
TEST_F(AnchorLayoutTest, AnchorsInACycleSettleWithinOnePoll)
{
    // Covers cycles of one, two and three widgets, on both axes, and one reached only through a
    // widget that is not part of it.
    const struct
    {
        const char* name;
        std::vector<std::string> ids;
        // widget index, anchored edge, target id, target edge
        std::vector<std::tuple<size_t, Fw::AnchorEdge, std::string, Fw::AnchorEdge>> anchors;
    } cases[] = {
        {"a widget below itself", {"a"}, {{0, Fw::AnchorTop, "a", Fw::AnchorBottom}}},
        {"a widget right of itself", {"a"}, {{0, Fw::AnchorLeft, "a", Fw::AnchorRight}}},
        {"two below each other", {"a", "b"}, {{0, Fw::AnchorTop, "b", Fw::AnchorBottom}, {1, Fw::AnchorTop, "a", Fw::AnchorBottom}}},
        // The second of two children sharing an id: its target id finds itself.
        {"the later of two with one id below the earlier", {"box", "box"}, {{1, Fw::AnchorTop, "box", Fw::AnchorBottom}}},
        {"three round, entered from outside", {"x", "a", "b", "c"},
         {{0, Fw::AnchorTop, "a", Fw::AnchorBottom}, {1, Fw::AnchorTop, "b", Fw::AnchorBottom},
          {2, Fw::AnchorTop, "c", Fw::AnchorBottom}, {3, Fw::AnchorTop, "a", Fw::AnchorBottom}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log goes on across the cases, so a new message is recognised by a higher count and
        // not by an absolute one.
        const int errorsBefore = log.count(Fw::LogError, "is recursively anchored to itself");
        const UIWidgetPtr parent = make("p");
        parent->setRect({0, 0, 100, 100});
        std::vector<UIWidgetPtr> children;
        for (const std::string& id : c.ids) {
            children.push_back(make(id));
            parent->addChild(children.back());
            children.back()->setRect({0, 0, 10, 10});
        }
        // The child is picked by its index because two children of one case share an id and could
        // not be told apart by it.
        for (const auto& [index, edge, target, targetEdge] : c.anchors)
            children[index]->addAnchor(edge, target, targetEdge);

        // Reaching the guard would mean that the passes kept asking for one another instead of
        // coming to rest.
        EXPECT_LT(layoutPassesInOnePoll(parent), LayoutPassGuard);
        EXPECT_GT(log.count(Fw::LogError, "is recursively anchored to itself"), errorsBefore);
        std::vector<Rect> settled;
        for (const UIWidgetPtr& widget : children)
            settled.push_back(widget->getRect());
        // Settled has to mean stable: after one more requested update, a poll must run no further
        // pass and every rectangle must be unchanged.
        parent->updateLayout();
        EXPECT_EQ(layoutPassesInOnePoll(parent), 0) << "settled: nothing placed again";
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(children[i]->getRect(), settled[i]) << "child " << i;
        parent->destroy();
    }
}

// "x" is not part of the cycle but leads into it. The walk has to notice that it is back at "a",
// although it did not start there; a check against the starting widget alone would go round for
// ever.
TEST_F(AnchorLayoutTest, ACycleEnteredFromOutsideEnds)
{
    // x hangs below a; a, b and c follow each other round.
    const UIWidgetPtr parent = makeParent("p", {"x", "a", "b", "c"});
    parent->setRect({0, 0, 100, 100});
    const UIAnchorLayoutPtr layout = anchorsOf(parent);
    layout->disableUpdates();
    for (const UIWidgetPtr& widget : parent->getChildren())
        widget->setRect({0, 0, 10, 10});
    child(parent, "x")->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
    child(parent, "a")->addAnchor(Fw::AnchorTop, "b", Fw::AnchorTop);
    child(parent, "b")->addAnchor(Fw::AnchorTop, "c", Fw::AnchorTop);
    child(parent, "c")->addAnchor(Fw::AnchorTop, "a", Fw::AnchorTop);
    // Puts "a" away from the row the cycle settles on, so finding it at 0 below proves that it was
    // really moved.
    child(parent, "a")->setY(30);
    layout->enableUpdates();

    unresolveAll(parent);
    const UIWidgetPtr x = child(parent, "x");
    // The walk goes x, a, b, c and back to a, so the message names "a", the widget at which the
    // cycle closes, and not "x".
    EXPECT_TRUE(layout->updateWidget(x, layout->getAnchorGroup(x.get()), nullptr));
    EXPECT_EQ(log.texts(), Strings{cycleError("a", "p")});
    // c's anchor on a closes the cycle and is left out: c stays, b and a follow it.
    for (const char* id : {"a", "b", "c"})
        EXPECT_EQ(child(parent, id)->getY(), 0) << id;
    // "a" has settled at y 0 with height 10, so its bottom edge is 9.
    EXPECT_EQ(x->getY(), 9);
    for (const UIWidgetPtr& widget : parent->getChildren())
        EXPECT_TRUE(layout->getAnchorGroup(widget.get())->isResolved()) << widget->getId();

    // Whole passes end too, with one message each.
    layout->update();
    layout->update();
    // One message from the direct call and one from each of the two whole passes.
    EXPECT_EQ(log.count(Fw::LogError, "is recursively anchored to itself"), 3);
    EXPECT_EQ(x->getY(), 9);
}

TEST_F(AnchorLayoutTest, ALongChainIsPlacedWithoutDeepRecursion)
{
    // Each child below the previous one, the first at the parent's top: the
    // pass may start anywhere in the chain.
    constexpr int32_t count = 100000;
    const UIWidgetPtr parent = make("p");
    parent->setRect({0, 0, 50, 50});
    parent->addChild(std::make_shared<UIWidget>());
    const UIAnchorLayoutPtr layout = anchorsOf(parent);
    // From here on the remaining 99999 children and their anchors are added without a pass for
    // each of them.
    layout->disableUpdates();
    for (int32_t i = 1; i < count; ++i)
        parent->addChild(std::make_shared<UIWidget>());
    for (const UIWidgetPtr& widget : parent->getChildrenList()) {
        // A height of 2 puts the inclusive bottom one row below the top, so every widget starts
        // exactly one row under the previous one.
        widget->setRect({0, 0, 5, 2});
        widget->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
        widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    }
    // Replaces the "prev" anchor set in the loop, which has no sibling to find for the first
    // child, and so gives the chain its fixed start at y 0.
    parent->getFirstChild()->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    parent->getFirstChild()->setMarginLeft(3);
    layout->enableUpdates();
    layout->update();
    // Mismatches are counted and checked once, so a broken chain gives one failure instead of up
    // to 100000.
    int32_t wrong = 0;
    int32_t y = 0;
    for (const UIWidgetPtr& widget : parent->getChildrenList()) {
        // Only the first child has a left margin, so x is 3 there and 0 for the rest: a margin
        // belongs to its own widget and is not handed down the chain.
        wrong += widget->getRect() != Rect(widget == parent->getFirstChild() ? 3 : 0, y, 5, 2);
        y += 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(parent->getLastChild()->getY(), count - 1);
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

// A batch given to addAnchors() must end in the same rectangle and anchor list as separate
// addAnchor() calls, with one layout update for the whole batch.
TEST_F(AnchorLayoutTest, AnchorsAddedTogetherPlaceTheWidgetOnceWhereOneByOneWouldEnd)
{
    using Spec = UIAnchorLayout::AnchorSpec;
    struct Case
    {
        const char* name;
        std::vector<Spec> anchors;
        // Layout updates of the batch given once, then again.
        size_t updates;
        size_t updatesAgain;
    };
    // Giving the batch again normally changes nothing and costs no update. The retargeting case is
    // the exception: its top anchor has ended on "s", the repeated batch moves it to the parent
    // and back to "s", and that counts as a change even though the outcome is the same.
    const Case cases[] = {
        {"below a sibling", {{Fw::AnchorLeft, "parent", Fw::AnchorLeft}, {Fw::AnchorTop, "s", Fw::AnchorBottom}}, 1, 0},
        {"stretched across",
         {{Fw::AnchorLeft, "s", Fw::AnchorRight},
          {Fw::AnchorRight, "parent", Fw::AnchorRight},
          {Fw::AnchorTop, "parent", Fw::AnchorTop}},
         1,
         0},
        {"one edge retargeted", {{Fw::AnchorTop, "parent", Fw::AnchorTop}, {Fw::AnchorTop, "s", Fw::AnchorTop}}, 1, 1},
        {"the same anchor twice",
         {{Fw::AnchorLeft, "parent", Fw::AnchorLeft}, {Fw::AnchorLeft, "parent", Fw::AnchorLeft}},
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parents are built identically, so the way the anchors are added is the only
        // difference between them.
        const auto build = [this](const char* name) {
            const UIWidgetPtr parent = makeParent(name, {"s", "w"});
            parent->setRect({0, 0, 200, 100});
            child(parent, "s")->setRect({30, 20, 69, 49});
            child(parent, "s")->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
            child(parent, "w")->setRect({0, 0, 9, 9});
            child(parent, "w")->setMargin(3);
            return parent;
        };
        const UIWidgetPtr oneByOne = build("p1");
        for (const Spec& anchor : c.anchors)
            child(oneByOne, "w")->addAnchor(anchor.anchoredEdge, anchor.targetId, anchor.targetEdge);

        const UIWidgetPtr together = build("p2");
        listen(together, "onLayoutUpdate");
        clearEvents();
        // For the first case, "s" covers rows 0 to 48 after its own anchor, so with a margin of 3
        // the widget lands at x 3 and y 48 + 3 = 51.
        anchorsOf(together)->addAnchors(child(together, "w"), c.anchors);
        EXPECT_EQ(events().size(), c.updates);
        EXPECT_EQ(child(together, "w")->getRect(), child(oneByOne, "w")->getRect());
        EXPECT_EQ(child(together, "w")->getAnchors(), child(oneByOne, "w")->getAnchors());
        // The sibling it reads moves: it follows as the other does.
        for (const UIWidgetPtr& parent : {oneByOne, together})
            child(parent, "s")->setMarginTop(15);
        // In the first case "s" now covers rows 15 to 63 and the widget has to be at 66. This
        // shows that a batch also registers what the widget depends on, not just its first
        // position.
        EXPECT_EQ(child(together, "w")->getRect(), child(oneByOne, "w")->getRect());

        clearEvents();
        anchorsOf(together)->addAnchors(child(together, "w"), c.anchors);
        EXPECT_EQ(events().size(), c.updatesAgain);
    }
}

// Starts with a parent that has no children and adds anchors only once three are there, so widgets
// added before the first anchor must still be found as targets and followed later.
TEST_F(AnchorLayoutTest, ChildrenAddedBeforeAnyAnchorUpdateTheLayoutAndAreReadOnceAnchored)
{
    const UIWidgetPtr parent = makeParent("p", {});
    parent->setRect({0, 0, 100, 100});
    listen(parent, "onLayoutUpdate");
    clearEvents();
    for (const char* id : {"a", "b", "c"}) {
        const UIWidgetPtr added = make(id);
        added->setRect({0, 0, 10, 10});
        parent->addChild(added);
    }
    EXPECT_EQ(events().size(), 3u) << "one update per child, anchored or not";

    // The first anchors: the widgets read from then on follow what they read.
    child(parent, "b")->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
    // "a" has no anchor yet, so the margin takes effect with the next line, which moves it to y
    // 20. "b" was tied to it earlier and has to come along to 29.
    child(parent, "a")->setMarginTop(20);
    child(parent, "a")->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    EXPECT_EQ(child(parent, "a")->getY(), 20);
    EXPECT_EQ(child(parent, "b")->getY(), 29) << "the bottom edge is the last row";

    // A child added now, anchored to the last one, is placed below it at once.
    const UIWidgetPtr last = make("d");
    last->setRect({0, 0, 10, 10});
    parent->addChild(last);
    last->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
    // "d" was placed when "c" still had its bottom at 9. Moving "c" below "b", to rows 38 to 47,
    // must place "d" again, at 47, without touching its own anchor.
    child(parent, "c")->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom);
    EXPECT_EQ(child(parent, "c")->getY(), 38);
    EXPECT_EQ(last->getY(), 47);
}
