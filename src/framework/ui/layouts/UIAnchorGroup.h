#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/layouts/UIAnchor.h"

using UIAnchorList = std::vector<UIAnchorPtr>;

// The anchors of one widget, at most one per anchored edge, in the order they
// were first added: the first anchor of an axis positions the widget and a
// second one on that axis stretches it.
class UIAnchorGroup
{
public:
    // Adds the anchor, or retargets the one of that edge in place; false when
    // nothing changed (also for a removal of an edge that has no anchor).
    bool addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge);
    // Replaces the anchor of the same edge in place, else appends.
    void addAnchor(const UIAnchorPtr& anchor);
    const UIAnchorList& getAnchors() const { return m_anchors; }
    void clearAnchors() { m_anchors.clear(); }

    // As the last pass that met the group left it (a pass under way reads
    // the groups it has not met yet as waiting); setResolved(false) leaves it
    // waiting for the next placement.
    bool isResolved() const { return m_placement == Placement::Resolved; }
    void setResolved(bool resolved) { m_placement = resolved ? Placement::Resolved : Placement::Pending; }

private:
    friend class UIAnchorLayout;

    // Where the group stands in the layout's current pass: waiting; its
    // targets being placed (a chain that comes back to it is a cycle); its
    // targets placed, its own placement running; placed.
    enum class Placement : uint8_t { Pending, Exploring, Ready, Resolved };

    UIAnchorList m_anchors;
    Placement m_placement = Placement::Resolved;
    // The layout pass that set m_placement: a group the running pass has not
    // met yet is waiting, without a sweep over every group to say so.
    uint64_t m_pass = 0;
    // When the layout last placed the widget, on the layout's count of placements.
    uint64_t m_placedAt = 0;
    // The sibling ids under which the layout lists the group as anchored to them.
    std::vector<std::string> m_listedTargets;
    // The widget was built from HTML when the group was made.
    bool m_onHtml = false;
};

using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;
