// The size pass of a widget built from HTML: CSS widths and heights turned
// into sizes, text nodes sized from their text and parent, offsets of an
// absolutely positioned widget turned into margins, then the content laid out.
// Also the shrink-to-fit content measurement and the percentage sizes.
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/UIFlexLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Along a column the height is the main axis, which is why an item's auto height is derived from
// its content just there and rowGap is the gap that counts.
bool isColumnDirection(FlexDirection direction)
{
    return direction == FlexDirection::Column || direction == FlexDirection::ColumnReverse;
}

// Auto or fit-content: a length the content decides.
bool isAutoLength(const CssLength& length)
{
    return length.unit == CssUnit::Auto || length.unit == CssUnit::FitContent;
}

// Sizes, paddings, margins and offsets are summed in 64 bits and narrowed here, so an extreme CSS
// value stops at the int32 limit instead of overflowing.
int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A percentage of a size, rounded half away from zero.
int32_t percentOf(int32_t available, int32_t percent)
{
    // The product is taken in double, where it can't overflow: 50 percent of 333 is 166.5 and
    // gives 167, 50 percent of -5 is -2.5 and gives -3.
    const double value = std::round(static_cast<double>(available) * percent / 100.0);
    return static_cast<int32_t>(std::clamp<double>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// The three units whose pixels are derived from something else, the parent or the content, and so
// have to be worked out again in a new epoch.
bool isStaleSize(const CssLength& length, int32_t epoch)
{
    return length.isStale(CssUnit::Auto, epoch) || length.isStale(CssUnit::Percent, epoch) ||
           length.isStale(CssUnit::FitContent, epoch);
}

// False as well for a widget without an HTML node.
bool isTextNode(const UIWidget& widget)
{
    return widget.getHtmlNode() && widget.getHtmlNode()->getType() == HtmlNodeType::Text;
}

}

// The pass reaches the widget's CSS lengths and margins directly.
class HtmlSizePass
{
public:
    static void compute(UIWidget& widget);
    static void measure(UIWidget& widget, int32_t& width, int32_t& height, int32_t limit);
    static void resolvePercentSizes(UIWidget& widget, int32_t availableWidth, int32_t availableHeight);

private:
    static void sizeTextNode(UIWidget& widget, const UIWidgetPtr& parent);
    static void resolveFromReference(UIWidget& widget, bool doWidth, bool doHeight);
    static int64_t contentHeightOfFlex(UIWidget& widget);
    static void placeAbsolute(UIWidget& widget);
    static void layoutContent(UIWidget& widget);
    static void setSize(UIWidget& widget, bool width, int32_t size);
};

void UIWidget::computeHtmlSize()
{
    HtmlSizePass::compute(*this);
}

// Adds to what the caller passes in: width is raised to the widest line, height grows by the sum
// of the lines, so both normally start at 0. A limit of 0 or more is the width at which inline
// content wraps; -1 leaves that to the widget's own width and unit. Paddings are not part of the
// result, and a stale size of the widget itself is set on the way.
void UIWidget::measureHtmlContent(int32_t& width, int32_t& height, int32_t limit)
{
    HtmlSizePass::measure(*this, width, height, limit);
}

// Runs the whole measurement for one axis, with its side effects on stale sizes, so asking for
// width and height separately measures the content twice.
int32_t UIWidget::getHtmlContentWidth()
{
    int32_t width = 0;
    int32_t height = 0;
    measureHtmlContent(width, height, -1);
    return std::max(0, width);
}

int32_t UIWidget::getHtmlContentHeight()
{
    int32_t width = 0;
    int32_t height = 0;
    measureHtmlContent(width, height, -1);
    return std::max(0, height);
}

void UIWidget::resolvePercentSizes(int32_t availableWidth, int32_t availableHeight)
{
    HtmlSizePass::resolvePercentSizes(*this, availableWidth, availableHeight);
}

// Inline siblings share a line with the widget, so a text node among them can't take the parent's
// whole width. Hidden, out-of-flow, absolute and floated siblings don't share the line and are
// passed over.
bool UIWidget::hasInlineSiblings() const
{
    if (!m_parent || !isInlineLevel(m_css.display))
        return false;
    for (const UIWidgetPtr& sibling : m_parent->m_children) {
        if (sibling.get() != this && sibling && sibling->m_css.display != DisplayType::None && sibling->m_css.inFlow &&
            sibling->m_css.positionType != PositionType::Absolute && sibling->m_css.floatMode == FloatMode::None &&
            isInlineLevel(sibling->m_css.display))
            return true;
    }
    return false;
}

void HtmlSizePass::setSize(UIWidget& widget, bool width, int32_t size)
{
    if (width)
        widget.setWidth(size);
    else
        widget.setHeight(size);
}

// Decides what is out of date, then works in a fixed order: own size from the parent or containing
// block, offsets of an absolute widget, content last, since each step reads the sizes the one
// before has set. A widget out of flow or without a parent is left untouched.
void HtmlSizePass::compute(UIWidget& widget)
{
    if (!widget.m_css.inFlow || !widget.m_parent)
        return;
    // A widget styled with inherit-text is sized from its text like a real text node, and so skips
    // the reference, offset and content steps.
    const bool textSized =
        widget.m_htmlNode && (isTextNode(widget) || widget.m_htmlNode->getStyle("inherit-text") == "true");
    const UIWidget* parent = widget.m_parent.get();
    const int32_t epoch = htmlLayoutEpoch();
    const CssLength& width = widget.m_css.width;
    const CssLength& height = widget.m_css.height;
    const bool absolute = widget.m_css.positionType == PositionType::Absolute;
    // An absolute child of a flex container is not one of its items; its size comes from its
    // containing block.
    const bool inFlex = !absolute && isFlexDisplay(parent->m_css.display);
    const bool inColumnFlex = inFlex && isColumnDirection(parent->m_css.flexDirection);
    const bool parentLaying = parent->m_css.inFlexLayout;
    // Two ways to need a width. An item of a flex container now being laid out needs one while its
    // auto or fit-content width is pending, unresolved (pixels below 0) or not positive on screen.
    // Any other widget needs one when an auto or percentage width is stale; a stale fit-content
    // width waits for layoutContent.
    const bool doWidth = (inFlex && parentLaying && isAutoLength(width) &&
                          (width.pending || width.pixels < 0 || widget.getWidth() <= 0)) ||
                         width.isStale(CssUnit::Auto, epoch) || width.isStale(CssUnit::Percent, epoch);
    // An auto height outside a column flex container is not resolved from the parent, unlike an
    // auto width: it follows the content.
    const bool doHeight = (inColumnFlex && parentLaying && isAutoLength(height) &&
                           (height.pending || height.pixels < 0 || widget.getHeight() <= 0)) ||
                          height.isStale(CssUnit::Percent, epoch);
    // An empty box with nothing to resolve only settles its lengths: the
    // common item of a long flex row, which runs no script.
    if (!textSized && !doWidth && !doHeight && !absolute && widget.m_children.empty() && widget.getText().empty()) {
        widget.m_css.width.pending = false;
        widget.m_css.height.pending = false;
        return;
    }
    // Held for the whole pass: resizing may run scripts that drop the widget.
    const UIWidgetPtr self = widget.asWidgetPtr();
    // Compared at the end, after all steps, so that a size changed and changed back doesn't
    // discard the flex passes above.
    const Size before = widget.getSize();

    if (textSized) {
        sizeTextNode(widget, widget.m_parent);
    } else {
        // Must come before placeAbsolute, which takes the current size into account when it works
        // out the far offset.
        if (doWidth || doHeight)
            resolveFromReference(widget, doWidth, doHeight);
        // The position type is read anew here and below, because the resizing above may have run
        // scripts.
        if (widget.m_css.positionType == PositionType::Absolute)
            placeAbsolute(widget);
        // Without a containing block an absolute widget keeps its content as it is.
        if (widget.m_css.positionType != PositionType::Absolute || widget.getContainingParent())
            layoutContent(widget);
    }
    // Whatever a flex pass laid out above this widget read its old size.
    if (widget.getSize() != before)
        forgetFlexPasses(&widget);
}

// Picks the width first and lets the height follow from the wrapped text. In a fit-content parent
// the text takes its natural width; elsewhere it takes the parent's width, or less beside inline
// siblings. With a parent of 300 and a text of 120, the text is 300 wide alone and 120 wide among
// inline siblings.
void HtmlSizePass::sizeTextNode(UIWidget& widget, const UIWidgetPtr& parent)
{
    widget.setPropertyFlag(PropTextVerticalAutoResize, true);
    const Size textSize = widget.getHtmlTextSize();
    const bool parentFits = parent->m_css.width.unit == CssUnit::FitContent;
    int32_t width = widget.getWidth();
    if (parentFits) {
        widget.setPropertyFlag(PropTextHorizontalAutoResize, true);
        width = textSize.width();
        if (parent->m_css.display == DisplayType::TableCell && parent->getWidth() > 0) {
            // A cell narrower than the text makes it wrap at the cell's inner width.
            const int32_t cell = clampToInt(std::max<int64_t>(
                0, int64_t{parent->getWidth()} - parent->m_padding.left - parent->m_padding.right));
            // For example, a cell of 200 with paddings of 10 on both sides leaves 180: a text of
            // 250 is set to 180 and wraps, a text of 150 keeps its width. Horizontal auto resize
            // has to go off, or the text would widen to its natural width again.
            if (cell > 0 && cell < width) {
                widget.setPropertyFlag(PropTextHorizontalAutoResize, false);
                width = cell;
            }
        }
    } else {
        widget.setPropertyFlag(PropTextHorizontalAutoResize, false);
        width = parent->getWidth();
        if (textSize.width() > 0 && widget.hasInlineSiblings())
            width = std::min(width, textSize.width());
    }
    if (width != widget.getWidth()) {
        widget.setWidth(width);
        if (widget.hasInlineSiblings()) {
            // The copy keeps the siblings alive and the loop valid if the child list changes
            // meanwhile. The widget is in the list too, so its own position is updated with the
            // others.
            const UIWidgetList siblings = parent->m_children;
            for (const UIWidgetPtr& sibling : siblings)
                sibling->scheduleHtmlUpdate(PropHtmlPositionDirty);
            // Another width can wrap the text into another number of lines, which changes the
            // height of ancestors that follow their content.
            if (!parentFits)
                widget.invalidateAutoHeightAncestors();
        }
    }
    // Runs even when the width stayed the same, as the auto resize flags above may have changed
    // how the text wraps.
    widget.updateText();
}

// Each axis goes one of two ways. An auto length against a flex reference is measured from the
// content at once; anything else only notes the available size, and both axes are then handed to
// resolvePercentSizes together. An available size of -1 means the axis is not to be touched.
void HtmlSizePass::resolveFromReference(UIWidget& widget, bool doWidth, bool doHeight)
{
    const bool absolute = widget.m_css.positionType == PositionType::Absolute;
    const UIWidgetPtr reference = absolute ? widget.getContainingParent() : widget.m_parent;
    // Without a containing block there is nothing to resolve against.
    if (!reference)
        return;
    const int32_t epoch = htmlLayoutEpoch();
    int32_t availableWidth = -1;
    int32_t availableHeight = -1;

    // A size that follows the content; a difference of one pixel is rounding
    // noise and keeps the size the widget had before measuring.
    const auto followContent = [&widget, epoch](bool width, auto&& measureSize) {
        CssLength& length = width ? widget.m_css.width : widget.m_css.height;
        const CssUnit unit = length.unit;
        // For the time of the measurement the length is an unresolved fit-content one, so measure
        // lets text children keep their natural width and doesn't wrap at the widget's old width.
        // The real unit is put back once the size is known.
        length.pending = true;
        length.epoch = 0;
        length.unit = CssUnit::FitContent;
        const int32_t before = width ? widget.getWidth() : widget.getHeight();
        int64_t size = measureSize();
        // A widget with text of its own but no measurable children would come out as 0; its text
        // and paddings decide instead.
        if (size <= 0 && !widget.getText().empty()) {
            const Size text = widget.getHtmlTextSize();
            size = std::max<int64_t>(0, width ? int64_t{text.width()} + widget.m_padding.left + widget.m_padding.right
                                              : int64_t{text.height()} + widget.m_padding.top + widget.m_padding.bottom);
        }
        // With 100 before and 101 measured, the size goes back to 100. The measurement may already
        // have set the widget to 101, so the next test compares with the current size, not with
        // the one before.
        if (std::llabs(size - before) <= 1)
            size = before;
        if (size != (width ? widget.getWidth() : widget.getHeight()))
            setSize(widget, width, clampToInt(size));
        CssLength& after = width ? widget.m_css.width : widget.m_css.height;
        after.unit = unit;
        // Records the size the widget really has after the setter, not the one asked for.
        after.setResolved(width ? widget.getWidth() : widget.getHeight(), epoch);
    };

    if (doWidth) {
        if (isFlexDisplay(reference->m_css.display) && isAutoLength(widget.m_css.width)) {
            followContent(true, [&widget] {
                int32_t width = 0;
                int32_t height = 0;
                widget.measureHtmlContent(width, height, -1);
                return std::max<int64_t>(0, int64_t{width} + widget.m_padding.left + widget.m_padding.right);
            });
        } else {
            availableWidth = reference->getWidth();
            // An in-flow widget resolves against the parent's inner width, an absolute one against
            // the whole width of its containing block. A parent of 400 with paddings of 10 on both
            // sides offers 380 and 400.
            if (availableWidth >= 0 && !absolute)
                availableWidth = clampToInt(std::max<int64_t>(
                    0, int64_t{availableWidth} - reference->m_padding.left - reference->m_padding.right));
        }
    }
    if (doHeight) {
        if (isFlexDisplay(reference->m_css.display) && isColumnDirection(reference->m_css.flexDirection) &&
            isAutoLength(widget.m_css.height)) {
            // Reached when the column flex reference leaves the height to the content. A widget
            // that is itself a flex container adds up its items by its own direction instead of by
            // lines.
            followContent(false, [&widget]() -> int64_t {
                if (isFlexDisplay(widget.m_css.display))
                    return contentHeightOfFlex(widget);
                int32_t width = 0;
                int32_t height = 0;
                widget.measureHtmlContent(width, height, -1);
                return std::max<int64_t>(0, int64_t{height} + widget.m_padding.top + widget.m_padding.bottom);
            });
        } else {
            availableHeight = reference->getHeight();
            if (availableHeight >= 0 && !absolute)
                availableHeight = clampToInt(std::max<int64_t>(
                    0, int64_t{availableHeight} - reference->m_padding.top - reference->m_padding.bottom));
        }
    }
    if (availableWidth >= 0 || availableHeight >= 0)
        widget.resolvePercentSizes(availableWidth, availableHeight);
}

// Returns the height with paddings, from the heights the children have now. Children of 20, 30 and
// 10 with a row gap of 5 and paddings of 4 and 4 give 60 + 10 + 8 = 78 in a column, and 30 + 8 =
// 38 in a row.
int64_t HtmlSizePass::contentHeightOfFlex(UIWidget& widget)
{
    const int32_t remembered = widget.getHeight();
    const bool row = !isColumnDirection(widget.m_css.flexDirection);
    // How many lines a wrapping row has depends on its width, so the flex layout itself must run
    // and the height it leaves is the answer.
    if (row && widget.m_css.flexWrap != FlexWrap::NoWrap && widget.getWidth() > 0) {
        widget.layoutFlex();
        return std::max(0, widget.getHeight());
    }
    int64_t total = 0;
    int64_t count = 0;
    for (const UIWidgetPtr& child : widget.m_children) {
        if (!child || child->m_css.display == DisplayType::None || child->m_css.positionType == PositionType::Absolute)
            continue;
        const int64_t outer = std::max(0, child->getHeight()) + int64_t{child->m_margin.top} + child->m_margin.bottom;
        total = row ? std::max(total, outer) : total + outer;
        ++count;
    }
    if (!row && count >= 2)
        total += int64_t{std::max(0, widget.m_css.rowGap)} * (count - 1);
    int64_t height = std::max<int64_t>(0, total + widget.m_padding.top + widget.m_padding.bottom);
    // Without any height from children or paddings the widget keeps the one it had, rather than
    // collapsing to 0.
    if (height <= 0 && remembered > 0)
        height = remembered;
    return height;
}

// Turns the four offsets into margins, settling the size on the way. The containing block has to
// be sized first, since its width and height are what percentages and opposite offsets are
// measured against.
void HtmlSizePass::placeAbsolute(UIWidget& widget)
{
    const UIWidgetPtr block = widget.getContainingParent();
    if (!block)
        return;
    // A block in the middle of its own flex pass is taken as it stands; computing it here would
    // start its layout again from inside.
    if (!block->m_css.inFlexLayout)
        block->computeHtmlSize();
    const int32_t epoch = htmlLayoutEpoch();
    const int64_t referenceWidth = std::max(0, block->getWidth());
    const int64_t referenceHeight = std::max(0, block->getHeight());

    // top, right, bottom, left
    std::array<bool, 4> given{};
    std::array<int64_t, 4> offset{};
    for (size_t side = 0; side < 4; ++side) {
        const CssLength& length = widget.m_css.offsets[side];
        // Only auto counts as not given; an offset of 0 px pins its side.
        given[side] = length.unit != CssUnit::Auto;
        // The odd sides, right and left, refer to the block's width, the even ones, top and
        // bottom, to its height.
        const int64_t base = side % 2 == 1 ? referenceWidth : referenceHeight;
        offset[side] = given[side] ? resolveCssOffset(length, clampToInt(base)) : 0;
    }

    // The CSS margins, not the offsets an earlier pass put in their place: a
    // side that still holds its offset keeps the CSS margin it had.
    const UIWidget::OffsetMargins& kept = widget.m_offsetMargins;
    const UIWidget::Edges& now = widget.m_margin;
    // Say the CSS margin is 5 and the last pass applied 20 for the offset. If the margin still
    // reads 20, the CSS margin is 5; if it reads 8, it was set since, and 8 is the new CSS margin.
    const auto cssSide = [&kept](int32_t current, int32_t applied, int32_t css) {
        return kept.active && current == applied ? css : current;
    };
    const UIWidget::Edges css{cssSide(now.top, kept.applied.top, kept.css.top),
                              cssSide(now.right, kept.applied.right, kept.css.right),
                              cssSide(now.bottom, kept.applied.bottom, kept.css.bottom),
                              cssSide(now.left, kept.applied.left, kept.css.left)};

    // Settles one axis. Both offsets with an auto size stretch the widget between them; both with
    // a set size keep the size and recompute the end offset; an auto size with a free side is
    // measured from the content. A set size with a free side stays as it is.
    const auto resolveAxis = [&](bool horizontal) {
        CssLength& length = horizontal ? widget.m_css.width : widget.m_css.height;
        const size_t start = horizontal ? 3 : 0;
        const size_t end = horizontal ? 1 : 2;
        const int64_t reference = horizontal ? referenceWidth : referenceHeight;
        const int64_t marginStart = horizontal ? css.left : css.top;
        const int64_t marginEnd = horizontal ? css.right : css.bottom;
        const auto current = [&widget, horizontal] { return horizontal ? widget.getWidth() : widget.getHeight(); };
        const bool autoSize = isAutoLength(length);
        const bool both = given[start] && given[end];
        int64_t size = current();
        if (size < 0 && length.pixels >= 0)
            size = length.pixels;
        if (both && autoSize) {
            // In a block of 500 with offsets 10 and 20 and margins of 5 on both sides the widget
            // gets 460. Offsets that meet or cross give 0.
            const int32_t fitted =
                clampToInt(std::max<int64_t>(0, reference - offset[start] - offset[end] - marginStart - marginEnd));
            setSize(widget, horizontal, fitted);
            length.setResolved(current(), epoch);
            size = current();
        } else if (both) {
            // The start offset wins: in a block of 500 with start 10, size 200 and margins of 5 on
            // both sides the end offset becomes 280, whatever was asked for.
            offset[end] = reference - offset[start] - std::max<int64_t>(0, size) - marginStart - marginEnd;
        } else if (autoSize) {
            const int32_t content = horizontal ? widget.getHtmlContentWidth() : widget.getHtmlContentHeight();
            setSize(widget, horizontal, std::max(0, content));
            CssLength& after = horizontal ? widget.m_css.width : widget.m_css.height;
            after.setResolved(current(), epoch);
            size = current();
        }
        const int32_t minimum = horizontal ? widget.m_minSize.width() : widget.m_minSize.height();
        const int32_t maximum = horizontal ? widget.m_maxSize.width() : widget.m_maxSize.height();
        // A limit of 0 is no limit. When a limit changes the size between two offsets, the start
        // stays and the end takes up the difference: a fitted 460 held to 300 in the block of 500
        // leaves an end offset of 180.
        if (minimum > 0 || maximum > 0) {
            int64_t limited = std::max<int64_t>(minimum, std::max<int64_t>(0, size));
            if (maximum > 0)
                limited = std::min<int64_t>(limited, maximum);
            if (limited != size) {
                setSize(widget, horizontal, clampToInt(limited));
                CssLength& after = horizontal ? widget.m_css.width : widget.m_css.height;
                after.setResolved(current(), epoch);
                if (both)
                    offset[end] = reference - offset[start] - limited - marginStart - marginEnd;
            }
        }
    };
    // Width before height, because the measured content height depends on the width at which lines
    // wrap.
    resolveAxis(true);
    resolveAxis(false);

    // The offsets travel as margins against the containing block's edges.
    const auto marginFor = [&](size_t side) { return given[side] ? clampToInt(std::max<int64_t>(0, offset[side])) : 0; };
    const UIWidget::Edges applied{marginFor(0), marginFor(1), marginFor(2), marginFor(3)};
    // A setter is called only for a side that differs or is still an auto margin, so a repeated
    // pass with the same offsets sets nothing.
    if (widget.m_margin.top != applied.top || widget.m_autoMargin.top)
        widget.setMarginTop(applied.top);
    if (widget.m_margin.right != applied.right || widget.m_autoMargin.right)
        widget.setMarginRight(applied.right);
    if (widget.m_margin.bottom != applied.bottom || widget.m_autoMargin.bottom)
        widget.setMarginBottom(applied.bottom);
    if (widget.m_margin.left != applied.left || widget.m_autoMargin.left)
        widget.setMarginLeft(applied.left);
    // Kept for the next pass, whose cssSide compares the margins with the applied values to get
    // the CSS ones back.
    widget.m_offsetMargins = {css, applied, true};
}

// Lays out the children once the widget's own size stands: a flex container through its flex
// layout, a table or a part of one by a request for the whole table, others by measuring when a
// fit-content length is stale.
void HtmlSizePass::layoutContent(UIWidget& widget)
{
    CssLength& width = widget.m_css.width;
    CssLength& height = widget.m_css.height;
    if (widget.m_children.empty() && widget.getText().empty()) {
        width.pending = false;
        height.pending = false;
        return;
    }
    const int32_t epoch = htmlLayoutEpoch();
    const bool flex = isFlexDisplay(widget.m_css.display);
    if (!flex && (width.isStale(CssUnit::FitContent, epoch) || height.isStale(CssUnit::FitContent, epoch))) {
        int32_t contentWidth = 0;
        int32_t contentHeight = 0;
        // The two results go unused: the call is made because measure sets the widget's stale
        // sizes itself.
        widget.measureHtmlContent(contentWidth, contentHeight, -1);
    }
    if (flex) {
        widget.layoutFlex();
        widget.m_css.width.pending = false;
        widget.m_css.height.pending = false;
        return;
    }
    if (widget.m_css.display == DisplayType::Table) {
        requestHtmlTableLayout(widget, widget, true);
    } else if (isTablePart(widget.m_css.display)) {
        // The nearest table above is the one the part belongs to, so the walk stops there and a
        // nested table doesn't reach the outer one.
        for (UIWidgetPtr ancestor = widget.m_parent; ancestor; ancestor = ancestor->m_parent) {
            if (ancestor->m_css.display == DisplayType::Table) {
                requestHtmlTableLayout(*ancestor, widget, false);
                break;
            }
        }
    }
    if (widget.m_htmlNode && !widget.getText().empty())
        widget.updateText();
}

// Places the children on imaginary lines: inline ones fill a line until the limit, a block-level
// one closes the line and takes its own. The widest line is the content width, the line heights
// add up to the content height. In a row flex container all children share one line, in a column
// each has its own.
void HtmlSizePass::measure(UIWidget& widget, int32_t& width, int32_t& height, int32_t limit)
{
    const int32_t epoch = htmlLayoutEpoch();
    const bool flex = isFlexDisplay(widget.m_css.display);
    const bool rowFlex = flex && !isColumnDirection(widget.m_css.flexDirection);
    const bool columnFlex = flex && !rowFlex;
    const int64_t gap = rowFlex ? std::max(0, widget.m_css.columnGap) : columnFlex ? std::max(0, widget.m_css.rowGap) : 0;
    const bool widgetFits = widget.m_css.width.unit == CssUnit::FitContent;
    const int64_t contentWidth =
        std::max<int64_t>(0, int64_t{widget.getWidth()} - widget.m_padding.left - widget.m_padding.right);
    // A limit of 0 means no wrapping, which gives a fit-content widget the width of its content on
    // one line. Otherwise an explicit limit goes first, then the widget's inner width.
    const int64_t lineLimit = limit >= 0 ? limit : widgetFits ? 0 : contentWidth;

    int64_t maxWidth = 0;
    int64_t sumHeight = 0;
    int64_t lineWidth = 0;
    int64_t lineHeight = 0;
    int64_t counted = 0;
    const auto finishLine = [&] {
        // An empty line adds nothing, so two block children in a row don't produce one between
        // them.
        if (lineWidth > 0 || lineHeight > 0) {
            maxWidth = std::max(maxWidth, lineWidth);
            sumHeight += lineHeight;
        }
        lineWidth = 0;
        lineHeight = 0;
    };

    // The size passes below may run scripts that change the children.
    const UIWidgetList children = widget.m_children;
    for (const UIWidgetPtr& child : children) {
        if (!child || child->m_css.floatMode != FloatMode::None || child->m_css.positionType == PositionType::Absolute)
            continue;
        UIWidget& c = *child;
        const bool isText = isTextNode(c);
        const Size textSize = c.getHtmlTextSize();
        // In a fit-content widget a text's natural size is taken directly. Sizing the text node
        // first would make it depend on the width that is being measured.
        const bool textFit = isText && widgetFits && textSize.width() > 0;
        if (isText && !textFit)
            c.computeHtmlSize();

        int64_t cw = textFit ? textSize.width() : c.getWidth();
        int64_t ch = textFit ? std::max(c.getHeight(), textSize.height()) : c.getHeight();
        // Resolved pixels of 0 or more count as a size even while the widget itself shows 0; a
        // negative value means not resolved yet.
        const bool hasWidth = cw > 0 || c.m_css.width.pixels >= 0;
        const bool hasHeight = ch > 0 || c.m_css.height.pixels >= 0;
        const bool widthPending = isStaleSize(c.m_css.width, epoch);
        const bool heightPending = isStaleSize(c.m_css.height, epoch);
        const auto display = static_cast<uint8_t>(c.m_css.display);
        // A range test over the enum: it relies on the order of DisplayType, so a value added
        // between Inline and TableCaption is measured here as well.
        const bool special = display >= static_cast<uint8_t>(DisplayType::Inline) &&
                             display <= static_cast<uint8_t>(DisplayType::TableCaption);

        int32_t mw = 0;
        int32_t mh = 0;
        if (!hasWidth || widthPending || special || !hasHeight || heightPending) {
            if (c.m_children.empty()) {
                if (!c.getText().empty()) {
                    mw = textSize.width();
                    mh = textSize.height();
                }
            } else {
                const CssLength saved = c.m_css.width;
                // An auto-width block wraps its content at its own inner width: 200 with paddings
                // of 10 on both sides gives 180. For other children -1, together with the
                // fit-content unit set below, measures the content without wrapping.
                const int32_t childLimit =
                    saved.unit == CssUnit::Auto && isBlockLevel(c.m_css.display) && c.getWidth() > 0
                        ? clampToInt(std::max<int64_t>(0, int64_t{c.getWidth()} - c.m_padding.left - c.m_padding.right))
                        : -1;
                c.m_css.width.unit = CssUnit::FitContent;
                c.measureHtmlContent(mw, mh, childLimit);
                // Restores the whole length, not just the unit, since measuring may have marked it
                // as resolved under the borrowed fit-content unit.
                c.m_css.width = saved;
                if (isFlexDisplay(c.m_css.display) && !c.m_css.inFlexLayout)
                    c.layoutFlex();
                mh = std::max(mh, c.getHeight());
                mw = std::max(mw, c.getWidth());
            }
        }
        // Order of trust: the size on screen, then resolved pixels, then the measured content.
        // Content can enlarge a size on screen but not shrink it: 50 with content of 80 counts as
        // 80, 80 with content of 50 stays 80.
        if (cw <= 0)
            cw = c.m_css.width.pixels >= 0 ? c.m_css.width.pixels : mw;
        else if (mw > 0)
            cw = std::max<int64_t>(cw, mw);
        if (ch <= 0)
            ch = c.m_css.height.pixels >= 0 ? c.m_css.height.pixels : mh;
        else if (mh > 0)
            ch = std::max<int64_t>(ch, mh);

        // Negative margins can pull the outer size down to 0 but not below, so a child never
        // shortens the line it joins.
        const int64_t ow = std::max<int64_t>(0, cw + c.m_margin.left + c.m_margin.right);
        const int64_t oh = std::max<int64_t>(0, ch + c.m_margin.top + c.m_margin.bottom);
        const bool breaks = flex ? columnFlex : isBlockLevel(c.m_css.display);
        if (breaks) {
            finishLine();
            if (columnFlex && counted > 0)
                sumHeight += gap;
            maxWidth = std::max(maxWidth, ow);
            sumHeight += oh;
        } else {
            // With a limit of 100, children of 60, 30 and 20 make a line of 90 and a line of 20.
            // The first child of a line stays on it even when wider than the limit, as breaking
            // before it would not help.
            if (!flex && lineWidth > 0 && lineLimit > 0 && lineLimit < ow + lineWidth)
                finishLine();
            // The gap comes before each child but the first, so three children have two gaps.
            if (rowFlex && counted > 0)
                lineWidth += gap;
            lineWidth += ow;
            lineHeight = std::max(lineHeight, oh);
        }
        ++counted;
    }
    finishLine();

    width = std::max(width, clampToInt(maxWidth));
    height = clampToInt(int64_t{height} + sumHeight);
    // Uses this call's own line totals, not the caller's accumulated width and height, and adds
    // the paddings the results leave out. Marking the length as resolved for this epoch spares
    // later passes the same work.
    if (isStaleSize(widget.m_css.width, epoch)) {
        setSize(widget, true, clampToInt(std::max<int64_t>(0, maxWidth + widget.m_padding.left + widget.m_padding.right)));
        widget.m_css.width.setResolved(widget.getWidth(), epoch);
    }
    if (isStaleSize(widget.m_css.height, epoch)) {
        setSize(widget, false,
                clampToInt(std::max<int64_t>(0, sumHeight + widget.m_padding.top + widget.m_padding.bottom)));
        widget.m_css.height.setResolved(widget.getHeight(), epoch);
    }
}

// Works from the top down: sets the widget from the available size, then offers its inner size to
// the children that depend on it. A negative available size leaves that axis alone.
void HtmlSizePass::resolvePercentSizes(UIWidget& widget, int32_t availableWidth, int32_t availableHeight)
{
    const int32_t epoch = htmlLayoutEpoch();
    const UIWidget* parent = widget.m_parent.get();
    const bool flexItem =
        parent && isFlexDisplay(parent->m_css.display) && widget.m_css.positionType != PositionType::Absolute;
    CssLength& width = widget.m_css.width;
    CssLength& height = widget.m_css.height;
    const bool widthPercent = width.isStale(CssUnit::Percent, epoch);
    const bool widthAuto = width.isStale(CssUnit::Auto, epoch);
    // An auto width that fills is set even when it isn't stale, because the parent's width may
    // have changed again within the same epoch. Flex items are left out; the flex layout decides
    // their width.
    const bool fill = width.unit == CssUnit::Auto && isFillDisplay(widget.m_css.display) && !flexItem;
    const bool fillWidth = !flexItem && (widthAuto || fill);
    bool set = false;
    if (availableWidth >= 0 && (widthPercent || fillWidth)) {
        // With 380 available, a width of 50 percent becomes 190 and a filling auto width 380.
        // Heights have no filling case: only a stale percentage is resolved.
        const int32_t newWidth = widthPercent ? percentOf(availableWidth, width.value) : availableWidth;
        widget.setWidth(newWidth);
        widget.m_css.width.setResolved(newWidth, epoch);
        set = true;
    }
    if (availableHeight >= 0 && widget.m_css.height.isStale(CssUnit::Percent, epoch)) {
        const int32_t newHeight = percentOf(availableHeight, height.value);
        widget.setHeight(newHeight);
        widget.m_css.height.setResolved(newHeight, epoch);
        set = true;
    }
    // If neither axis was set, the children's reference is unchanged and the descent ends. A flex
    // container ends it too, as its items are sized by the flex layout.
    if (!set || isFlexDisplay(widget.m_css.display))
        return;
    const int32_t innerWidth =
        clampToInt(std::max<int64_t>(0, int64_t{widget.getWidth()} - widget.m_padding.left - widget.m_padding.right));
    const int32_t innerHeight =
        clampToInt(std::max<int64_t>(0, int64_t{widget.getHeight()} - widget.m_padding.top - widget.m_padding.bottom));
    // Resizing a child may run scripts that change the child list, so the loop walks a copy that
    // holds the children.
    const UIWidgetList children = widget.m_children;
    for (const UIWidgetPtr& child : children) {
        if (child && (child->m_css.width.unit == CssUnit::Auto || child->m_css.width.unit == CssUnit::Percent ||
                      child->m_css.height.unit == CssUnit::Percent))
            child->resolvePercentSizes(innerWidth, innerHeight);
    }
}
