#include "framework/ui/layouts/UIAnchorGroup.h"

#include <algorithm>

bool UIAnchorGroup::addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge)
{
    for (const UIAnchorPtr& anchor : m_anchors) {
        if (anchor->getAnchoredEdge() != anchoredEdge)
            continue;
        if (anchor->getTargetId() == targetId && anchor->getTargetEdge() == targetEdge)
            return false;
        anchor->retarget(targetId, targetEdge);
        return true;
    }
    if (targetId == "none")
        return false;
    m_anchors.push_back(makeAnchor(anchoredEdge, targetId, targetEdge));
    return true;
}

UIAnchorPtr UIAnchorGroup::makeAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId,
                                      Fw::AnchorEdge targetEdge)
{
    for (std::optional<UIAnchor>& slot : m_slots) {
        if (!slot) {
            slot.emplace(anchoredEdge, targetId, targetEdge);
            // Owns nothing: the group holds the anchor.
            return UIAnchorPtr(UIAnchorPtr(), &*slot);
        }
    }
    return std::make_shared<UIAnchor>(anchoredEdge, targetId, targetEdge);
}

void UIAnchorGroup::releaseSlot(const UIAnchor* anchor)
{
    for (std::optional<UIAnchor>& slot : m_slots) {
        if (slot && &*slot == anchor)
            slot.reset();
    }
}

void UIAnchorGroup::clearAnchors()
{
    m_anchors.clear();
    for (std::optional<UIAnchor>& slot : m_slots)
        slot.reset();
}

void UIAnchorGroup::addAnchor(const UIAnchorPtr& given)
{
    // An anchor that another group keeps in itself lives only as long as
    // that group: this one takes a copy it owns.
    const bool foreignSlot = given && given.use_count() == 0 &&
        std::none_of(m_slots.begin(), m_slots.end(),
                     [&given](const std::optional<UIAnchor>& slot) { return slot && &*slot == given.get(); });
    const UIAnchorPtr anchor =
        foreignSlot ? std::make_shared<UIAnchor>(given->getAnchoredEdge(), given->getTargetId(), given->getTargetEdge())
                    : given;
    const auto same = std::find_if(m_anchors.begin(), m_anchors.end(), [&anchor](const UIAnchorPtr& listed) {
        return listed->getAnchoredEdge() == anchor->getAnchoredEdge();
    });
    if (same != m_anchors.end()) {
        const UIAnchor* replaced = same->get();
        *same = anchor;
        if (replaced != anchor.get())
            releaseSlot(replaced);
    } else
        m_anchors.push_back(anchor);
}
