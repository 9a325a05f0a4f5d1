#pragma once

#include <memory>

#include "client/map/Position.h"
#include "framework/core/Rect.h"
#include "framework/ui/layouts/UIAnchor.h"
#include "framework/ui/layouts/UIAnchorLayout.h"

// An anchor whose target is an edge of one map square as the minimap it is
// laid out in shows it.
class UIPositionAnchor : public UIAnchor
{
public:
    UIPositionAnchor(Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
        : UIAnchor(anchoredEdge, {}, hookedEdge), m_hookedPosition(hookedPosition)
    {
        m_targetsParent = true;
    }
    ~UIPositionAnchor() override = default;

    // The layout's parent, the minimap, always.
    UIWidgetPtr resolveTargetWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const override;
    // The edge of the square on the minimap; 0 when the square is not shown
    // (another floor, a minimap of no size), for an edge of none or for a
    // target that is no minimap.
    int32_t resolveTargetPoint(const UIWidgetPtr& targetWidget, const UIWidgetPtr& parentWidget) const override;

    const Position& getHookedPosition() const { return m_hookedPosition; }
    // The coordinate of the edge of a square as the minimap shows it; 0 for
    // a square not shown (an invalid rectangle) and for an edge of none.
    static int32_t squareEdge(const Rect& square, Fw::AnchorEdge edge);

private:
    Position m_hookedPosition;
};

// An anchor layout that also keeps children on map positions.
class UIMapAnchorLayout : public UIAnchorLayout
{
public:
    using UIAnchorLayout::UIAnchorLayout;
    ~UIMapAnchorLayout() override = default;

    // Replaces the widget's anchor of that edge, then places again.
    void addPositionAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition,
                           Fw::AnchorEdge hookedEdge);
    // Covers the square: left, right, top and bottom, in that order.
    void fill(const UIWidgetPtr& widget, const Position& position);
    // Keeps the widget's size, centred on the square.
    void centerIn(const UIWidgetPtr& widget, const Position& position);

    // A widget held on squares only (the marks) is placed at once, from one
    // square worked out per mark: it has no sibling to place first and no
    // cycle runs through it. Others take the anchor layout's way.
    bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first) override;
};

using UIMapAnchorLayoutPtr = std::shared_ptr<UIMapAnchorLayout>;
