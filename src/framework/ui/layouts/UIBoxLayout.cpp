#include "framework/ui/layouts/UIBoxLayout.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ui/UIWidget.h"

#include <algorithm>

namespace {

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

bool UIBoxLayout::placeChildren(bool vertical, bool fromEnd)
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
    int32_t content = 0;
    int32_t placed = 0;

    const auto place = [&](const UIWidgetPtr& child) {
        // A child a handler took away during the pass is no longer placed here.
        if (!child->isExplicitlyVisible() || !parent->hasChild(child))
            return;
        const AxisMargins margins = marginsAlong(*child, vertical);
        Size size = transposed(child->getSize(), vertical);
        pos.x += fromEnd ? -(margins.after + size.width()) : margins.before;

        if (!child->isFixedSize()) {
            size.setHeight(area.getHeight() - margins.crossStart - margins.crossEnd);
            pos.y = area.y1 + (area.getHeight() - size.height()) / 2;
        } else if (child->getTextAlign() & crossStartFlag) {
            pos.y = area.y1 + margins.crossStart;
        } else if (child->getTextAlign() & crossEndFlag) {
            pos.y = std::max(area.y2 - size.height() - margins.crossEnd, area.y1);
        } else {
            const int32_t free = area.getHeight() - (margins.crossStart + size.height() + margins.crossEnd);
            pos.y = std::max(area.y1 + free / 2, area.y1);
        }

        if (child->setRect(transposed(Rect(pos - virtualOffset, size), vertical)))
            changed = true;

        pos.x += fromEnd ? -(margins.before + m_spacing) : size.width() + margins.after + m_spacing;
        content += margins.before + size.width() + margins.after;
        ++placed;
    };

    {
        const ChildrenSnapshot children(*this, *parent);
        if (fromEnd) {
            for (auto it = children.list().rbegin(); it != children.list().rend(); ++it)
                place(*it);
        } else {
            for (const UIWidgetPtr& child : children.list())
                place(child);
        }
    }

    if (m_fitChildren) {
        if (placed > 0)
            content += m_spacing * (placed - 1);
        content += vertical ? parent->getPaddingTop() + parent->getPaddingBottom()
                            : parent->getPaddingLeft() + parent->getPaddingRight();
        if (content != (vertical ? parent->getHeight() : parent->getWidth())) {
            g_dispatcher.deferEvent([parent, content, vertical] {
                if (vertical)
                    parent->setHeight(content);
                else
                    parent->setWidth(content);
            });
        }
    }
    return changed;
}
