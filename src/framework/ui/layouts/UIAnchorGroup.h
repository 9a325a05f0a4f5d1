#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <absl/container/inlined_vector.h>

#include "framework/ui/layouts/UIAnchor.h"

// A widget is anchored on both axes, by two edges or three (a stretch): that
// many stay inside the list.
using UIAnchorList = absl::InlinedVector<UIAnchorPtr, 3>;

// The anchors of one widget, at most one per anchored edge, in the order they
// were first added: the first anchor of an axis positions the widget and a
// second one on that axis stretches it.
class UIAnchorGroup
{
public:
    UIAnchorGroup() = default;
    ~UIAnchorGroup();
    // The list points into the group itself.
    UIAnchorGroup(const UIAnchorGroup&) = delete;
    UIAnchorGroup& operator=(const UIAnchorGroup&) = delete;

    // Adds the anchor, or retargets the one of that edge in place; false when
    // nothing changed (also for a removal of an edge that has no anchor).
    bool addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge);
    // Replaces the anchor of the same edge in place, else appends.
    void addAnchor(const UIAnchorPtr& anchor);
    const UIAnchorList& getAnchors() const { return m_anchors; }
    void clearAnchors();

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

    // The anchors made by addAnchor(edge, id, edge) are kept in the group, a
    // widget's anchors being made and dropped with it: the list points at them
    // without owning them. Anchors of other kinds, and plain ones past the
    // slots, are owned by the list.
    UIAnchorPtr makeAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge);
    // Frees the slot the anchor lies in, if it lies in one.
    void releaseSlot(const UIAnchor* anchor);
    static constexpr size_t SlotCount = 3;
    UIAnchor* slot(size_t index) { return std::launder(reinterpret_cast<UIAnchor*>(m_slots[index])); }
    bool inSlot(const UIAnchor* anchor) const;

    // Read by every pass, kept together at the front.
    Placement m_placement = Placement::Resolved;
    // The widget was built from HTML when the group was made.
    bool m_onHtml = false;
    // A bit for each slot that holds an anchor.
    uint8_t m_slotsInUse = 0;
    // The layout pass that set m_placement: a group the running pass has not
    // met yet is waiting, without a sweep over every group to say so.
    uint64_t m_pass = 0;
    // When the layout last placed the widget, on the layout's count of placements.
    uint64_t m_placedAt = 0;
    UIAnchorList m_anchors;
    // The sibling ids under which the layout lists the group as anchored to
    // them: a widget built by the flow rules follows one sibling, and room
    // for one keeps the group small.
    absl::InlinedVector<std::string, 1> m_listedTargets;
    // Last, and built only when taken: a new group writes the lines before
    // them alone, and one of two anchors never reaches the third.
    alignas(UIAnchor) std::byte m_slots[SlotCount][sizeof(UIAnchor)];
};

using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;
