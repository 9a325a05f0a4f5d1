#include "client/ui/UIMapAnchorLayout.h"

#include "client/ui/UIMinimap.h"

#include <typeinfo>

namespace {

// The minimap an anchor is laid out in; null for a widget of another kind.
// The exact class is compared first: a full cast for each anchor would cost
// more than the rest of its placement.
const UIMinimap* asMinimap(const UIWidget* widget)
{
    if (!widget)
        return nullptr;
    if (typeid(*widget) == typeid(UIMinimap))
        return static_cast<const UIMinimap*>(widget);
    return dynamic_cast<const UIMinimap*>(widget);
}

}

UIWidgetPtr UIPositionAnchor::resolveTargetWidget(const UIWidgetPtr& /*widget*/, const UIWidgetPtr& parentWidget) const
{
    return parentWidget;
}

int32_t UIPositionAnchor::resolveTargetPoint(const UIWidgetPtr& targetWidget, const UIWidgetPtr& /*parentWidget*/) const
{
    const UIMinimap* minimap = asMinimap(targetWidget.get());
    if (!minimap)
        return 0;
    const Rect rect = minimap->getTileRect(m_hookedPosition);
    if (!rect.isValid())
        return 0;
    switch (m_targetEdge) {
        case Fw::AnchorTop: return rect.y1;
        case Fw::AnchorBottom: return rect.y2;
        case Fw::AnchorLeft: return rect.x1;
        case Fw::AnchorRight: return rect.x2;
        case Fw::AnchorVerticalCenter: return rect.getVerticalCenter();
        case Fw::AnchorHorizontalCenter: return rect.getHorizontalCenter();
        default: return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge,
                                          const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if (!widget)
        return;
    getOrCreateAnchorGroup(widget)->addAnchor(
        std::make_shared<UIPositionAnchor>(anchoredEdge, hookedPosition, hookedEdge));
    update();
}

void UIMapAnchorLayout::fill(const UIWidgetPtr& widget, const Position& position)
{
    addPositionAnchor(widget, Fw::AnchorLeft, position, Fw::AnchorLeft);
    addPositionAnchor(widget, Fw::AnchorRight, position, Fw::AnchorRight);
    addPositionAnchor(widget, Fw::AnchorTop, position, Fw::AnchorTop);
    addPositionAnchor(widget, Fw::AnchorBottom, position, Fw::AnchorBottom);
}

void UIMapAnchorLayout::centerIn(const UIWidgetPtr& widget, const Position& position)
{
    addPositionAnchor(widget, Fw::AnchorHorizontalCenter, position, Fw::AnchorHorizontalCenter);
    addPositionAnchor(widget, Fw::AnchorVerticalCenter, position, Fw::AnchorVerticalCenter);
}
