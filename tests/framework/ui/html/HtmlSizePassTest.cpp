// The size pass of one widget, the content measurement and the percentage
// sizes: each case a small tree and the sizes and margins it ends with.
#include "HtmlLayoutFixture.h"

#include "support/FixedAdvanceFont.h"

#include "framework/graphics/FontManager.h"

namespace {

// Checks how the size pass, the content measurement and the percentage pass turn CSS size texts,
// glyph counts, paddings and offsets into pixel sizes and margins. Each test builds a small tree
// under a 640 by 480 screen widget, sets its CSS values, calls one pass directly on a widget of it
// and compares the numbers that come out. The default widget font is global state, set before a
// test's widgets are made and cleared after it, so text widths depend on that order. Where cases
// share a loop, each one destroys its subtree before the next begins.
class HtmlSizePassTest : public HtmlLayoutTest
{
protected:
    void SetUp() override
    {
        HtmlLayoutTest::SetUp();
        g_fonts.setDefaultWidgetFont(fixedAdvanceFont());
        screen = make("screen");
        screen->setRect({0, 0, 640, 480});
    }
    // Undoes SetUp in reverse: the global font is reset before the base fixture goes, so that
    // tests of other fixtures do not inherit it.
    void TearDown() override
    {
        g_fonts.setDefaultWidgetFont(nullptr);
        HtmlLayoutTest::TearDown();
    }

    // A widget of a text node: its text size is 6 pixels a glyph, 10 high.
    UIWidgetPtr textNode(const std::string& text, const UIWidgetPtr& parent)
    {
        // The text is given twice, to the HTML node and to the widget itself, and before the
        // widget joins its parent.
        const UIWidgetPtr widget = make("text");
        widget->setHtmlNode(HtmlNode::createText(text));
        widget->setText(text);
        parent->addChild(widget);
        return widget;
    }

    // The sizes are CSS texts such as "200px", "50%", "auto" or "fit-content"; the flag of
    // setCssSize picks the width when true and the height when false.
    UIWidgetPtr box(const std::string& id, DisplayType display, const UIWidgetPtr& parent, const std::string& width,
                    const std::string& height)
    {
        const UIWidgetPtr widget = element(id, display, parent);
        widget->setCssSize(true, width);
        widget->setCssSize(false, height);
        return widget;
    }

    // Top, right, bottom, left, the order of the CSS shorthand, so one string compares all four
    // sides.
    static std::string marginsOf(const UIWidgetPtr& widget)
    {
        return fmt::format("{} {} {} {}", widget->getMarginTop(), widget->getMarginRight(), widget->getMarginBottom(),
                           widget->getMarginLeft());
    }

    UIWidgetPtr screen;
};

TEST_F(HtmlSizePassTest, ATextNodeTakesItsWidthFromItsTextOrItsParent)
{
    // "hello text" has 10 glyphs, so it is 60 wide. The cell leaves 40 - 5 - 5 = 30 for it. Under
    // the 200px parent the text gets the full 200, the paddings not taken off.
    const struct
    {
        const char* name;
        DisplayType parentDisplay;
        std::string parentWidth;
        int32_t width;
        bool horizontalAutoResize;
    } cases[] = {
        {"a fit-content parent: the text's width", DisplayType::Block, "fit-content", 60, true},
        {"a cell narrower than the text: the cell's inner width", DisplayType::TableCell, "fit-content", 30, false},
        {"a parent of a width: the parent's width", DisplayType::Block, "200px", 200, false},
    };
    for (const auto& sizeCase : cases) {
        SCOPED_TRACE(sizeCase.name);
        const UIWidgetPtr parent = box("parent", sizeCase.parentDisplay, screen, sizeCase.parentWidth, "40px");
        // Such a parent has no pixel width in its CSS, so it gets 40 by hand. That is narrower
        // than the text's 60, which tells a width taken from the text from one taken from the
        // parent.
        if (sizeCase.parentWidth == "fit-content")
            parent->resize(40, 40);
        parent->setPaddingLeft(5);
        parent->setPaddingRight(5);
        const UIWidgetPtr text = textNode("hello text", parent);
        text->computeHtmlSize();
        EXPECT_EQ(text->getWidth(), sizeCase.width);
        EXPECT_EQ(text->isTextHorizontalAutoResize(), sizeCase.horizontalAutoResize);
        EXPECT_TRUE(text->isTextVerticalAutoResize());
        parent->destroy();
    }
}

// The text is 20 * 6 = 120 wide. With an inline sibling it must not be stretched to the parent's
// 200, and since its width changes, both need new positions.
TEST_F(HtmlSizePassTest, ATextNodeAmongInlineSiblingsKeepsItsTextWidthAndQueuesThem)
{
    const UIWidgetPtr parent = box("parent", DisplayType::Block, screen, "200px", "40px");
    const UIWidgetPtr text = textNode(std::string(20, 'x'), parent);
    const UIWidgetPtr sibling = box("sibling", DisplayType::InlineBlock, parent, "30px", "10px");
    // A wrong starting width, so that the pass has a change to make.
    text->resize(5, 10);
    // Emptied right before the pass, so that updates queued while building the tree are not
    // mistaken for the ones the pass queues.
    clearHtmlLayoutQueue();
    text->computeHtmlSize();
    EXPECT_EQ(text->getWidth(), 120);
    EXPECT_TRUE(text->hasPropertyFlag(PropHtmlPositionDirty));
    EXPECT_TRUE(sibling->hasPropertyFlag(PropHtmlPositionDirty));
}

// An item of a flex container that is laying out, with an auto width:
// measured from its content, a pixel off the measure keeps its width.
TEST_F(HtmlSizePassTest, AFlexItemOfAutoWidthFollowsItsContentWithinAPixel)
{
    // The content asks 80 + 10 + 10 = 100. Starting at 99 or 101 the item stays as it is, while 0
    // and 97 are more than a pixel off and become 100. The first pair is spelled out because it
    // fixes the element type for the bare braces after it.
    for (const auto& [current, expected] : {std::pair{0, 100}, {99, 99}, {101, 101}, {97, 100}}) {
        SCOPED_TRACE(current);
        const UIWidgetPtr flex = box("flex", DisplayType::Flex, screen, "300px", "50px");
        const UIWidgetPtr item = box("item", DisplayType::Block, flex, "auto", "20px");
        item->setPaddingLeft(10);
        item->setPaddingRight(10);
        box("content", DisplayType::InlineBlock, item, "80px", "10px");
        item->resize(current, 20);
        // Raised by hand around the call to stand for a container in the middle of its own layout;
        // the item's parent must carry it while the item is sized.
        flex->setInFlexLayout(true);
        item->computeHtmlSize();
        flex->setInFlexLayout(false);
        EXPECT_EQ(item->getWidth(), expected);
        // The width counts as resolved even where the old value was kept.
        EXPECT_FALSE(item->getCssWidth().pending);
        flex->destroy();
    }
}

TEST_F(HtmlSizePassTest, AColumnFlexItemOfAutoHeightAddsItsChildrenMarginsAndGap)
{
    const UIWidgetPtr column = box("column", DisplayType::Flex, screen, "300px", "200px");
    column->setFlexDirection(FlexDirection::Column);
    const UIWidgetPtr item = box("item", DisplayType::Flex, column, "100px", "auto");
    item->setFlexDirection(FlexDirection::Column);
    item->setRowGap(4);
    item->setPaddingTop(3);
    item->setPaddingBottom(2);
    for (const int32_t height : {20, 30}) {
        const UIWidgetPtr child = box(fmt::format("c{}", height), DisplayType::Block, item, "50px",
                                      fmt::format("{}px", height));
        child->setMarginTop(5);
        child->setMarginBottom(5);
    }
    column->setInFlexLayout(true);
    item->computeHtmlSize();
    column->setInFlexLayout(false);
    // Margins do not collapse: each child adds its full 10. The gap of 4 counts once, between the
    // two children, and the paddings add 3 and 2, which makes 79.
    EXPECT_EQ(item->getHeight(), 20 + 10 + 30 + 10 + 4 + 3 + 2);
}

TEST_F(HtmlSizePassTest, AbsoluteOffsetsBecomeMarginsAgainstTheContainingBlock)
{
    // An auto width fills what the offsets leave: 300 - 10 - 20 = 270. With a width of 100 the
    // right margin becomes the remainder, 300 - 10 - 100 = 190, and not the 20 asked for. 10% of
    // 250 is 25.
    const struct
    {
        const char* name;
        std::string width;
        std::string left;
        std::string right;
        int32_t blockWidth;
        int32_t expectedWidth;
        std::string margins;
    } cases[] = {
        {"left and right around an auto width", "auto", "10px", "20px", 300, 270, "0 20 0 10"},
        {"left and right beside a width", "100px", "10px", "20px", 300, 100, "0 190 0 10"},
        {"a percent of the block", "40px", "10%", "auto", 250, 40, "0 0 0 25"},
    };
    for (const auto& absoluteCase : cases) {
        SCOPED_TRACE(absoluteCase.name);
        const UIWidgetPtr block = box("block", DisplayType::Block, screen, fmt::format("{}px", absoluteCase.blockWidth),
                                      "100px");
        // Makes this the containing block. The 50px wrapper below is not positioned and must be
        // passed over: measured against it, 10% would give 5 and not 25.
        block->setPositionType(PositionType::Relative);
        const UIWidgetPtr wrapper = box("wrapper", DisplayType::Block, block, "50px", "50px");
        const UIWidgetPtr widget = element("abs", DisplayType::Block, wrapper);
        widget->setPositionType(PositionType::Absolute);
        widget->setCssSize(true, absoluteCase.width);
        widget->setCssSize(false, "10px");
        widget->setCssOffset("top", "auto");
        widget->setCssOffset("bottom", "auto");
        widget->setCssOffset("left", absoluteCase.left);
        widget->setCssOffset("right", absoluteCase.right);
        widget->computeHtmlSize();
        EXPECT_EQ(widget->getWidth(), absoluteCase.expectedWidth);
        EXPECT_EQ(marginsOf(widget), absoluteCase.margins);
        block->destroy();
    }
}

// The pass writes the offsets into the same margins it reads. Were they read back as CSS margins,
// the second pass would give 300 - 10 - 20 - 10 - 20 = 240 in place of 260.
TEST_F(HtmlSizePassTest, ASecondPassDoesNotCountTheOffsetsAsMargins)
{
    const UIWidgetPtr block = box("block", DisplayType::Block, screen, "300px", "100px");
    block->setPositionType(PositionType::Relative);
    const UIWidgetPtr widget = element("abs", DisplayType::Block, block);
    widget->setPositionType(PositionType::Absolute);
    widget->setCssSize(true, "auto");
    widget->setMarginLeft(4);
    widget->setMarginRight(6);
    widget->setCssOffset("left", "10px");
    widget->setCssOffset("right", "20px");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        widget->computeHtmlSize();
        EXPECT_EQ(widget->getWidth(), 300 - 10 - 20 - 4 - 6);
        // The offset replaces the CSS margin of 4 in the widget's margin; the 4 still counts in
        // the width above.
        EXPECT_EQ(widget->getMarginLeft(), 10);
        EXPECT_EQ(widget->getMarginRight(), 20);
    }
    // A margin set again counts as the CSS margin.
    widget->setMarginLeft(14);
    widget->computeHtmlSize();
    EXPECT_EQ(widget->getWidth(), 300 - 10 - 20 - 14 - 6);
}

TEST_F(HtmlSizePassTest, AWidgetWithoutChildrenOrTextEndsWithNothingPending)
{
    const UIWidgetPtr parent = box("parent", DisplayType::Block, screen, "300px", "100px");
    const UIWidgetPtr widget = box("empty", DisplayType::InlineBlock, parent, "fit-content", "fit-content");
    // Checked first, since the expectations below would prove nothing if the size had not been
    // pending.
    ASSERT_TRUE(widget->getCssWidth().pending);
    widget->computeHtmlSize();
    EXPECT_FALSE(widget->getCssWidth().pending);
    EXPECT_FALSE(widget->getCssHeight().pending);
}

// Inline children of outer widths 40, 50, 60 and heights 10, 20, 15.
TEST_F(HtmlSizePassTest, ContentIsMeasuredInLines)
{
    // A limit of -1 means none. One line is 40 + 50 + 60 wide and as high as its tallest child,
    // 20. With a limit of 100 the third child would reach 150, so it starts a second line: 90
    // wide, 20 + 15 high. The block stands alone between two lines: 20 + 30 + 15 = 65 high and 200
    // wide.
    const struct
    {
        const char* name;
        int32_t limit;
        // Displays of an extra child between the second and third.
        bool blockBetween;
        std::string size;
    } cases[] = {
        {"one line", -1, false, "150x20"},
        {"a limit of 100 breaks the third", 100, false, "90x35"},
        {"a block between ends the line", -1, true, "200x65"},
    };
    for (const auto& measureCase : cases) {
        SCOPED_TRACE(measureCase.name);
        const UIWidgetPtr widget = box("measured", DisplayType::Block, screen, "fit-content", "fit-content");
        box("a", DisplayType::InlineBlock, widget, "40px", "10px");
        box("b", DisplayType::InlineBlock, widget, "50px", "20px");
        if (measureCase.blockBetween)
            box("block", DisplayType::Block, widget, "200px", "30px");
        box("c", DisplayType::InlineBlock, widget, "60px", "15px");
        // Floating and absolute children are not measured.
        box("float", DisplayType::Block, widget, "500px", "500px")->setFloat(FloatMode::Left);
        box("abs", DisplayType::Block, widget, "600px", "600px")->setPositionType(PositionType::Absolute);
        int32_t width = 0;
        int32_t height = 0;
        widget->measureHtmlContent(width, height, measureCase.limit);
        EXPECT_EQ(fmt::format("{}x{}", width, height), measureCase.size);
        // The same call also resolves the widget's own sizes; no size pass runs in between.
        EXPECT_EQ(fmt::format("{}x{}", widget->getWidth(), widget->getHeight()), measureCase.size)
            << "stale fit-content sizes resolve to the content";
        widget->destroy();
    }
}

TEST_F(HtmlSizePassTest, AFlexContainerMeasuresItsGapsAndNeverWraps)
{
    // The row is 30 + 8 + 30 = 68 wide although the container has only 40, and the column is 10 +
    // 5 + 20 = 35 high.
    const struct
    {
        const char* name;
        FlexDirection direction;
        std::string size;
    } cases[] = {
        {"a row adds the column gap", FlexDirection::Row, "68x20"},
        {"a column adds the row gap", FlexDirection::Column, "30x35"},
    };
    for (const auto& gapCase : cases) {
        SCOPED_TRACE(gapCase.name);
        const UIWidgetPtr flex = box("flex", DisplayType::Flex, screen, "40px", "40px");
        flex->setFlexDirection(gapCase.direction);
        // The two gaps differ so that using the wrong one shows: the row would be 65 wide, the
        // column 38 high.
        flex->setColumnGap(8);
        flex->setRowGap(5);
        box("a", DisplayType::Block, flex, "30px", "10px");
        box("b", DisplayType::Block, flex, "30px", "20px");
        int32_t width = 0;
        int32_t height = 0;
        flex->measureHtmlContent(width, height, -1);
        EXPECT_EQ(fmt::format("{}x{}", width, height), gapCase.size);
        flex->destroy();
    }
}

TEST_F(HtmlSizePassTest, PercentagesResolveAndPassDown)
{
    const UIWidgetPtr parent = box("parent", DisplayType::Block, screen, "50%", "25%");
    parent->setPaddingLeft(5);
    parent->setPaddingRight(5);
    const UIWidgetPtr child = box("child", DisplayType::Block, parent, "auto", "10px");
    // The percentages are taken of the sizes passed in, not of the 640 by 480 screen. The child
    // then fills 51 - 5 - 5 = 41.
    parent->resolvePercentSizes(101, 200);
    EXPECT_EQ(parent->getWidth(), 51) << "50% of 101, half away from zero";
    EXPECT_EQ(parent->getHeight(), 50);
    EXPECT_EQ(child->getWidth(), 41) << "the parent's new content width";

    const UIWidgetPtr flex = box("flex", DisplayType::Flex, screen, "400px", "40px");
    const UIWidgetPtr percent = box("percent", DisplayType::Block, flex, "25%", "10px");
    const UIWidgetPtr automatic = box("auto", DisplayType::Block, flex, "auto", "10px");
    // An arbitrary width that would be overwritten if the pass filled the item.
    automatic->resize(7, 10);
    // 25% of the 200 passed in is 50; of the container's own 400px it would be 100.
    percent->resolvePercentSizes(200, -1);
    automatic->resolvePercentSizes(200, -1);
    EXPECT_EQ(percent->getWidth(), 50);
    EXPECT_EQ(automatic->getWidth(), 7) << "a flex item's auto width is not filled";
}

}
