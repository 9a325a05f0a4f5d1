/*
 * Passes a widget's anchor changes and queries on to the anchor layout that getAnchoredLayout
 * finds; no anchors are stored here. Adding, filling and centring go through layoutForAnchors,
 * which logs an error when there is no such layout, while breaking, clearing and reading stay
 * silent and do nothing or return an empty answer.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/Logger.h"
#include "framework/ui/layouts/UIAnchorLayout.h"

#include <algorithm>

namespace {

// The layout an anchor change goes to; null on a destroyed widget, and after
// the error when the parent places its children otherwise.
UIAnchorLayoutPtr layoutForAnchors(const UIWidget& widget)
{
    // Checked before the lookup, so a late call on a destroyed widget ends without the error
    // below.
    if (widget.isDestroyed())
        return nullptr;
    UIAnchorLayoutPtr layout = widget.getAnchoredLayout();
    if (!layout)
        g_logger.traceError("cannot add anchors to widget '{}': the parent doesn't use anchors layout", widget.getId());
    return layout;
}

}

void UIWidget::addAnchor(Fw::AnchorEdge anchoredEdge, const std::string& targetId, Fw::AnchorEdge targetEdge)
{
    if (const UIAnchorLayoutPtr layout = layoutForAnchors(*this))
        layout->addAnchor(asWidgetPtr(), anchoredEdge, targetId, targetEdge);
}

// Takes the same path as adding, with the target "none" and no target edge, so it needs the same
// kind of parent and logs the same error.
void UIWidget::removeAnchor(Fw::AnchorEdge anchoredEdge)
{
    addAnchor(anchoredEdge, "none", Fw::AnchorNone);
}

void UIWidget::fill(const std::string& targetId)
{
    if (const UIAnchorLayoutPtr layout = layoutForAnchors(*this))
        layout->fill(asWidgetPtr(), targetId);
}

void UIWidget::centerIn(const std::string& targetId)
{
    if (const UIAnchorLayoutPtr layout = layoutForAnchors(*this))
        layout->centerIn(asWidgetPtr(), targetId);
}

void UIWidget::breakAnchors()
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->removeAnchors(asWidgetPtr());
}

void UIWidget::clearAnchors()
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout()) {
        if (const UIAnchorGroupPtr group = layout->getAnchorGroup(this))
            group->clearAnchors();
    }
}

std::vector<Fw::AnchorEdge> UIWidget::getAnchors() const
{
    std::vector<Fw::AnchorEdge> edges;
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(this) : nullptr;
    if (!group)
        return edges;
    for (const UIAnchorPtr& anchor : group->getAnchors())
        edges.push_back(anchor->getAnchoredEdge());
    return edges;
}

// Gives the edge of the target, not of this widget: with the left edge tied to a target's right
// edge, asking for left returns right. The first match wins; a missing layout, group or anchor
// gives AnchorNone.
Fw::AnchorEdge UIWidget::getAnchorType(Fw::AnchorEdge anchoredEdge) const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(this) : nullptr;
    if (!group)
        return Fw::AnchorNone;
    const auto& anchors = group->getAnchors();
    const auto it = std::find_if(anchors.begin(), anchors.end(), [anchoredEdge](const UIAnchorPtr& anchor) {
        return anchor->getAnchoredEdge() == anchoredEdge;
    });
    return it == anchors.end() ? Fw::AnchorNone : (*it)->getTargetEdge();
}
