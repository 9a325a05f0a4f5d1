// The CSS flow rules the anchor layout applies to widgets built from HTML.
#include "framework/ui/layouts/UIAnchorLayout.h"

#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <limits>

// Sums of sizes, margins and offsets are worked in 64 bits and held in the int
// range: a document may set any of them near its ends.
namespace {

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The CSS offsets of a widget, in the order top, right, bottom, left.
enum OffsetSide : size_t { OffsetTop = 0, OffsetRight = 1, OffsetBottom = 2, OffsetLeft = 3 };

// An offset counts as set by its unit and not by its value, so a left of 0 is still an offset and
// switches on the rules below that ask for one.
bool hasOffset(const UIWidget& widget, OffsetSide side)
{
    return widget.getCssOffsets()[side].unit != CssUnit::Auto;
}

// The stored number, whatever the unit. Several sums in htmlMarginTerm add it without asking
// hasOffset, so they rely on an auto side holding 0.
int32_t offsetValue(const UIWidget& widget, OffsetSide side)
{
    return widget.getCssOffsets()[side].value;
}

bool isAbsolute(const UIWidget& widget)
{
    return widget.getPositionType() == PositionType::Absolute;
}

bool isRelative(const UIWidget& widget)
{
    return widget.getPositionType() == PositionType::Relative;
}

bool floats(const UIWidget& widget)
{
    return widget.getFloat() != FloatMode::None;
}

bool isBlock(const UIWidget& widget)
{
    return widget.getDisplay() == DisplayType::Block;
}

// Two adjoining vertical margins: the larger when both are positive, else their sum.
int64_t collapsedMargin(int64_t own, int64_t neighbour)
{
    // 10 and 20 give 20; 20 and -5 give 15; -5 and -10 give -15.
    return own > 0 && neighbour > 0 ? std::max(own, neighbour) : own + neighbour;
}

// The line height of a widget: -1 until one is set.
int32_t lineHeight(const UIWidget& widget)
{
    return widget.getLineHeight().pixels;
}

}

const UIWidgetPtr& UIAnchorLayout::referenceParent(const UIWidgetPtr& widget, const UIWidgetPtr& parent,
                                                  Fw::AnchorEdge edge, UIWidgetPtr& holder)
{
    // Both early returns hand back the caller's own parent and leave holder untouched.
    if (!widget->isOnHtml() || !isAbsolute(*widget))
        return parent;
    OffsetSide side;
    switch (edge) {
        case Fw::AnchorTop: side = OffsetTop; break;
        case Fw::AnchorRight: side = OffsetRight; break;
        case Fw::AnchorBottom: side = OffsetBottom; break;
        case Fw::AnchorLeft: side = OffsetLeft; break;
        default: return parent;
    }
    // Asked per edge: an absolute widget with a left offset but no top one has its left edge
    // resolved in the containing block and its top edge in the layout's parent.
    if (!hasOffset(*widget, side))
        return parent;
    // The result refers to holder itself, so the caller must keep holder alive and unchanged for
    // as long as it uses the reference.
    holder = widget->getContainingParent();
    return holder;
}

// Reads the sizes, margins and anchors of the siblings after the widget, so a change in one of
// those can move this widget too; queueLineReaders exists for that. A widget that is not inline
// gets all zeros.
UIAnchorLayout::HtmlLine UIAnchorLayout::htmlLine(const UIWidgetPtr& widget, const UIAnchorGroup& group,
                                                  const UIWidget& parent) const
{
    HtmlLine line;
    if (!widget->isInline())
        return line;

    const UIWidgetPtr previous = widget->getPrevWidget();
    // The two starts differ: a line starts at the first child or after a block, a centred run
    // after anything not inline. Either may hold without the other, and each fills its own value
    // below.
    const bool lineStart = !previous || isBlock(*previous);
    const bool centredRunStart =
        (parent.getTextAlign() == Fw::AlignCenter || parent.getJustifyItems() == JustifyItems::Center) &&
        (!previous || !previous->isInline());
    // Only inline-blocks bring a top margin to the line; for a plain inline widget it starts at 0
    // and can still be raised by the siblings that follow.
    if (lineStart && widget->getDisplay() == DisplayType::InlineBlock)
        line.lineTopMargin = widget->getMarginTop();
    int64_t runOffset = 0;
    if (centredRunStart)
        runOffset = (int64_t{widget->getPaddingLeft()} + widget->getPaddingRight()) / 2;

    // The inline siblings that share the line.
    if (lineStart || centredRunStart) {
        const int64_t available =
            std::max<int64_t>(0, int64_t{parent.getWidth()} - parent.getPaddingLeft() - parent.getPaddingRight());
        // The widget's own width and margins take up room on the line but stay out of runOffset,
        // which measures what follows it.
        int64_t used = int64_t{widget->getWidth()} + widget->getMarginLeft() + widget->getMarginRight();
        for (UIWidgetPtr sibling = widget->getNextWidget();
             sibling && sibling->isInFlow() && !isAbsolute(*sibling) && sibling->isInline();
             sibling = sibling->getNextWidget()) {
            const int64_t extent = int64_t{sibling->getWidth()} + sibling->getMarginLeft() +
                sibling->getPaddingLeft() + sibling->getPaddingRight();
            // With 100 available and 60 used, a sibling of 30 fits (90) and a further one of 20
            // ends the line (110). When the parent has no inner width, nothing is cut off and the
            // whole run counts as one line.
            if (available > 0 && used + extent > available)
                break;
            used += extent;
            if (centredRunStart)
                runOffset += extent;
            if (lineStart && sibling->getDisplay() == DisplayType::InlineBlock)
                line.lineTopMargin = std::max(line.lineTopMargin, sibling->getMarginTop());
        }
    }
    line.runOffset = clampToInt(runOffset);

    // A run of following siblings centred on each other in turn lines up
    // with the tallest of them.
    const auto& anchors = group.getAnchors();
    const bool centredItself = std::any_of(anchors.begin(), anchors.end(), [](const UIAnchorPtr& anchor) {
        return anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter;
    });
    // A widget with a vertical centre anchor of its own keeps inlineCentre at 0, so it is not
    // shifted a second time.
    if (!centredItself) {
        int32_t tallest = widget->getHeight();
        UIWidgetPtr reference = widget;
        for (UIWidgetPtr sibling = widget->getNextWidget(); sibling; sibling = sibling->getNextWidget()) {
            const UIAnchorGroupPtr siblingGroup = getAnchorGroup(sibling.get());
            const bool centredOnReference = siblingGroup &&
                std::any_of(siblingGroup->getAnchors().begin(), siblingGroup->getAnchors().end(),
                            [&reference](const UIAnchorPtr& anchor) {
                                return anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter &&
                                    anchor->getTargetEdge() == Fw::AnchorVerticalCenter &&
                                    anchor->getTargetId() == reference->getId();
                            });
            // The chain moves on with each match: the next sibling has to be centred on this one,
            // no longer on the widget. Absolute, floating and hidden siblings are passed over, and
            // the first other one that does not match ends the search.
            if (centredOnReference) {
                tallest = std::max(tallest, sibling->getHeight());
                reference = sibling;
            } else if (!isAbsolute(*sibling) && !floats(*sibling) && sibling->isVisible()) {
                break;
            }
        }
        // A widget 20 high, followed by centred siblings of 30 and 50, moves down by (50 - 20) / 2
        // = 15.
        line.inlineCentre = clampToInt(std::max<int64_t>(0, (int64_t{tallest} - widget->getHeight()) / 2));
    }
    return line;
}

// The result goes by placeEdge's signs: a positive term moves top and left edges forward, and
// bottom and right edges back. Sums stay in 64 bits until the single clamp at each return.
int32_t UIAnchorLayout::htmlMarginTerm(const UIWidget& widget, const UIAnchor& anchor, const UIWidget& target,
                                       const UIWidget& reference, const HtmlLine& line)
{
    const Fw::AnchorEdge edge = anchor.getAnchoredEdge();
    // Compared by address, which works because resolveTarget returns the reference itself, not a
    // copy, for an anchor on the parent.
    const bool nextToSibling = &target != &reference;
    const bool offsetPlaced = isAbsolute(widget) || isRelative(widget);
    // Below a bottom edge or right of a right edge is the first free row or
    // column, edges being inclusive.
    const int64_t step = edge != anchor.getTargetEdge() ? 1 : 0;

    switch (edge) {
        case Fw::AnchorTop: {
            int64_t margin = widget.getMarginTop();
            // The order of these cases matters: inline comes before floating, and floating before
            // a block target, so a float's margin is never collapsed.
            if (widget.isInline())
                margin = line.lineTopMargin;
            else if (nextToSibling && floats(widget))
                margin = int64_t{widget.getMarginTop()} - target.getMarginTop();
            else if (nextToSibling && isBlock(target))
                margin = collapsedMargin(widget.getMarginTop(), target.getMarginBottom());
            // A relative target was itself shifted by its top offset when placed. Taking that off
            // again leaves this widget where the unshifted target would have put it.
            if (nextToSibling && isRelative(target))
                margin -= offsetValue(target, OffsetTop);
            // Line heights of 24 and 18 push the widget down by 6; when both are unset, the two -1
            // values cancel out.
            if (widget.isInline())
                margin += int64_t{lineHeight(widget)} - lineHeight(target) + line.inlineCentre;
            if (offsetPlaced) {
                // A top offset of 10 against a target with padding 8 and no margin gives 10 - 8 =
                // 2.
                if (hasOffset(widget, OffsetTop))
                    margin -= target.getPaddingTop();
                margin += offsetValue(widget, OffsetTop);
            }
            return clampToInt(margin + step);
        }
        case Fw::AnchorBottom: {
            int64_t margin = widget.getMarginBottom();
            if (nextToSibling) {
                if (floats(widget))
                    margin = int64_t{widget.getMarginBottom()} - target.getMarginBottom();
                else if (widget.getDisplay() == DisplayType::Inline)
                    margin = 0;
                else if (isBlock(target))
                    margin = collapsedMargin(widget.getMarginBottom(), target.getMarginTop());
                if (isRelative(target))
                    margin += offsetValue(target, OffsetBottom);
            }
            if (isAbsolute(widget) && hasOffset(widget, OffsetBottom))
                margin -= target.getPaddingBottom();
            // The bottom offset enters only while top is auto, so top decides for a relative
            // widget that has both.
            if (offsetPlaced && !hasOffset(widget, OffsetTop))
                margin += offsetValue(widget, OffsetBottom);
            return clampToInt(margin);
        }
        case Fw::AnchorLeft: {
            int64_t margin = widget.getMarginLeft();
            // Horizontal margins add up and do not collapse: a left margin of 4 after an inline
            // target with a right margin of 6 leaves 10, and the step makes the term 11. From a
            // right edge at 99 the widget starts at 110.
            if (nextToSibling && target.isInline())
                margin += target.getMarginRight();
            if (offsetPlaced) {
                if (hasOffset(widget, OffsetLeft))
                    margin -= target.getPaddingLeft();
                margin += offsetValue(widget, OffsetLeft);
            }
            return clampToInt(margin + step);
        }
        case Fw::AnchorRight: {
            int64_t margin = widget.getMarginRight();
            if (isAbsolute(widget) && hasOffset(widget, OffsetRight))
                margin -= target.getPaddingRight();
            if (offsetPlaced && !hasOffset(widget, OffsetLeft))
                margin += offsetValue(widget, OffsetRight);
            return clampToInt(margin);
        }
        case Fw::AnchorHorizontalCenter:
            // Moving the first widget left by half of what follows centres the whole run. A widget
            // 40 wide followed by 60 gets -30: it spans from 50 to 10 left of the centre, and the
            // rest reaches 50 to the right.
            if (line.runOffset > 0)
                return -(line.runOffset / 2);
            return marginTerm(widget, edge);
        default: return marginTerm(widget, edge);
    }
}

bool UIAnchorLayout::centresByAutoMargins(const UIWidget& widget, const UIWidget& parent)
{
    // One auto side is enough, although placeByAutoMargins then pushes the widget to one side and
    // does not centre it.
    if (!widget.hasAutoMarginLeft() && !widget.hasAutoMarginRight())
        return false;
    if (isAbsolute(widget) || floats(widget))
        return false;
    switch (widget.getDisplay()) {
        case DisplayType::Block:
        case DisplayType::Table:
        case DisplayType::ListItem:
        case DisplayType::Flex:
        case DisplayType::Grid: break;
        default: return false;
    }
    switch (parent.getDisplay()) {
        case DisplayType::Block:
        case DisplayType::InlineBlock:
        case DisplayType::TableCell:
        case DisplayType::ListItem: return true;
        default: return false;
    }
}

// Changes the horizontal position only. The rectangle must already have its final width, since the
// free space is worked out from it.
void UIAnchorLayout::placeByAutoMargins(Rect& rect, const UIWidget& widget, const UIWidget& reference)
{
    const Rect area = reference.getPaddingRect();
    const bool autoLeft = widget.hasAutoMarginLeft();
    const bool autoRight = widget.hasAutoMarginRight();
    const int64_t marginLeft = autoLeft ? 0 : widget.getMarginLeft();
    const int64_t marginRight = autoRight ? 0 : widget.getMarginRight();
    // In an area of 300, a widget of 100 with both sides auto moves by 100. With only left auto
    // and a right margin of 20 it moves by the full 180. A widget wider than the area has no free
    // space and overflows to the right.
    const int64_t free =
        std::max<int64_t>(0, int64_t{area.getWidth()} - rect.getWidth() - marginLeft - marginRight);
    const int64_t shift = autoLeft && autoRight ? free / 2 : (autoLeft ? free : 0);
    int64_t relative = 0;
    if (isRelative(widget)) {
        // Left wins when both offsets are set; a right offset of 10 alone moves the widget 10 to
        // the left.
        if (hasOffset(widget, OffsetLeft))
            relative = offsetValue(widget, OffsetLeft);
        else if (hasOffset(widget, OffsetRight))
            relative = -int64_t{offsetValue(widget, OffsetRight)};
    }
    // Moved with the width kept, every corner held in the int range.
    const int64_t left = int64_t{area.x1} + marginLeft + shift + relative - reference.getVirtualOffset().x;
    // Taken before setLeft changes x1. Edges are inclusive, so this is one less than the width: 10
    // to 109 gives 99.
    const int64_t extent = int64_t{rect.x2} - rect.x1;
    rect.setLeft(clampToInt(left));
    // Starts from the x1 just set, so a left edge that was clamped still carries the extent along.
    rect.setRight(clampToInt(int64_t{rect.x1} + extent));
}
