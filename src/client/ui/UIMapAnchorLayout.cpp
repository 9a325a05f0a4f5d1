/*
 * Keeps children of a minimap on map squares by tying their edges to the edges of a square's
 * rectangle. Each anchor stores a map position, and the minimap is asked where that square
 * currently lies, so a new layout pass follows every change of camera or zoom. Widgets held on
 * squares only are placed directly in updateWidget; the rest go to the base layout, for which the
 * anchor resolves its own target. Both ways read coordinates through squareEdge and so agree on
 * them.
 */
#include "client/ui/UIMapAnchorLayout.h"

#include "client/ui/UIMinimap.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace {

// The minimap an anchor is laid out in; null for a widget of another kind.
// The exact class is compared first: a full cast for each anchor would cost
// more than the rest of its placement.
const UIMinimap* asMinimap(const UIWidget* widget)
{
    // typeid on a dereferenced null pointer throws, so null has to be sorted out first.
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
    return minimap ? squareEdge(minimap->getTileRect(m_hookedPosition), m_targetEdge) : 0;
}

int32_t UIPositionAnchor::squareEdge(const Rect& square, Fw::AnchorEdge edge)
{
    if (!square.isValid())
        return 0;
    switch (edge) {
        case Fw::AnchorTop: return square.y1;
        case Fw::AnchorBottom: return square.y2;
        case Fw::AnchorLeft: return square.x1;
        case Fw::AnchorRight: return square.x2;
        case Fw::AnchorVerticalCenter: return square.getVerticalCenter();
        case Fw::AnchorHorizontalCenter: return square.getHorizontalCenter();
        default: return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge,
                                          const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if (!widget)
        return;
    // The group is created on the widget's first anchor, so a child needs no preparation before it
    // is put on a square.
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

bool UIMapAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first)
{
    const UIMinimap* minimap = asMinimap(getParentWidget().get());
    const auto onSquaresOnly = [&group] {
        // For a group without anchors this is true; the loop below then does nothing and the
        // widget keeps its rectangle. The exact type comparison is also what makes the static_cast
        // in that loop valid.
        return std::all_of(group->getAnchors().begin(), group->getAnchors().end(), [](const UIAnchorPtr& anchor) {
            return typeid(*anchor) == typeid(UIPositionAnchor);
        });
    };
    // onSquaresOnly reads the group and therefore stands last, behind the null test. Whatever
    // fails one of these tests is left to the base class.
    if (!minimap || !widget || !group || widget->isOnHtml() || isPlacingTargetsOf(*group) || !onSquaresOnly())
        return UIAnchorLayout::updateWidget(widget, group, std::move(first));

    // Edges are collected in this copy and set by one call at the end, so the widget never takes a
    // half-placed rectangle.
    Rect rect = widget->getRect();
    bool verticalDone = false;
    bool horizontalDone = false;
    const Position* squarePosition = nullptr;
    Rect square;
    for (const UIAnchorPtr& anchor : group->getAnchors()) {
        if (anchor->getTargetEdge() == Fw::AnchorNone)
            continue;
        const Position& position = static_cast<const UIPositionAnchor&>(*anchor).getHookedPosition();
        // Neighbouring anchors on one position share the square: the four made by fill cost a
        // single getTileRect. The pointer refers to a position inside an anchor, which the group
        // keeps alive during the loop.
        if (!squarePosition || *squarePosition != position) {
            squarePosition = &position;
            square = minimap->getTileRect(position);
        }
        const Fw::AnchorEdge edge = anchor->getAnchoredEdge();
        // The same rectangle and the two flags go through the calls for all anchors of the widget,
        // so the order of the anchors can affect the result.
        placeEdge(rect, edge, UIPositionAnchor::squareEdge(square, anchor->getTargetEdge()), marginTerm(*widget, edge),
                  verticalDone, horizontalDone);
    }
    markPlaced(*group);
    return widget->setRect(rect);
}
