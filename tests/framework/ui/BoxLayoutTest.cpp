#include "support/FixedAdvanceFont.h"
#include "support/WidgetTest.h"

#include "framework/graphics/FontManager.h"

#include <limits>
#include "framework/ui/layouts/UIHorizontalLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"

namespace {

// One child of a box, written for the horizontal layout.
struct Child
{
    int32_t width = 10;
    int32_t height = 10;
    bool fixedSize = false;
    bool visible = true;
    Fw::AlignmentFlag align = Fw::AlignCenter;
    // top, right, bottom, left
    std::array<int32_t, 4> margins{};
};

// A box case written for the horizontal layout; the vertical layout runs it
// with the axes exchanged and must give the exchanged rectangles.
struct BoxCase
{
    const char* name;
    Rect parentRect;
    std::array<int32_t, 4> paddings{};
    int8_t spacing = 0;
    bool alignEnd = false;
    bool fitChildren = false;
    std::vector<Child> children;
    std::vector<Rect> placed;
    // The parent's width after the poll when fitting.
    int32_t fitWidth = -1;
};

Rect flipped(const Rect& rect, bool vertical)
{
    return vertical ? Rect(Point(rect.y1, rect.x1), Point(rect.y2, rect.x2)) : rect;
}

Fw::AlignmentFlag flipped(Fw::AlignmentFlag align, bool vertical)
{
    if (!vertical)
        return align;
    int32_t flags = 0;
    const std::pair<int32_t, int32_t> swaps[] = {{Fw::AlignLeft, Fw::AlignTop},
                                                 {Fw::AlignRight, Fw::AlignBottom},
                                                 {Fw::AlignHorizontalCenter, Fw::AlignVerticalCenter}};
    for (const auto& [a, b] : swaps) {
        if (align & a)
            flags |= b;
        if (align & b)
            flags |= a;
    }
    return static_cast<Fw::AlignmentFlag>(flags);
}

// top, right, bottom, left as the exchanged axes see them: left, bottom, right, top.
std::array<int32_t, 4> flipped(const std::array<int32_t, 4>& edges, bool vertical)
{
    return vertical ? std::array<int32_t, 4>{edges[3], edges[2], edges[1], edges[0]} : edges;
}

class BoxLayoutTest : public WidgetTest
{
protected:
    // Builds the case in one orientation; the children keep their starting
    // rectangle (200, 200) 10 x 10 unless placed.
    UIWidgetPtr build(const BoxCase& c, bool vertical, std::shared_ptr<UIBoxLayout>& layout)
    {
        const UIWidgetPtr parent = make("parent");
        parent->setRect(flipped(c.parentRect, vertical));
        const auto paddings = flipped(c.paddings, vertical);
        parent->setPaddingTop(paddings[0]);
        parent->setPaddingRight(paddings[1]);
        parent->setPaddingBottom(paddings[2]);
        parent->setPaddingLeft(paddings[3]);
        if (vertical) {
            auto box = std::make_shared<UIVerticalLayout>(parent);
            box->setAlignBottom(c.alignEnd);
            layout = box;
        } else {
            auto box = std::make_shared<UIHorizontalLayout>(parent);
            box->setAlignRight(c.alignEnd);
            layout = box;
        }
        parent->setLayout(layout);
        layout->disableUpdates();
        layout->setSpacing(c.spacing);
        layout->setFitChildren(c.fitChildren);
        for (size_t i = 0; i < c.children.size(); ++i) {
            const Child& spec = c.children[i];
            const UIWidgetPtr child = make("c" + std::to_string(i));
            child->setRect(flipped(Rect(200, 200, spec.width, spec.height), vertical));
            child->setFixedSize(spec.fixedSize);
            child->setVisible(spec.visible);
            child->setTextAlign(flipped(spec.align, vertical));
            const auto margins = flipped(spec.margins, vertical);
            child->setMarginTop(margins[0]);
            child->setMarginRight(margins[1]);
            child->setMarginBottom(margins[2]);
            child->setMarginLeft(margins[3]);
            parent->addChild(child);
        }
        layout->enableUpdates();
        return parent;
    }
};

const BoxCase boxCases[] = {
    {.name = "spacing 3 between widths 10, 20, 30",
     .parentRect = {0, 0, 100, 40},
     .spacing = 3,
     .fitChildren = true,
     .children = {{.width = 10}, {.width = 20}, {.width = 30}},
     .placed = {{0, 0, 10, 40}, {13, 0, 20, 40}, {36, 0, 30, 40}},
     .fitWidth = 66},
    {.name = "from the right edge, last child first",
     .parentRect = {0, 0, 100, 40},
     .spacing = 3,
     .alignEnd = true,
     .fitChildren = true,
     .children = {{.width = 10}, {.width = 20}, {.width = 30}},
     .placed = {{33, 0, 10, 40}, {46, 0, 20, 40}, {69, 0, 30, 40}},
     .fitWidth = 66},
    {.name = "margins along the axis and paddings",
     .parentRect = {5, 5, 100, 40},
     .paddings = {2, 6, 3, 4},
     .spacing = 1,
     .fitChildren = true,
     .children = {{.width = 10, .margins = {0, 2, 0, 1}}, {.width = 20, .margins = {0, 0, 0, 5}}},
     .placed = {{10, 7, 10, 35}, {28, 7, 20, 35}},
     .fitWidth = 1 + 10 + 2 + 1 + 5 + 20 + 4 + 6},
    {.name = "unequal cross margins are split evenly",
     .parentRect = {0, 0, 50, 100},
     .children = {{.width = 10, .margins = {10, 0, 0, 0}}},
     .placed = {{0, 5, 10, 90}}},
    {.name = "a fixed-size child aligned to the bottom of a too small area",
     .parentRect = {0, 0, 50, 10},
     .children = {{.width = 10, .height = 20, .fixedSize = true, .align = Fw::AlignBottom}},
     .placed = {{0, 0, 10, 20}}},
    {.name = "fixed-size children by their alignment",
     .parentRect = {0, 0, 100, 50},
     .children = {{.height = 10, .fixedSize = true, .align = Fw::AlignTop, .margins = {3, 0, 0, 0}},
                  {.height = 10, .fixedSize = true, .align = Fw::AlignBottom, .margins = {0, 0, 4, 0}},
                  // An alignment across the axis is no alignment here.
                  {.height = 10, .fixedSize = true, .align = Fw::AlignLeft, .margins = {6, 0, 0, 0}},
                  {.height = 60, .fixedSize = true}},
     .placed = {{0, 3, 10, 10}, {10, 35, 10, 10}, {20, 17, 10, 10}, {30, 0, 10, 60}}},
    {.name = "hidden children take no space and add no spacing",
     .parentRect = {0, 0, 100, 40},
     .spacing = 3,
     .fitChildren = true,
     .children = {{.width = 10}, {.width = 50, .visible = false}, {.width = 30}},
     .placed = {{0, 0, 10, 40}, {200, 200, 50, 10}, {13, 0, 30, 40}},
     .fitWidth = 43},
    {.name = "no visible child: the parent fits its paddings",
     .parentRect = {0, 0, 100, 40},
     .paddings = {1, 6, 1, 4},
     .spacing = 3,
     .fitChildren = true,
     .children = {{.visible = false}},
     .placed = {{200, 200, 10, 10}},
     .fitWidth = 10},
    {.name = "negative spacing overlaps",
     .parentRect = {0, 0, 100, 40},
     .spacing = -56,
     .children = {{.width = 10}, {.width = 10}},
     .placed = {{0, 0, 10, 40}, {-46, 0, 10, 40}}},
};

}

TEST_F(BoxLayoutTest, ChildrenLineUpAlongTheAxisInBothOrientations)
{
    for (const bool vertical : {false, true}) {
        for (const BoxCase& c : boxCases) {
            std::shared_ptr<UIBoxLayout> layout;
            const UIWidgetPtr parent = build(c, vertical, layout);
            layout->update();
            const std::string name = std::string(c.name) + (vertical ? " (vertical)" : " (horizontal)");
            for (size_t i = 0; i < c.placed.size(); ++i)
                EXPECT_EQ(parent->getChildByIndex(static_cast<int32_t>(i + 1))->getRect(),
                          flipped(c.placed[i], vertical))
                    << name << ", child " << i;
            const Size before = parent->getSize();
            poll();
            if (c.fitWidth >= 0)
                EXPECT_EQ(vertical ? parent->getHeight() : parent->getWidth(), c.fitWidth) << name;
            else
                EXPECT_EQ(parent->getSize(), before) << name;
            parent->destroy();
        }
    }
}

TEST_F(BoxLayoutTest, TheVirtualOffsetIsTakenFromEveryPosition)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 100, 40});
    const auto layout = std::make_shared<UIHorizontalLayout>(parent);
    parent->setLayout(layout);
    child(parent, "a")->setWidth(10);
    child(parent, "b")->setWidth(10);
    parent->setVirtualOffset({7, 3});
    EXPECT_EQ(child(parent, "a")->getRect(), Rect(-7, -3, 10, 40));
    EXPECT_EQ(child(parent, "b")->getRect(), Rect(3, -3, 10, 40));
}

TEST_F(BoxLayoutTest, SizesAtTheEndOfTheIntRangeStopThereInsteadOfWrapping)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const UIWidgetPtr parent = makeParent("p", {"a", "b"});
        parent->setRect({0, 0, 300, 300});
        std::shared_ptr<UIBoxLayout> layout;
        if (vertical)
            layout = std::make_shared<UIVerticalLayout>(parent);
        else
            layout = std::make_shared<UIHorizontalLayout>(parent);
        layout->setFitChildren(true);
        parent->setLayout(layout);
        const UIWidgetPtr a = child(parent, "a");
        const UIWidgetPtr b = child(parent, "b");
        // The sum of the sizes along the axis and b's margin after it passes the end of the range.
        if (vertical) {
            a->setHeight(Max - 3);
            b->setHeight(1);
            b->setMarginBottom(Max);
        } else {
            a->setWidth(Max - 3);
            b->setWidth(1);
            b->setMarginRight(Max);
        }
        layout->update();
        poll();
        const Point at = b->getPosition();
        EXPECT_EQ(vertical ? at.y : at.x, Max - 3);
        EXPECT_EQ(vertical ? parent->getHeight() : parent->getWidth(), Max) << "the fitted size stops at the end";
        parent->destroy();
    }
}

TEST_F(BoxLayoutTest, SpacingFromAStyleKeepsEightSignedBits)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 300, 40});
    const auto layout = std::make_shared<UIHorizontalLayout>(parent);
    parent->setLayout(layout);
    child(parent, "a")->setWidth(10);
    child(parent, "b")->setWidth(10);
    const ZRMLNodePtr style = ZRMLNode::create("layout");
    style->addChild(ZRMLNode::create("spacing", "200"));
    layout->applyStyle(style);
    EXPECT_EQ(child(parent, "b")->getX(), 10 - 56);
}

TEST_F(BoxLayoutTest, AChangedChildOrParentPlacesTheBoxAgain)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b"});
    parent->setRect({0, 0, 100, 40});
    const auto layout = std::make_shared<UIVerticalLayout>(parent);
    parent->setLayout(layout);
    layout->setSpacing(2);
    child(parent, "a")->setHeight(10);
    poll();
    EXPECT_EQ(child(parent, "b")->getY(), 12) << "the sibling follows at the end of the poll";

    child(parent, "a")->setMarginBottom(5);
    poll();
    EXPECT_EQ(child(parent, "b")->getY(), 17);

    parent->setRect({0, 0, 60, 40});
    EXPECT_EQ(child(parent, "b")->getWidth(), 60) << "the own layout runs at once";

    // Removed children leave their place.
    parent->removeChild(child(parent, "a"));
    EXPECT_EQ(child(parent, "b")->getY(), 0);
}

// A child shown again stands where the box puts it, also where that is not
// inside the parent: the box places it after anything else the showing does.
TEST_F(BoxLayoutTest, AChildShownAgainStandsWhereTheBoxPutsIt)
{
    const struct
    {
        const char* name;
        int32_t marginTop;
        int32_t marginBottom;
        Rect placed;
    } cases[] = {
        {"past the end of the row", 0, 0, {120, 0, 60, 40}},
        {"taller than the box by negative margins", -2, -1, {120, -1, 60, 43}},
    };
    for (const auto& c : cases) {
        const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
        parent->setRect({0, 0, 100, 40});
        parent->setLayout(std::make_shared<UIHorizontalLayout>(parent));
        for (const char* id : {"a", "b", "c"})
            child(parent, id)->setWidth(60);
        const UIWidgetPtr shown = child(parent, "c");
        shown->setMarginTop(c.marginTop);
        shown->setMarginBottom(c.marginBottom);
        shown->setVisible(false);
        shown->setVisible(true);
        EXPECT_EQ(shown->getRect(), c.placed) << c.name;
        parent->getLayout()->update();
        EXPECT_EQ(shown->getRect(), c.placed) << c.name << ", placed again";
        parent->destroy();
    }
}

TEST_F(BoxLayoutTest, AHandlerThatChangesTheChildrenDuringThePassIsSafe)
{
    const UIWidgetPtr parent = makeParent("p", {"a", "b", "c"});
    parent->setRect({0, 0, 100, 40});
    const auto layout = std::make_shared<UIHorizontalLayout>(parent);
    parent->setLayout(layout);
    for (const char* id : {"a", "b", "c"})
        child(parent, id)->setWidth(10);
    poll();
    // The first child's own layout runs inside its setRect; its handler
    // removes the next sibling and adds a new one.
    const UIWidgetPtr first = child(parent, "a");
    const auto inner = std::make_shared<UIHorizontalLayout>(first);
    first->setLayout(inner);
    g_lua.bindClassMemberFunction<UIWidget>("getChildById", &UIWidget::getChildById);
    g_lua.bindClassMemberFunction<UIWidget>("removeChild", &UIWidget::removeChild);
    g_lua.bindClassMemberFunction<UIWidget>("addChild", &UIWidget::addChild);
    setGlobal("parent", parent);
    setGlobal("first", first);
    run(R"(
        first.onLayoutUpdate = function(self)
            self.onLayoutUpdate = nil
            local b = parent:getChildById('b')
            parent:removeChild(b)
            parent:addChild(UIWidget.create())
        end
    )");
    const UIWidgetPtr removed = child(parent, "b");
    const Rect removedRect = removed->getRect();
    parent->setRect({0, 0, 100, 30});
    EXPECT_EQ(removed->getRect(), removedRect) << "a child taken away during the pass is not placed";
    poll();
    EXPECT_EQ(parent->getChildCount(), 3u);
    EXPECT_EQ(child(parent, "c")->getX(), 10);
    EXPECT_EQ(parent->getChildByIndex(3)->getX(), 20) << "the new child is placed by the update that follows";
}

// A wrapping text in a box of width 0: the box gives the child width 0, the
// text of a widget without room sizes it to the text, and the box takes the
// width away again. The fight must end inside the poll with the box's width.
TEST_F(BoxLayoutTest, AWrappingTextInABoxWithoutRoomLeavesThePollWithTheBoxWidth)
{
    g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    const UIWidgetPtr box = g_ui.loadUIFromString("UIWidget\n  size: 0 40\n  layout: verticalBox\n"
                                                  "  UIWidget\n    id: t\n    text-wrap: true\n    text: hello\n",
                                                  g_ui.getRootWidget());
    ASSERT_TRUE(box);
    EXPECT_LT(layoutPassesInOnePoll(box), LayoutPassGuard);
    EXPECT_EQ(child(box, "t")->getWidth(), 0);
    EXPECT_EQ(child(box, "t")->getHeight(), 10) << "the height the text asked for stays";
    EXPECT_EQ(layoutPassesInOnePoll(box), 0) << "settled: nothing placed again";
    box->destroy();
    g_fonts.setDefaultWidgetFont(nullptr);
}
