/*
 * Stacks a parent's visible children in a row or a column, calculating as if the stack were
 * horizontal and exchanging x and y on the way in and out. A full update and the partial one from
 * updateAround both lead to placeChildren, which moves a running position from child to child,
 * sets their rectangles and, with fit children, passes the summed length to fitParent. Which axis
 * and which end to start from come from stacking(); without a value nothing is placed.
 */
#include "framework/ui/layouts/UIBoxLayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace {

// Sizes and margins from style sheets reach the ends of the int range: sums
// of them stop there instead of wrapping around.
int32_t clampedSum(std::initializer_list<int64_t> terms)
{
    // Adding in 64 bits leaves room for the few terms callers pass: 2147483647 + 10 is held
    // exactly here and returned as 2147483647, where a 32-bit sum would overflow.
    int64_t sum = 0;
    for (const int64_t term : terms)
        sum += term;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Exchanging twice gives the original back, so the same call leads into (along, across)
// coordinates and out of them again.
Point transposed(const Point& point, bool vertical)
{
    return vertical ? Point(point.y, point.x) : point;
}

Size transposed(const Size& size, bool vertical)
{
    return vertical ? Size(size.height(), size.width()) : size;
}

Rect transposed(const Rect& rect, bool vertical)
{
    // Exchanging both corners exchanges width and height too: (10, 20) to (30, 25) becomes (20,
    // 10) to (25, 30).
    return vertical ? Rect(transposed(rect.getTopLeft(), true), transposed(rect.getBottomRight(), true)) : rect;
}

// A child's margins named along the stacking axis.
struct AxisMargins
{
    int32_t before;
    int32_t after;
    int32_t crossStart;
    int32_t crossEnd;
};

AxisMargins marginsAlong(const UIWidget& child, bool vertical)
{
    if (vertical)
        return {child.getMarginTop(), child.getMarginBottom(), child.getMarginLeft(), child.getMarginRight()};
    return {child.getMarginLeft(), child.getMarginRight(), child.getMarginTop(), child.getMarginBottom()};
}

}

void UIBoxLayout::applyStyle(const ZRMLNodePtr& styleNode)
{
    for (const ZRMLNodePtr& node : styleNode->getChildren()) {
        const std::string tag = node->tag();
        if (tag == "spacing")
            setSpacing(static_cast<int8_t>(node->valueAs<int>()));
        else if (tag == "fit-children")
            setFitChildren(node->valueAs<bool>());
    }
}

bool UIBoxLayout::internalUpdate()
{
    const std::optional<Stacking> stacks = stacking();
    return stacks && placeChildren(stacks->vertical, stacks->fromEnd);
}

void UIBoxLayout::updateAround(const UIWidgetPtr& widget)
{
    const std::optional<Stacking> stacks = stacking();
    const UIWidgetPtr parent = getParentWidget();
    // From the end every child moves.
    if (!stacks || stacks->fromEnd || !parent) {
        update();
        return;
    }
    // A counted reference of its own: the parameter only refers to the caller's pointer, which may
    // be reset while handlers run.
    const UIWidgetPtr added = widget;
    updatePart([&] {
        // The children that changed since the last placement move those after them too.
        int32_t first = parent->getChildIndex(added);
        for (const UIWidgetPtr& changed : changedChildren()) {
            const int32_t index = parent->getChildIndex(changed);
            // Indexes count from 1, and below 1 means not a child of the parent. With the added
            // child at 5 and changed ones at 3 and 7, first becomes 3 and placing starts at list
            // position 2.
            if (index > 0 && (first < 1 || index < first))
                first = index;
        }
        return first > 0 && placeChildren(stacks->vertical, false, static_cast<size_t>(first - 1));
    });
}

bool UIBoxLayout::placeChildren(bool vertical, bool fromEnd, size_t first)
{
    const UIWidgetPtr parent = getParentWidget();
    if (!parent)
        return false;

    // Everything below is the horizontal case in (along, across) coordinates.
    const Rect area = transposed(parent->getPaddingRect(), vertical);
    const Point virtualOffset = transposed(parent->getVirtualOffset(), vertical);
    const int32_t crossStartFlag = vertical ? Fw::AlignLeft : Fw::AlignTop;
    const int32_t crossEndFlag = vertical ? Fw::AlignRight : Fw::AlignBottom;
    Point pos = fromEnd ? area.topRight() : area.getTopLeft();
    bool changed = false;
    // Along the axis, the margins, sizes and spacings of the children placed;
    // from the first child on, those before it, through the last visible one.
    int32_t content = 0;
    bool placedAny = false;
    const UIWidgetList& all = parent->getChildrenList();
    for (size_t i = std::min(first, all.size()); !fromEnd && i > 0; --i) {
        const UIWidget& before = *all[i - 1];
        if (!before.isExplicitlyVisible())
            continue;
        const Rect rect = transposed(before.getRect(), vertical);
        // Rebuilds the position that placing this child left behind, adding back the virtual
        // offset its rectangle was set without. With x1 40, offset 10, width 30, margin 5 and
        // spacing 2, the next child starts from 87; if the area starts at 7, content is 80.
        pos.x = clampedSum({rect.x1, virtualOffset.x, rect.getWidth(), marginsAlong(before, vertical).after, m_spacing});
        content = clampedSum({pos.x, -int64_t{area.x1}});
        placedAny = true;
        break;
    }

    const auto place = [&](const UIWidgetPtr& child) {
        // A child a handler took away during the pass is no longer placed here.
        if (!child->isExplicitlyVisible() || !parent->hasChild(child))
            return;
        const AxisMargins margins = marginsAlong(*child, vertical);
        Size size = transposed(child->getSize(), vertical);
        // From the end, the far margin and the width come off first, so that pos.x is the child's
        // left edge: from 200 with margin 5 and width 30 it is 165. The near margin and the
        // spacing come off after placing.
        pos.x = fromEnd ? clampedSum({pos.x, -int64_t{margins.after}, -int64_t{size.width()}})
                        : clampedSum({pos.x, margins.before});

        if (!child->isFixedSize()) {
            size.setHeight(clampedSum({area.getHeight(), -int64_t{margins.crossStart}, -int64_t{margins.crossEnd}}));
            pos.y = clampedSum({area.y1, (int64_t{area.getHeight()} - size.height()) / 2});
        } else if (child->getTextAlign() & crossStartFlag) {
            pos.y = clampedSum({area.y1, margins.crossStart});
        } else if (child->getTextAlign() & crossEndFlag) {
            // A child too large for the area would start before it; the maximum, here and in the
            // centred case, holds it at the area's start edge.
            pos.y = std::max(clampedSum({area.y2, -int64_t{size.height()}, -int64_t{margins.crossEnd}}), area.y1);
        } else {
            const int64_t free =
                int64_t{area.getHeight()} - (int64_t{margins.crossStart} + size.height() + margins.crossEnd);
            pos.y = std::max(clampedSum({area.y1, free / 2}), area.y1);
        }

        // The virtual offset is taken off only in the rectangle handed out, so pos itself stays
        // free of scrolling for the next child.
        const Point topLeft(clampedSum({pos.x, -int64_t{virtualOffset.x}}), clampedSum({pos.y, -int64_t{virtualOffset.y}}));
        if (child->setRect(transposed(Rect(topLeft, size), vertical)))
            changed = true;

        pos.x = fromEnd ? clampedSum({pos.x, -int64_t{margins.before}, -int64_t{m_spacing}})
                        : clampedSum({pos.x, size.width(), margins.after, m_spacing});
        // Spacing is counted after each child and taken off once at the end: widths 30 and 40 with
        // spacing 5 add up to 80, then 75.
        content = clampedSum({content, margins.before, size.width(), margins.after, m_spacing});
        placedAny = true;
    };

    {
        // Walks a snapshot because setRect can run handlers that change the parent's list. From
        // the end, first is ignored, as all children move.
        const ChildrenSnapshot children(*this, *parent, fromEnd ? 0 : first);
        if (fromEnd) {
            for (auto it = children.list().rbegin(); it != children.list().rend(); ++it)
                place(*it);
        } else {
            for (const UIWidgetPtr& child : children.list())
                place(child);
        }
    }

    if (m_fitChildren) {
        // No spacing after the last one.
        if (placedAny)
            content = clampedSum({content, -int64_t{m_spacing}});
        content = vertical ? clampedSum({content, parent->getPaddingTop(), parent->getPaddingBottom()})
                           : clampedSum({content, parent->getPaddingLeft(), parent->getPaddingRight()});
        fitParent(content, vertical);
    }
    return changed;
}
