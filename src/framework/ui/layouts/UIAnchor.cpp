/*
 * Turns an anchor's named target into a widget and then into one coordinate; the second resolver
 * dereferences both pointers, so the layout drops null targets first.
 */
#include "framework/ui/layouts/UIAnchor.h"

#include "framework/ui/UIWidget.h"

UIWidgetPtr UIAnchor::resolveTargetWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const
{
    if (!parentWidget)
        return nullptr;
    if (m_targetId == "parent")
        return parentWidget;
    if (m_targetId == "next")
        return parentWidget->getChildAfter(widget);
    if (m_targetId == "prev")
        return parentWidget->getChildBefore(widget);
    // Can yield the widget itself when the id is its own, which the layout treats as a cycle.
    return parentWidget->getChildById(m_targetId);
}

int32_t UIAnchor::resolveTargetPoint(const UIWidgetPtr& targetWidget, const UIWidgetPtr& parentWidget) const
{
    // Only the parent is shifted: with a padding rectangle top of 10 and a virtual offset y of 30,
    // its top edge resolves to -20.
    const bool targetIsParent = targetWidget == parentWidget;
    const Rect rect = targetIsParent ? parentWidget->getPaddingRect() : targetWidget->getRect();
    const Point offset = targetIsParent ? parentWidget->getVirtualOffset() : Point();
    switch (m_targetEdge) {
        case Fw::AnchorTop: return rect.y1 - offset.y;
        case Fw::AnchorBottom: return rect.y2 - offset.y;
        case Fw::AnchorLeft: return rect.x1 - offset.x;
        case Fw::AnchorRight: return rect.x2 - offset.x;
        case Fw::AnchorVerticalCenter: return rect.getVerticalCenter() - offset.y;
        case Fw::AnchorHorizontalCenter: return rect.getHorizontalCenter() - offset.x;
        default: return 0;
    }
}
