/*
 * Checks how a widget tree is searched by point, id, state, distance and containing parent, and
 * which widgets a mouse event would be offered to. SetUp builds the same small screen for each
 * test, with overlapping panels, a phantom and a panel outside its parent; a test then changes
 * single widgets and searches again. Results are compared as ids, where an empty id stands for no
 * widget. Later siblings lie on top, so the order in which the panels are added decides many of
 * the answers.
 */
#include "support/WidgetTest.h"

#include "framework/html/HtmlNode.h"

namespace {

// A screen of overlapping panels:
//   screen 0,0 200x200
//     back    0,0 100x100      (children: deep 10,10 20x20)
//     front  50,50 100x100     (children: ghost 60,60 10x10, phantom)
//     off   300,300 10x10
class WidgetFinderTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then each parent before its children. "front" is added
        // after "back" and so covers it from 50,50 to 99,99.
        WidgetTest::SetUp();
        screen = placed("screen", nullptr, {0, 0, 200, 200});
        back = placed("back", screen, {0, 0, 100, 100});
        deep = placed("deep", back, {10, 10, 20, 20});
        front = placed("front", screen, {50, 50, 100, 100});
        ghost = placed("ghost", front, {60, 60, 10, 10});
        ghost->setPhantom(true);
        off = placed("off", screen, {300, 300, 10, 10});
    }

    // Rectangles are in screen coordinates, not relative to the parent. A null parent leaves the
    // widget unattached, for the root or for a later addChild.
    UIWidgetPtr placed(const std::string& id, const UIWidgetPtr& parent, const Rect& rect)
    {
        UIWidgetPtr widget = make(id);
        widget->setRect(rect);
        if (parent)
            parent->addChild(widget);
        return widget;
    }

    static Strings ids(const UIWidgetList& widgets)
    {
        Strings result;
        for (const UIWidgetPtr& widget : widgets)
            result.push_back(widget->getId());
        return result;
    }
    // Maps a null result to an empty id, so that a failed lookup can be compared like any other.
    static std::string id(const UIWidgetPtr& widget) { return widget ? widget->getId() : ""; }

    UIWidgetPtr screen, back, deep, front, ghost, off;
};

}

TEST_F(WidgetFinderTest, PointLookupsFindTheTopmostWidget)
{
    struct Case
    {
        Point point;
        std::string direct;
        std::string deepest;
        std::string deepestOrPhantom;
        Strings all;
    };
    // At 65,65 the phantom is skipped by the deepest lookup unless asked for, but the full list
    // has it in any case, and also "back" underneath. At 199,199 only the screen itself is hit,
    // and a receiver does not return itself.
    const Case cases[] = {
        {{15, 15}, "back", "deep", "deep", {"deep", "back"}},
        {{65, 65}, "front", "front", "ghost", {"ghost", "front", "back"}},
        {{75, 75}, "front", "front", "front", {"front", "back"}},
        {{199, 199}, "", "", "", {}},
        // Outside the screen's paddings: only a direct lookup asks the screen.
        {{305, 305}, "", "off", "off", {"off"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(id(screen->getChildByPos(c.point)), c.direct) << c.point;
        EXPECT_EQ(id(screen->recursiveGetChildByPos(c.point, false)), c.deepest) << c.point;
        EXPECT_EQ(id(screen->recursiveGetChildByPos(c.point, true)), c.deepestOrPhantom) << c.point;
        EXPECT_EQ(ids(screen->recursiveGetChildrenByPos(c.point)), c.all) << c.point;
    }
    // A clipping widget hides what lies outside its paddings; others do not.
    off->addChild(placed("far", nullptr, {400, 400, 5, 5}));
    EXPECT_EQ(id(screen->recursiveGetChildByPos({401, 401}, false)), "far");
    off->setClipping(true);
    // "far" lies outside "off", which now clips, so it can no longer be found, while the next line
    // shows that "off" itself still can.
    EXPECT_EQ(id(screen->recursiveGetChildByPos({401, 401}, false)), "");
    EXPECT_EQ(id(screen->recursiveGetChildByPos({305, 305}, false)), "off");
    screen->setClipping(true);
    // One level up the same rule hides "off", which lies outside the screen.
    EXPECT_EQ(id(screen->recursiveGetChildByPos({305, 305}, false)), "");
    EXPECT_TRUE(screen->recursiveGetChildrenByPos({305, 305}).empty());
    screen->setClipping(false);
    // Margins count for the margin search only.
    deep->setMargin(5);
    // The margin of 5 widens the 10,10 20x20 of "deep" to 5,5 30x30, which takes in 7,7; its plain
    // rectangle does not.
    EXPECT_EQ(ids(screen->recursiveGetChildrenByMarginPos({7, 7})), (Strings{"deep", "back"}));
    EXPECT_EQ(ids(screen->recursiveGetChildrenByPos({7, 7})), Strings{"back"});
}

TEST_F(WidgetFinderTest, MouseTargetsAreCollectedDeepestAndTopmostFirst)
{
    struct Case
    {
        Point point;
        Strings targets;
        bool stopped;
    };
    // Unlike the point lookups, the receiver is listed too, at the end. At 65,65 "front" stops the
    // search, so "back" below it is missing although the point lies inside it.
    const Case cases[] = {
        {{15, 15}, {"deep", "back", "screen"}, true},
        // The phantom is listed but does not stop the search below it.
        {{65, 65}, {"ghost", "front", "screen"}, true},
        {{305, 305}, {"off", "screen"}, true},
    };
    for (const Case& c : cases) {
        UIWidgetList targets;
        EXPECT_EQ(screen->collectMouseTargets(c.point, targets, false), c.stopped) << c.point;
        EXPECT_EQ(ids(targets), c.targets) << c.point;
    }
    // A widget from HTML is listed and passed like a phantom, unless it can be dragged.
    front->setHtmlNode(HtmlNode::createElement("div"));
    for (const bool draggable : {false, true}) {
        front->setDraggable(draggable);
        UIWidgetList targets;
        screen->collectMouseTargets({65, 65}, targets, false);
        // Not draggable, "front" lets the search go on to "back"; draggable, it stops the search
        // as an ordinary widget does.
        EXPECT_EQ(ids(targets), draggable ? (Strings{"ghost", "front", "screen"})
                                          : (Strings{"ghost", "front", "back", "screen"}));
    }
    front->setHtmlNode(nullptr);

    // A clipping receiver outside its paddings collects nothing, not even itself.
    screen->setClipping(true);
    UIWidgetList none;
    EXPECT_FALSE(screen->collectMouseTargets({305, 305}, none, false));
    EXPECT_TRUE(none.empty());
    screen->setClipping(false);

    // Disabled and hidden children are passed by, with their subtrees.
    back->setEnabled(false);
    UIWidgetList targets;
    screen->collectMouseTargets({15, 15}, targets, false);
    // "deep" is enabled itself but goes with its disabled parent, which leaves only the receiver.
    EXPECT_EQ(ids(targets), Strings{"screen"});

    UIWidgetList moveTargets;
    // "back" is still disabled here, which makes no difference: "front" ends the search before
    // "back" would be reached.
    EXPECT_TRUE(screen->collectMouseMoveTargets({65, 65}, {1, 1}, moveTargets));
    EXPECT_EQ(ids(moveTargets), (Strings{"ghost", "front", "screen"}));
}

TEST_F(WidgetFinderTest, IdLookupsSearchDownOrUp)
{
    // "ghost" is a grandchild, so the recursive search finds it and the search of direct children
    // on the next line does not.
    EXPECT_EQ(id(screen->recursiveGetChildById("ghost")), "ghost");
    EXPECT_EQ(id(screen->getChildById("ghost")), "");
    EXPECT_EQ(id(deep->backwardsGetWidgetById("front")), "front") << "a sibling of an ancestor";
    // On the way up, the children of each ancestor are compared but not entered, so the child of
    // "front" stays out of reach.
    EXPECT_EQ(id(deep->backwardsGetWidgetById("ghost")), "") << "not a cousin";
    // Children come before their parent, and siblings in the order they were added, the opposite
    // of the topmost-first searches.
    EXPECT_EQ(ids(screen->recursiveGetChildren()), (Strings{"deep", "back", "ghost", "front", "off"}));
}

TEST_F(WidgetFinderTest, StateLookupsSearchTopmostFirst)
{
    back->setChecked(true);
    deep->setChecked(true);
    front->setChecked(true);
    EXPECT_EQ(id(screen->getChildByState(Fw::CheckedState)), "front");
    // Topmost first among siblings, and children before their parent: "deep" comes ahead of
    // "back".
    EXPECT_EQ(ids(screen->recursiveGetChildrenByState(Fw::CheckedState)), (Strings{"front", "deep", "back"}));
    front->setChecked(false);
    EXPECT_EQ(id(screen->recursiveGetChildByState(Fw::CheckedState, false)), "deep");
    ghost->setChecked(true);
    front->setChecked(true);
    EXPECT_EQ(id(screen->recursiveGetChildByState(Fw::CheckedState, false)), "front") << "the phantom is passed";
    EXPECT_EQ(id(screen->recursiveGetChildByState(Fw::CheckedState, true)), "ghost");
    // The invalid state matches no child, even with several of them checked.
    EXPECT_EQ(id(screen->getChildByState(Fw::InvalidState)), "");
}

TEST_F(WidgetFinderTest, TheNearestVisibleChildByItsCentre)
{
    // Centres: back 49,49; front 99,99; off 304,304.
    EXPECT_EQ(id(screen->getNearestChild({0, 0})), "back");
    // 74 is 25 away from both 49 and 99. One pixel further, 75 is 26 from "back" and 24 from
    // "front", which wins on the next line.
    EXPECT_EQ(id(screen->getNearestChild({74, 74})), "back") << "a tie keeps the earlier child";
    EXPECT_EQ(id(screen->getNearestChild({75, 75})), "front");
    back->hide();
    EXPECT_EQ(id(screen->getNearestChild({0, 0})), "front");
    // "deep" has no children, so there is nothing to choose from.
    EXPECT_EQ(id(deep->getNearestChild({0, 0})), "");
}

TEST_F(WidgetFinderTest, AbsolutelyPositionedWidgetsAreContainedByTheirNearestPositionedAncestor)
{
    // Without absolute positioning the containing widget is simply the parent.
    EXPECT_EQ(id(deep->getContainingParent()), "back");
    deep->setPositionType(PositionType::Absolute);
    // No ancestor is positioned yet, so there is none to return; the parent does not serve as a
    // fallback.
    EXPECT_EQ(deep->getContainingParent(), nullptr);
    screen->setPositionType(PositionType::Relative);
    // "back" is nearer but not positioned, so it is passed over. Once it is absolute itself, it
    // counts as positioned and takes over from the screen.
    EXPECT_EQ(id(deep->getContainingParent()), "screen");
    back->setPositionType(PositionType::Absolute);
    EXPECT_EQ(id(deep->getContainingParent()), "back");
}
