/*
 * Keeps a widget's anchors as a list of pointers, building plain ones inside the group while a
 * slot is free and on the heap after that. A bit mask records which slots hold a live object. Slot
 * pointers carry no ownership, so dropping one from the list destroys nothing and the group runs
 * the destructor itself.
 */
#include "framework/ui/layouts/UIAnchorGroup.h"

#include <algorithm>
#include <new>

bool UIAnchorGroup::addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge)
{
    for (const UIAnchorPtr& anchor : m_anchors) {
        if (anchor->getAnchoredEdge() != anchoredEdge)
            continue;
        if (anchor->getTargetId() == targetId && anchor->getTargetEdge() == targetEdge)
            return false;
        // Keeps the anchor's place in the list, which decides whether it moves or stretches the
        // widget. An id of "none" lands here too, so the entry stays listed.
        anchor->retarget(targetId, targetEdge);
        return true;
    }
    if (targetId == "none")
        return false;
    m_anchors.push_back(makeAnchor(anchoredEdge, targetId, targetEdge));
    return true;
}

UIAnchorGroup::~UIAnchorGroup()
{
    // The list's pointers own nothing in the slots.
    for (size_t index = 0; index < SlotCount; ++index) {
        if ((m_slotsInUse >> index) & 1)
            slot(index)->~UIAnchor();
    }
}

bool UIAnchorGroup::inSlot(const UIAnchor* anchor) const
{
    const auto* bytes = reinterpret_cast<const std::byte*>(anchor);
    for (size_t index = 0; index < SlotCount; ++index) {
        if (((m_slotsInUse >> index) & 1) && bytes == m_slots[index])
            return true;
    }
    return false;
}

UIAnchorPtr UIAnchorGroup::makeAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId,
                                      Fw::AnchorEdge targetEdge)
{
    for (size_t index = 0; index < SlotCount; ++index) {
        if ((m_slotsInUse >> index) & 1)
            continue;
        UIAnchor* anchor = new (m_slots[index]) UIAnchor(anchoredEdge, targetId, targetEdge);
        // Set only once the constructor has returned, so a throwing string copy leaves the slot
        // free. With slots 0 and 2 taken, the mask goes from 5 to 7.
        m_slotsInUse |= static_cast<uint8_t>(1u << index);
        // Owns nothing: the group holds the anchor.
        return UIAnchorPtr(UIAnchorPtr(), anchor);
    }
    return std::make_shared<UIAnchor>(anchoredEdge, targetId, targetEdge);
}

// Compares addresses without reading the anchor, which may already be destroyed if the list owned
// it; a heap anchor matches no slot.
void UIAnchorGroup::releaseSlot(const UIAnchor* anchor)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(anchor);
    for (size_t index = 0; index < SlotCount; ++index) {
        if (((m_slotsInUse >> index) & 1) && bytes == m_slots[index]) {
            slot(index)->~UIAnchor();
            m_slotsInUse &= static_cast<uint8_t>(~(1u << index));
        }
    }
}

void UIAnchorGroup::clearAnchors()
{
    // Emptied first, so the list never points at destroyed slot anchors; this also lets go of the
    // heap ones.
    m_anchors.clear();
    for (size_t index = 0; index < SlotCount; ++index) {
        if ((m_slotsInUse >> index) & 1)
            slot(index)->~UIAnchor();
    }
    m_slotsInUse = 0;
}

void UIAnchorGroup::addAnchor(const UIAnchorPtr& given)
{
    // An anchor that another group keeps in itself lives only as long as
    // that group: this one takes a copy it owns.
    const bool foreignSlot = given && given.use_count() == 0 && !inSlot(given.get());
    // A zero count on a non-null pointer marks a slot anchor. Slots hold plain anchors only, so
    // these three values copy it whole.
    const UIAnchorPtr anchor =
        foreignSlot ? std::make_shared<UIAnchor>(given->getAnchoredEdge(), given->getTargetId(), given->getTargetEdge())
                    : given;
    const auto same = std::find_if(m_anchors.begin(), m_anchors.end(), [&anchor](const UIAnchorPtr& listed) {
        return listed->getAnchoredEdge() == anchor->getAnchoredEdge();
    });
    if (same != m_anchors.end()) {
        const UIAnchor* replaced = same->get();
        *same = anchor;
        // Adding an anchor that is already listed must not destroy it in its slot.
        if (replaced != anchor.get())
            releaseSlot(replaced);
    } else
        m_anchors.push_back(anchor);
}
