#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/ui/UIConst.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// One edge relation of a widget: its anchored edge placed at the target edge
// of a target named by id ("parent", "next", "prev" or a sibling's id). A
// target edge of none switches the anchor off; the map widgets anchor to map
// positions by overriding the two resolvers. Kept small: a widget laid out by
// anchors carries two or three of them.
class UIAnchor
{
public:
    UIAnchor(Fw::AnchorEdge anchoredEdge, std::string targetId, Fw::AnchorEdge targetEdge)
        : m_targetId(std::move(targetId)), m_anchoredEdge(anchoredEdge), m_targetEdge(targetEdge),
          m_targetsParent(m_targetId == "parent")
    {}
    virtual ~UIAnchor() = default;

    // The target for the widget among the children of the parent; null when
    // there is none.
    virtual UIWidgetPtr resolveTargetWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) const;
    // The coordinate of the target edge: of the parent's padding rectangle less
    // its virtual offset when the target is the parent, else of the target's
    // rectangle; 0 for an edge outside the known ones.
    virtual int32_t resolveTargetPoint(const UIWidgetPtr& targetWidget, const UIWidgetPtr& parentWidget) const;

    Fw::AnchorEdge getAnchoredEdge() const { return m_anchoredEdge; }
    Fw::AnchorEdge getTargetEdge() const { return m_targetEdge; }
    const std::string& getTargetId() const { return m_targetId; }
    void retarget(std::string targetId, Fw::AnchorEdge targetEdge)
    {
        m_targetEdge = targetEdge;
        m_targetId = std::move(targetId);
        m_targetsParent = m_targetId == "parent";
    }
    // Whether resolveTargetWidget gives back the parent widget it is passed,
    // whatever the tree holds: the layout then takes that parent without the
    // call, and without looking for a sibling to place first.
    bool targetsParent() const { return m_targetsParent; }

protected:
    std::string m_targetId;
    Fw::AnchorEdge m_anchoredEdge;
    Fw::AnchorEdge m_targetEdge;
    // Set by "parent"; a subclass that resolves to the parent under another
    // id sets it, one that resolves "parent" otherwise clears it.
    bool m_targetsParent;
};

using UIAnchorPtr = std::shared_ptr<UIAnchor>;
