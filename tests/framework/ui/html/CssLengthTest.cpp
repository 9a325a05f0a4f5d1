// CSS lengths of widgets built from HTML: reading the text, what a width or
// height stores and queues, offsets, display changes and the sizes that
// follow content up the tree.
#include "HtmlLayoutFixture.h"

#include <limits>

TEST(CssLengthText, UnitAndNumber)
{
    struct Case
    {
        std::string text;
        CssUnit unit;
        int32_t number;
    };
    // Fractions do not turn at one half: 1.04 gives 1 but 1.05 already gives 2, and -3.5 goes away
    // from zero to -4. An unknown unit such as abc counts as pixels, a text without digits gives
    // 0, and numbers too large for 32 bits stop at the limits instead of wrapping.
    const Case cases[] = {
        {"-3.5px", CssUnit::Px, -4},
        {"12abc", CssUnit::Px, 12},
        {"1.05px", CssUnit::Px, 2},
        {"1.04px", CssUnit::Px, 1},
        {"fit-content", CssUnit::FitContent, 0},
        {"auto", CssUnit::Auto, 0},
        {"2em", CssUnit::Em, 2},
        {"25%", CssUnit::Percent, 25},
        {"px", CssUnit::Px, 0},
        {"99999999999px", CssUnit::Px, std::numeric_limits<int32_t>::max()},
        {"-99999999999%", CssUnit::Percent, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCssUnit(c.text), c.unit) << c.text;
        EXPECT_EQ(parseCssNumber(c.text), c.number) << c.text;
    }
}

TEST(CssLengthText, OffsetsResolveOnlyPixelsAndPercentages)
{
    struct Case
    {
        CssUnit unit;
        int32_t value;
        int32_t base;
        int32_t pixels;
    };
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    // Percentages round halves away from zero: 25% of 10 is 2.5 and gives 3, -25% gives -3, and
    // 50% of 101 is 50.5 and gives 51. The other units give 0 whatever their value. In the last
    // two rows the product passes 32 bits by far and the result stops at the limit, so the sum
    // needs a wider type inside.
    const Case cases[] = {
        {CssUnit::Px, 7, 100, 7},
        {CssUnit::Percent, 25, 10, 3},
        {CssUnit::Percent, -25, 10, -3},
        {CssUnit::Percent, 50, 101, 51},
        {CssUnit::Em, 2, 100, 0},
        {CssUnit::Auto, 5, 100, 0},
        {CssUnit::FitContent, 5, 100, 0},
        {CssUnit::Percent, Max, Max, Max},
        {CssUnit::Percent, -Max, Max, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        CssLength offset;
        offset.set(c.unit, c.value, -1, false);
        EXPECT_EQ(resolveCssOffset(offset, c.base), c.pixels) << c.value << " of " << c.base;
    }
}

TEST(CssLengthText, AResolvedLengthIsStaleOnlyForItsUnitInAnotherEpoch)
{
    CssLength length;
    length.set(CssUnit::FitContent, 0, -1, true);
    // A length is stale if three things hold together: it has the unit asked for, it is pending,
    // and it was not resolved in the epoch given.
    EXPECT_TRUE(length.isStale(CssUnit::FitContent, 3));
    EXPECT_FALSE(length.isStale(CssUnit::Percent, 3));
    length.setResolved(40, 3);
    EXPECT_EQ(length.pixels, 40);
    EXPECT_FALSE(length.isStale(CssUnit::FitContent, 4)) << "resolved: no longer pending";
    // Set by hand, because setResolved cleared it. With the unit matching and the flag up, the
    // epoch alone decides: 3 is the one it was resolved in, 4 is a new one.
    length.pending = true;
    EXPECT_FALSE(length.isStale(CssUnit::FitContent, 3)) << "resolved in this very epoch";
    EXPECT_TRUE(length.isStale(CssUnit::FitContent, 4));
}

TEST_F(HtmlLayoutTest, WidthsAndHeightsStoreTheirLengthAndQueueWhatStaysToResolve)
{
    struct Case
    {
        const char* name;
        DisplayType display;
        PositionType position;
        bool withParent;
        bool isWidth;
        std::string text;
        CssUnit unit;
        bool pending;
    };
    // The meaning of auto depends on the widget. As a height it is stored as fit-content. As a
    // width it stays auto for a block in the normal flow and becomes fit-content for an inline or
    // absolute widget. A percentage on an inline widget, an auto width without a parent and a
    // pixel length leave nothing to resolve, so they are not pending.
    const Case cases[] = {
        {"50% of an inline widget", DisplayType::Inline, PositionType::Static, true, true, "50%", CssUnit::Percent,
         false},
        {"50% of a block", DisplayType::Block, PositionType::Static, true, true, "50%", CssUnit::Percent, true},
        {"an auto height", DisplayType::Block, PositionType::Static, true, false, "auto", CssUnit::FitContent, true},
        {"an auto height inline", DisplayType::Inline, PositionType::Static, false, false, "auto",
         CssUnit::FitContent, true},
        {"an auto width of an inline widget", DisplayType::Inline, PositionType::Static, true, true, "auto",
         CssUnit::FitContent, true},
        {"an auto width of a block", DisplayType::Block, PositionType::Static, true, true, "auto", CssUnit::Auto,
         true},
        {"an auto width of a parentless block", DisplayType::Block, PositionType::Static, false, true, "auto",
         CssUnit::Auto, false},
        {"an auto width of an absolute block", DisplayType::Block, PositionType::Absolute, true, true, "auto",
         CssUnit::FitContent, true},
        {"fit-content", DisplayType::Block, PositionType::Static, true, true, "fit-content", CssUnit::FitContent,
         true},
        {"pixels", DisplayType::Block, PositionType::Static, true, true, "30px", CssUnit::Px, false},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr parent = c.withParent ? element("parent", DisplayType::Block) : nullptr;
        const UIWidgetPtr widget = element("w", c.display, parent);
        widget->setPositionType(c.position);
        // Drops what building the widget and setting its position queued, so that the flag checked
        // below comes from the setter.
        clearHtmlLayoutQueue();
        if (c.isWidth)
            widget->setWidth(c.text);
        else
            widget->setHeight(c.text);
        const CssLength& length = c.isWidth ? widget->getCssWidth() : widget->getCssHeight();
        EXPECT_EQ(length.unit, c.unit) << c.name;
        EXPECT_EQ(length.pending, c.pending) << c.name;
        // In all these rows the size pass is queued exactly when the length is pending.
        EXPECT_EQ(widget->hasPropertyFlag(PropHtmlSizeDirty), c.pending) << c.name;
    }
}

TEST_F(HtmlLayoutTest, AnEmWidthIsThatManyPixelsPlusThePaddings)
{
    const UIWidgetPtr widget = element("w", DisplayType::Block);
    widget->setPaddingLeft(3);
    widget->setPaddingRight(4);
    widget->setWidth("2em");
    EXPECT_EQ(widget->getWidth(), 9);
    EXPECT_EQ(widget->getCssWidth().unit, CssUnit::Em);
    // The value holds the width with its paddings, 2 + 3 + 4 = 9, and pixels the bare 2. Adding
    // the paddings to the value once more would give 16, which the second half guards against.
    EXPECT_EQ(widget->getCssWidth().value, 9);
    EXPECT_EQ(widget->getCssWidth().pixels, 2);
    EXPECT_FALSE(widget->getCssWidth().pending);

    // Turning absolute applies the length again, without its paddings a second time.
    widget->setPositionType(PositionType::Absolute);
    EXPECT_EQ(widget->getWidth(), 9);
    EXPECT_EQ(widget->getCssWidth().value, 9);
}

TEST_F(HtmlLayoutTest, APixelSizeOfAFlexContainerQueuesItsSizePass)
{
    const UIWidgetPtr block = element("block", DisplayType::Block);
    const UIWidgetPtr flex = element("flex", DisplayType::Flex);
    clearHtmlLayoutQueue();
    block->setWidth("40px");
    flex->setWidth("40px");
    // A pixel width leaves nothing open for the block itself. The flex container is queued all the
    // same, since its items are laid out by its size.
    EXPECT_FALSE(block->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_TRUE(flex->hasPropertyFlag(PropHtmlSizeDirty));
}

TEST_F(HtmlLayoutTest, OffsetsStartAtZeroPixelsAndTakeTheirText)
{
    const UIWidgetPtr widget = element("w", DisplayType::Block);
    for (const CssLength& offset : widget->getCssOffsets()) {
        EXPECT_EQ(offset.unit, CssUnit::Px);
        EXPECT_EQ(offset.value, 0);
    }
    clearHtmlLayoutQueue();
    // Spaces around the text and the case of the letters do not matter. The name middle is no
    // side, and the call for it passes without effect on the unit of the top offset.
    widget->setCssOffset("left", " 25% ");
    widget->setCssOffset("bottom", "AUTO");
    widget->setCssOffset("middle", "3px");
    // Taken by reference, so the last check reads the value that setTop stores after this line.
    // The entries follow the CSS order of sides: 0 is top, 2 bottom and 3 left.
    const auto& offsets = widget->getCssOffsets();
    EXPECT_EQ(offsets[3].unit, CssUnit::Percent);
    EXPECT_EQ(offsets[3].value, 25);
    EXPECT_EQ(offsets[2].unit, CssUnit::Auto);
    EXPECT_EQ(offsets[0].unit, CssUnit::Px);
    EXPECT_TRUE(queued().empty()) << "an offset text queues no pass";

    // Setting the number directly queues both passes, unlike the offset texts above.
    widget->setTop(5);
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlPositionDirty));
    EXPECT_EQ(offsets[0].value, 5);
}

TEST_F(HtmlLayoutTest, ADisplayChangeQueuesOnlyThePositionPass)
{
    const UIWidgetPtr widget = element("w", DisplayType::None);
    // A display of none also hides the widget, and the change to block further down shows it
    // again.
    EXPECT_FALSE(widget->isExplicitlyVisible());
    clearHtmlLayoutQueue();
    widget->setDisplay(DisplayType::None);
    EXPECT_TRUE(queued().empty()) << "the same display changes nothing";

    widget->setDisplay(DisplayType::Block);
    EXPECT_TRUE(widget->isExplicitlyVisible());
    EXPECT_TRUE(widget->hasPropertyFlag(PropHtmlPositionDirty));
    EXPECT_FALSE(widget->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(HtmlLayoutTest, AContentChangeReachesTheOutermostFitContentAncestors)
{
    // outer (fit-content width and height) > middle (fit-content height) > inner > leaf, "sibling" beside leaf.
    const UIWidgetPtr outer = element("outer", DisplayType::Block);
    const UIWidgetPtr middle = element("middle", DisplayType::Block, outer);
    const UIWidgetPtr inner = element("inner", DisplayType::Block, middle);
    const UIWidgetPtr leaf = element("leaf", DisplayType::Block, inner);
    // Gives inner a second child, so that a change of leaf has a sibling to reach.
    const UIWidgetPtr sibling = element("sibling", DisplayType::Block, inner);
    outer->setWidth("fit-content");
    outer->setHeight("fit-content");
    middle->setHeight("fit-content");
    inner->setHeight("40px");
    // Runs the passes queued by building the tree, so that what is found in the queue later comes
    // from the calls under test.
    poll();
    ASSERT_TRUE(queued().empty());

    leaf->refreshAutoSizedAncestors(true);
    EXPECT_TRUE(outer->hasPropertyFlag(PropHtmlSizeDirty)) << "the outermost fit-content ancestor is sized again";
    // The outermost ancestor is marked even though inner, with its fixed height, lies in between.
    // The one in the middle is not marked itself.
    EXPECT_FALSE(middle->hasPropertyFlag(PropHtmlSizeDirty));
    // The siblings are marked through their parent, queued by the run.
    ASSERT_EQ(htmlLayoutQueue().dueChildren.size(), 1u);
    EXPECT_EQ(htmlLayoutQueue().dueChildren.front(), inner);
    poll();

    // A height that follows content: only the unbroken run of fit-content heights above.
    leaf->invalidateAutoHeightAncestors();
    // The climb starts at the parent and ends at the first height that is not fit-content. From
    // leaf that is inner with its 40px, so nothing is queued; from inner it passes middle and
    // outer and marks both.
    EXPECT_TRUE(queued().empty()) << "inner's height is fixed";
    inner->invalidateAutoHeightAncestors();
    EXPECT_TRUE(middle->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_TRUE(outer->hasPropertyFlag(PropHtmlSizeDirty));
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(HtmlLayoutTest, TheChildrenOfTheRootAreNotQueuedByTheirSiblings)
{
    // Both widgets sit directly under the root. A content change in one must not lay out the
    // other, so the rule of the test above, which queues the parent for the siblings' sake, stops
    // at the root.
    const UIWidgetPtr first = element("first", DisplayType::Block, g_ui.getRootWidget());
    const UIWidgetPtr second = element("second", DisplayType::Block, g_ui.getRootWidget());
    clearHtmlLayoutQueue();
    first->refreshAutoSizedAncestors(true);
    EXPECT_TRUE(queued().empty());
}
