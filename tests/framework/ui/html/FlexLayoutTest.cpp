// The flex pass: items sized, wrapped into lines, justified and aligned, each
// case a container with its items and the rectangles they end with.
#include "HtmlLayoutFixture.h"

#include "support/FixedAdvanceFont.h"
#include "support/LogCapture.h"

#include "framework/graphics/FontManager.h"
#include "framework/ui/layouts/FlexLayoutPass.h"
#include "framework/ui/layouts/UIFlexLayout.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Rects = std::vector<std::pair<std::string, std::string>>;

// One layout described as data. The test makes the container, lets build fill and adjust it, runs
// the pass and compares the rectangles, so a new case needs no code outside its table.
struct FlexCase
{
    // Goes into the trace of a failure, since all cases of a table share the same assertion line.
    const char* name;
    // Builds the items under the container "f", a flex row at the origin.
    std::function<void(const UIWidgetPtr& f)> build;
    // Pairs of an item's id and its rectangle as "x,y WxH" after the pass. An item that is not
    // listed is not checked.
    Rects rects;
};

// Builds containers and items by hand and calls layoutFlex directly, so each test decides when the
// pass runs and sees the result at once.
class FlexLayoutTest : public HtmlLayoutTest
{
protected:
    void SetUp() override
    {
        HtmlLayoutTest::SetUp();
        // A plain widget with a fixed rectangle at the origin, the parent for the outer
        // containers, so their expected coordinates start at 0,0.
        screen = make("screen");
        screen->setRect({0, 0, 640, 480});
    }
    // Pass skipping and the default font are global, so they are put back here and not at the end
    // of the tests that change them. This also runs after a failed assertion has ended a test
    // early.
    void TearDown() override
    {
        setFlexPassSkipping(true);
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlLayoutTest::TearDown();
    }

    // A flex container with CSS sizes ("300px", "auto", ...).
    UIWidgetPtr container(const std::string& id, const UIWidgetPtr& parent, const std::string& width,
                          const std::string& height, DisplayType display = DisplayType::Flex)
    {
        const UIWidgetPtr widget = element(id, display, parent);
        // The first argument picks the axis: true is the width, false the height.
        widget->setCssSize(true, width);
        widget->setCssSize(false, height);
        return widget;
    }

    // An item of a pixel basis, a growth factor and a CSS height.
    UIWidgetPtr item(const std::string& id, const UIWidgetPtr& parent, float basis, float grow = 0,
                     const std::string& height = "20px")
    {
        // The basis gives the size along a row, so no width is set. Shrink stays at its default of
        // 1: an item that must overflow has to be given 0 by the caller. With a height of "auto"
        // the item can be stretched across the line.
        const UIWidgetPtr widget = element(id, DisplayType::Block, parent);
        widget->setFlexBasis({FlexBasisUnit::Pixels, basis});
        widget->setFlexGrow(grow);
        widget->setCssSize(false, height);
        return widget;
    }

    // An item of a CSS width, no basis.
    UIWidgetPtr sized(const std::string& id, const UIWidgetPtr& parent, const std::string& width,
                      const std::string& height = "20px")
    {
        // With the basis left at auto, the pass takes the size along a row from the CSS width.
        // This is the way in for tests about widths that come from content.
        const UIWidgetPtr widget = element(id, DisplayType::Block, parent);
        widget->setCssSize(true, width);
        widget->setCssSize(false, height);
        return widget;
    }

    // Searches the whole subtree, so ids have to be unique below the given parent.
    static UIWidgetPtr child(const UIWidgetPtr& parent, const std::string& id)
    {
        return parent->recursiveGetChildById(id);
    }

    UIWidgetPtr screen;
};

TEST_F(FlexLayoutTest, ItemsTakeTheRectanglesOfTheFlexRules)
{
    // All cases run in a row 300 wide and 50 high, without wrapping, so the single line is as high
    // as the container.
    const FlexCase cases[] = {
        {"grow 1, 1 and 2 share 300",
         [this](const UIWidgetPtr& f) {
             // The growth factors add up to 4, so one share is 300 / 4 = 75 and c gets two of
             // them.
             item("a", f, 0, 1);
             item("b", f, 0, 1);
             item("c", f, 0, 2);
         },
         {{"a", "0,0 75x20"}, {"b", "75,0 75x20"}, {"c", "150,0 150x20"}}},
        {"an item frozen at its maximum leaves the rest to the other",
         [this](const UIWidgetPtr& f) {
             // Equal shares would be 150 each. The first item stops at 50 and is frozen there,
             // then the sharing runs again and the other takes the remaining 250.
             item("a", f, 0, 1)->setMaxWidth(50);
             item("b", f, 0, 1);
         },
         {{"a", "0,0 50x20"}, {"b", "50,0 250x20"}}},
        {"a free space of 0.1 is not shared",
         [this](const UIWidgetPtr& f) {
             // The bases add up to 299.9. If the last 0.1 were handed to b, its width would come
             // to about 100.5 and could round to 101 instead of 100.
             item("a", f, 100);
             item("b", f, 100.4f, 1);
             item("c", f, 99.5f);
         },
         {{"a", "0,0 100x20"}, {"b", "100,0 100x20"}, {"c", "200,0 100x20"}}},
        {"each position is rounded on its own",
         [this](const UIWidgetPtr& f) {
             // Exact positions are 0, 100.4 and 200.8, which round to 0, 100 and 201, while each
             // width rounds to 100. Adding up rounded widths would put c at 200. Shrink is 0
             // because the sum, 301.2, is over 300.
             item("a", f, 100.4f)->setFlexShrink(0);
             item("b", f, 100.4f)->setFlexShrink(0);
             item("c", f, 100.4f)->setFlexShrink(0);
         },
         {{"a", "0,0 100x20"}, {"b", "100,0 100x20"}, {"c", "201,0 100x20"}}},
        {"flex-end with negative free space starts before the container",
         [this](const UIWidgetPtr& f) {
             // Free space is 300 - 400 = -100, and the start moves by all of it. It is not held at
             // 0, so the first item lies outside the container.
             f->setJustifyContent(JustifyContent::FlexEnd);
             item("a", f, 200)->setFlexShrink(0);
             item("b", f, 200)->setFlexShrink(0);
         },
         {{"a", "-100,0 200x20"}, {"b", "100,0 200x20"}}},
        {"space-around with a gap of 10 and 40 free",
         [this](const UIWidgetPtr& f) {
             f->setJustifyContent(JustifyContent::SpaceAround);
             f->setColumnGap(10);
             item("a", f, 150);
             item("b", f, 100);
         },
         {{"a", "15,0 150x20"}, {"b", "195,0 100x20"}}},
        {"order sorts stably",
         [this](const UIWidgetPtr& f) {
             // The orders sort to -1, 0, 2, 2. The two items with order 2 keep the order they were
             // added in, a before c.
             item("a", f, 10)->setOrder(2);
             item("b", f, 10)->setOrder(-1);
             item("c", f, 10)->setOrder(2);
             item("d", f, 10)->setOrder(0);
         },
         {{"b", "0,0 10x20"}, {"d", "10,0 10x20"}, {"a", "20,0 10x20"}, {"c", "30,0 10x20"}}},
        {"row-reverse keeps each margin on its own side",
         [this](const UIWidgetPtr& f) {
             // The row starts at the right edge: 300 less the right margin of 10 and the width of
             // 50 puts the item at 240. Swapping the margins with the direction would give 245.
             f->setFlexDirection(FlexDirection::RowReverse);
             const UIWidgetPtr a = item("a", f, 50);
             a->setMarginLeft(5);
             a->setMarginRight(10);
         },
         {{"a", "240,0 50x20"}}},
        {"an auto margin takes the free space before growing",
         [this](const UIWidgetPtr& f) {
             // The free 60 pixels go to the margin first, so nothing is left for the growth factor
             // of 1 and the width stays 240.
             item("a", f, 240, 1)->setAutoMarginLeft(true);
         },
         {{"a", "60,0 240x20"}}},
        {"stretch within margins and maximum; a fixed item is cut to the line",
         [this](const UIWidgetPtr& f) {
             // In a line of 50, the first item stretches to 50 - 5 - 5 = 40, the second stops at
             // its maximum of 30, and the third asks for 80 but gets 50. The last keeps its own
             // 30, as it has a height and fits.
             const UIWidgetPtr a = item("a", f, 50, 0, "auto");
             a->setMarginTop(5);
             a->setMarginBottom(5);
             item("b", f, 50, 0, "auto")->setMaxHeight(30);
             item("c", f, 50, 0, "80px");
             item("d", f, 50, 0, "30px")->setAlignSelf(AlignSelf::Baseline);
         },
         {{"a", "0,5 50x40"}, {"b", "50,0 50x30"}, {"c", "100,0 50x50"}, {"d", "150,0 50x30"}}},
        {"align-items center and flex-end",
         [this](const UIWidgetPtr& f) {
             // Centred, the item starts at (50 - 20) / 2 = 15; at the end it starts at 50 - 20 =
             // 30. The item's own align-self wins over the container's align-items.
             f->setAlignItems(AlignItems::Center);
             item("a", f, 50, 0, "20px");
             item("b", f, 50, 0, "20px")->setAlignSelf(AlignSelf::FlexEnd);
         },
         {{"a", "0,15 50x20"}, {"b", "50,30 50x20"}}},
    };
    for (const FlexCase& flexCase : cases) {
        SCOPED_TRACE(flexCase.name);
        const UIWidgetPtr f = container("f", screen, "300px", "50px");
        flexCase.build(f);
        f->layoutFlex();
        for (const auto& [id, rect] : flexCase.rects)
            EXPECT_EQ(rectOf(child(f, id)), rect) << id;
        // The next case makes another container with the same id, so this one has to go first.
        f->destroy();
    }
}

TEST_F(FlexLayoutTest, LinesWrapAndDistribute)
{
    const FlexCase cases[] = {
        {"half a pixel of overflow stays on the line",
         [this](const UIWidgetPtr& f) {
             // The first two need 200.4 in 200, and an overflow of 0.4 does not break the line.
             // The third does not fit and starts the second line at y 20.
             item("a", f, 100);
             item("b", f, 100.4f);
             item("c", f, 50);
         },
         {{"a", "0,0 100x20"}, {"b", "100,0 100x20"}, {"c", "0,20 50x20"}}},
        {"wrap-reverse puts the last line first",
         [this](const UIWidgetPtr& f) {
             f->setFlexWrap(FlexWrap::WrapReverse);
             item("a", f, 150);
             item("b", f, 150);
         },
         {{"a", "0,20 150x20"}, {"b", "0,0 150x20"}}},
        {"a column gap between items, a row gap between lines",
         [this](const UIWidgetPtr& f) {
             // 100 + 10 + 90 fills the 200 exactly, so b stays on the line and c wraps. The second
             // line starts at 20 + 6 = 26. Swapped gaps would put b at 106.
             f->setGap(6, 10);
             item("a", f, 100);
             item("b", f, 90);
             item("c", f, 10);
         },
         {{"a", "0,0 100x20"}, {"b", "110,0 90x20"}, {"c", "0,26 10x20"}}},
    };
    for (const FlexCase& flexCase : cases) {
        SCOPED_TRACE(flexCase.name);
        const UIWidgetPtr f = container("f", screen, "200px", "100px");
        // Set before build runs, so a case can still choose another wrap mode. Packing the lines
        // at the start keeps the spare height of 100 from being spread among them.
        f->setFlexWrap(FlexWrap::Wrap);
        f->setAlignContent(AlignContent::FlexStart);
        flexCase.build(f);
        f->layoutFlex();
        for (const auto& [id, rect] : flexCase.rects)
            EXPECT_EQ(rectOf(child(f, id)), rect) << id;
        f->destroy();
    }
}

TEST_F(FlexLayoutTest, AWrappingRowWithoutAnyWidthKeepsOneLine)
{
    // Neither this widget nor the container gets a width, so there is no limit to wrap against. A
    // width of 0 taken as a limit would put each item on a line of its own.
    const UIWidgetPtr bare = make("bare");
    const UIWidgetPtr f = element("f", DisplayType::Flex, bare);
    f->setCssSize(false, "auto");
    f->setFlexWrap(FlexWrap::Wrap);
    // Without room they would shrink to nothing.
    item("a", f, 100)->setFlexShrink(0);
    item("b", f, 100)->setFlexShrink(0);
    item("c", f, 100)->setFlexShrink(0);
    f->layoutFlex();
    // The last item alone is enough: x 200 means two items of 100 before it, and y 0 means the
    // same line.
    EXPECT_EQ(rectOf(child(f, "c")), "200,0 100x20");
}

TEST_F(FlexLayoutTest, AColumnStretchesItsItemsAcross)
{
    const UIWidgetPtr f = container("f", screen, "120px", "200px");
    // The main axis is now vertical: heights and the row gap place items one after another, and
    // the width is what gets stretched or aligned.
    f->setFlexDirection(FlexDirection::Column);
    f->setRowGap(5);
    const UIWidgetPtr a = element("a", DisplayType::Block, f);
    a->setCssSize(true, "auto");
    a->setCssSize(false, "30px");
    a->setMarginLeft(10);
    const UIWidgetPtr b = sized("b", f, "40px", "20px");
    b->setAlignSelf(AlignSelf::Center);
    f->layoutFlex();
    // The auto width fills 120 less the left margin of 10. The second item is centred at (120 -
    // 40) / 2 = 40 and starts at 30 + 5 = 35.
    EXPECT_EQ(rectOf(a), "10,0 110x30");
    EXPECT_EQ(rectOf(b), "40,35 40x20");
}

TEST_F(FlexLayoutTest, AnInlineFlexRowTakesItsLongestLineWithinItsLimits)
{
    // A limit of -1 means none. The content needs 40 + 10 + 50 and 5 of padding on both sides, 110
    // in all; the minimum then raises this to 150, or the maximum cuts it to 80.
    const struct
    {
        int32_t minWidth;
        int32_t maxWidth;
        int32_t width;
    } cases[] = {{-1, -1, 110}, {150, -1, 150}, {-1, 80, 80}};
    for (const auto& limits : cases) {
        SCOPED_TRACE(fmt::format("min {} max {}", limits.minWidth, limits.maxWidth));
        const UIWidgetPtr f = container("f", screen, "auto", "30px", DisplayType::InlineFlex);
        f->setPaddingLeft(5);
        f->setPaddingRight(5);
        f->setColumnGap(10);
        f->setMinWidth(limits.minWidth);
        f->setMaxWidth(limits.maxWidth);
        sized("a", f, "40px");
        sized("b", f, "50px");
        f->layoutFlex();
        EXPECT_EQ(f->getWidth(), limits.width);
        f->destroy();
    }
}

TEST_F(FlexLayoutTest, AnInlineFlexItemWithAWidthKeepsIt)
{
    const UIWidgetPtr outer = container("outer", screen, "300px", "50px");
    const UIWidgetPtr inner = container("inner", outer, "auto", "50px", DisplayType::InlineFlex);
    // The CSS width stays auto, but the widget already has 120 pixels and is an item of another
    // flex container. The pass must not shrink it to its content of 30, as it does for an inline
    // flex under a plain parent.
    inner->resize(120, 50);
    sized("a", inner, "30px");
    inner->layoutFlex();
    EXPECT_EQ(inner->getWidth(), 120);
    EXPECT_EQ(rectOf(child(inner, "a")), "0,0 30x20");
}

// The container's size changes: its parent's auto sizes are pending again and
// its size pass is queued.
TEST_F(FlexLayoutTest, AContainerResizedByItsContentQueuesItsParent)
{
    const UIWidgetPtr parent = element("parent", DisplayType::Block, screen);
    parent->setCssSize(false, "auto");
    const UIWidgetPtr f = container("f", parent, "300px", "auto");
    item("a", f, 50, 0, "40px");
    // Building the tree may queue widgets too; after this, an entry can come from the flex pass
    // only.
    clearHtmlLayoutQueue();
    f->layoutFlex();
    EXPECT_EQ(f->getHeight(), 40);
    EXPECT_TRUE(parent->getCssHeight().pending);
    // Stops the test here if the count is wrong, since front() on an empty list is undefined.
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued().front(), parent);
}

TEST_F(FlexLayoutTest, WrappedTextThatGrowsTallerGrowsItsLine)
{
    g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
    const UIWidgetPtr f = container("f", screen, "100px", "auto");
    const UIWidgetPtr a = item("a", f, 0, 1, "auto");
    // 26 glyphs of 6 pixels: three lines in 100 pixels.
    a->setText("aaaaaaaa bbbbbbbb cccccccc");
    a->setTextAlign(Fw::AlignTopLeft);
    a->setTextWrap(true);
    a->setTextVerticalAutoResize(true);
    f->layoutFlex();
    EXPECT_EQ(rectOf(a), "0,0 100x30");
    EXPECT_EQ(f->getHeight(), 30);
}

TEST_F(FlexLayoutTest, ThirtyThreeNestedContainersWarnOnceAndLeaveTheLastUnlaid)
{
    UIWidgetPtr parent = container("f0", screen, "300px", "100px");
    const UIWidgetPtr outer = parent;
    // With f0 this makes 33 containers, f0 to f32, one more than the limit.
    for (int level = 1; level < 33; ++level)
        parent = container(fmt::format("f{}", level), parent, "300px", "100px");
    const UIWidgetPtr deepest = sized("deep", parent, "30px");
    // A position no pass would choose, so finding it unchanged proves that the innermost container
    // was not laid out.
    deepest->move(7, 7);
    LogCapture log;
    outer->layoutFlex();
    EXPECT_EQ(log.count(Fw::LogWarning, "LayoutFlex: maximum nesting depth (32) exceeded, skipping layout"), 1);
    EXPECT_EQ(rectOf(deepest), "7,7 30x20");
    // The 32nd container is still placed by its parent, so the limit cuts off the innermost level
    // and not the ones above it.
    EXPECT_EQ(rectOf(child(outer, "f31")), "0,0 300x100");
}

// Nested containers whose items wrap and stretch: every pass runs, or the
// nested ones that would do the same again are skipped; the rectangles agree.
TEST_F(FlexLayoutTest, SkippingUnchangedNestedPassesGivesTheSameRectangles)
{
    // Three columns of three wrapping rows with four items each. Auto sizes on both inner levels
    // mean a container's size depends on its content, which makes passes repeat. The item bases of
    // a row are 30, 40, 50 and 60, with heights from 10 to 13, so a misplaced item shows in the
    // rectangles.
    const auto build = [this] {
        const UIWidgetPtr outer = container("outer", screen, "400px", "auto");
        outer->setFlexWrap(FlexWrap::Wrap);
        outer->setColumnGap(4);
        for (int i = 0; i < 3; ++i) {
            const UIWidgetPtr middle = container(fmt::format("m{}", i), outer, "auto", "auto");
            middle->setFlexDirection(FlexDirection::Column);
            middle->setFlexGrow(1);
            middle->setRowGap(2);
            for (int j = 0; j < 3; ++j) {
                const UIWidgetPtr inner = container(fmt::format("i{}{}", i, j), middle, "auto", "auto");
                inner->setFlexWrap(FlexWrap::Wrap);
                for (int k = 0; k < 4; ++k)
                    item(fmt::format("l{}{}{}", i, j, k), inner, 30 + 10.0f * k, 0, fmt::format("{}px", 10 + k));
            }
        }
        return outer;
    };
    // Lays out a fresh tree with skipping on or off, and returns every descendant's id and
    // rectangle. Nothing is reused between the two runs, since a tree that is already laid out
    // could hide a difference.
    const auto layOut = [&](bool skipping, uint64_t& passes) {
        setFlexPassSkipping(skipping);
        const UIWidgetPtr outer = build();
        // The counter keeps running across layouts, so the passes of this one are the difference.
        // It is read after the tree is built to leave out anything building might add.
        const uint64_t before = flexPassCount();
        outer->layoutFlex();
        passes = flexPassCount() - before;
        std::vector<std::string> rects;
        for (const UIWidgetPtr& widget : outer->recursiveGetChildren())
            rects.push_back(widget->getId() + " " + rectOf(widget));
        outer->destroy();
        return rects;
    };
    uint64_t everyPass = 0;
    uint64_t skipped = 0;
    const std::vector<std::string> full = layOut(false, everyPass);
    EXPECT_EQ(layOut(true, skipped), full);
    // Without this the equality above could hold simply because nothing was skipped.
    EXPECT_LT(skipped, everyPass);
}

// Sizes and positions round half away from zero, held in the int range.
TEST(FlexRoundingTest, RoundsHalfAwayFromZeroWithinTheIntRange)
{
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = std::numeric_limits<int32_t>::min();
    // 0.49999999999999994 is the largest double below one half; adding 0.5 and cutting off would
    // wrongly give 1. 2147483646.5 rounds up to exactly the int maximum, and -2147483647.5 down to
    // exactly the minimum. NaN needs its own answer, 0, because it compares false with both limits
    // and converting it to an int is undefined.
    const std::vector<std::pair<double, int32_t>> cases = {
        {0.0, 0}, {0.4, 0}, {0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {-2.4, -2},
        {100.4, 100}, {200.8, 201}, {0.49999999999999994, 0}, {-0.49999999999999994, 0},
        {4503599627370495.5, most}, {1e12, most}, {-1e12, least}, {2147483646.5, most},
        {-2147483647.5, least}, {std::numeric_limits<double>::infinity(), most},
        {-std::numeric_limits<double>::infinity(), least}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(flexpass::roundToInt(value), expected) << value;
}

}
