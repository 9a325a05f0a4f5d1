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
    m_anchors.push_back(std::make_shared<UIAnchor>(anchoredEdge, targetId, targetEdge));
    return true;
}

void UIAnchorGroup::addAnchor(const UIAnchorPtr& anchor)
{
    const auto same = std::find_if(m_anchors.begin(), m_anchors.end(), [&anchor](const UIAnchorPtr& listed) {
        return listed->getAnchoredEdge() == anchor->getAnchoredEdge();
    });
    if (same != m_anchors.end())
        *same = anchor;
    else
        m_anchors.push_back(anchor);
}
