#include "framework/ui/layouts/UIAnchorLayout.h"

#include "framework/core/Logger.h"
#include "framework/ui/UIWidget.h"

#include <utility>

void UIAnchorLayout::addAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge, const std::string& targetId,
                               Fw::AnchorEdge targetEdge)
{
    if (!widget)
        return;
    if (getOrCreateAnchorGroup(widget)->addAnchor(anchoredEdge, targetId, targetEdge))
        update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& widget)
{
    const auto it = m_anchorGroups.find(widget.get());
    if (it == m_anchorGroups.end())
        return;
    // A pass that is running skips it from now on.
    it->second->setResolved(true);
    m_anchorGroups.erase(it);
    update();
}

void UIAnchorLayout::fill(const UIWidgetPtr& widget, const std::string& targetId)
{
    addAnchor(widget, Fw::AnchorLeft, targetId, Fw::AnchorLeft);
    addAnchor(widget, Fw::AnchorRight, targetId, Fw::AnchorRight);
    addAnchor(widget, Fw::AnchorTop, targetId, Fw::AnchorTop);
    addAnchor(widget, Fw::AnchorBottom, targetId, Fw::AnchorBottom);
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& widget, const std::string& targetId)
{
    addAnchor(widget, Fw::AnchorHorizontalCenter, targetId, Fw::AnchorHorizontalCenter);
    addAnchor(widget, Fw::AnchorVerticalCenter, targetId, Fw::AnchorVerticalCenter);
}

UIAnchorGroupPtr UIAnchorLayout::getAnchorGroup(const UIWidget* widget) const
{
    const auto it = m_anchorGroups.find(widget);
    return it == m_anchorGroups.end() ? nullptr : it->second;
}

const UIAnchorGroupPtr& UIAnchorLayout::getOrCreateAnchorGroup(const UIWidgetPtr& widget)
{
    UIAnchorGroupPtr& group = m_anchorGroups[widget];
    if (!group)
        group = std::make_shared<UIAnchorGroup>();
    return group;
}

bool UIAnchorLayout::internalUpdate()
{
    // The pass walks a copy: a handler run by a child's setRect may add or
    // remove groups, which would move the entries of the map.
    std::vector<PendingWidget> pass = std::move(m_passGroups);
    pass.clear();
    for (const auto& [widget, group] : m_anchorGroups) {
        group->setResolved(false);
        pass.push_back({widget, group});
    }

    // The map's order only picks where chains start; every widget is placed
    // after its targets.
    bool changed = false;
    for (const PendingWidget& pending : pass) {
        if (!pending.group->isResolved() && updateWidget(pending.widget, pending.group, nullptr))
            changed = true;
    }
    pass.clear();
    m_passGroups = std::move(pass);
    return changed;
}

void UIAnchorLayout::logCycle(const UIWidget& widget, const UIWidget& parent) const
{
    g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                   widget.getId(), parent.getId());
}

void UIAnchorLayout::placeTargets(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, const UIWidgetPtr& first)
{
    const UIWidgetPtr parent = getParentWidget();
    // A placement below may start a pass of another layout, never of this one
    // (it is updating), but a subclass might: that one gets its own stack.
    std::vector<PendingWidget> stack = std::move(m_workStack);
    stack.clear();
    group->m_placement = UIAnchorGroup::Placement::Exploring;
    stack.push_back({widget, group});

    while (!stack.empty()) {
        PendingWidget& top = stack.back();
        UIAnchorGroupPtr next;
        UIWidgetPtr nextWidget;
        const UIAnchorList& anchors = top.group->getAnchors();
        while (!next && top.nextAnchor < anchors.size()) {
            const UIAnchor& anchor = *anchors[top.nextAnchor++];
            if (anchor.getTargetEdge() == Fw::AnchorNone)
                continue;
            const UIWidgetPtr reference = referenceParent(top.widget, parent, anchor.getAnchoredEdge());
            UIWidgetPtr target = anchor.resolveTargetWidget(top.widget, reference);
            if (!target || target == parent)
                continue;
            UIAnchorGroupPtr targetGroup = getAnchorGroup(target.get());
            if (!targetGroup || targetGroup->isResolved())
                continue;
            if (targetGroup->m_placement != UIAnchorGroup::Placement::Pending) {
                // The chain came back to a widget whose placement is under way.
                logCycle(*target, *parent);
                continue;
            }
            next = std::move(targetGroup);
            nextWidget = std::move(target);
        }
        if (next) {
            next->m_placement = UIAnchorGroup::Placement::Exploring;
            stack.push_back({std::move(nextWidget), std::move(next)});
            continue;
        }

        PendingWidget placed = std::move(stack.back());
        stack.pop_back();
        placed.group->m_placement = UIAnchorGroup::Placement::Ready;
        if (placed.widget != widget)
            updateWidget(placed.widget, placed.group, first);
    }
    m_workStack = std::move(stack);
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first)
{
    const UIWidgetPtr parent = getParentWidget();
    if (!parent || !widget || !group)
        return false;
    if (group->m_placement == UIAnchorGroup::Placement::Exploring) {
        logCycle(*widget, *parent);
        return false;
    }
    if (!first)
        first = widget;
    if (group->m_placement != UIAnchorGroup::Placement::Ready)
        placeTargets(widget, group, first);

    Rect newRect = widget->getRect();
    const bool html = widget->isOnHtml();
    const HtmlLine line = html ? htmlLine(widget, *group, *parent) : HtmlLine{};
    const bool autoMargins = html && centresByAutoMargins(*widget, *parent);
    bool verticalDone = false;
    bool horizontalDone = false;

    // The first anchor of an axis moves the rectangle, a later one on the
    // opposite edge stretches it.
    const auto placeEdge = [&newRect](bool& done, void (Rect::*move)(int32_t), void (Rect::*set)(int32_t),
                                      int32_t value) {
        (newRect.*(done ? set : move))(value);
        done = true;
    };

    for (const UIAnchorPtr& anchor : group->getAnchors()) {
        if (anchor->getTargetEdge() == Fw::AnchorNone)
            continue;
        const Fw::AnchorEdge edge = anchor->getAnchoredEdge();
        const UIWidgetPtr reference = referenceParent(widget, parent, edge);
        const UIWidgetPtr target = anchor->resolveTargetWidget(widget, reference);
        if (!target)
            continue;
        const int32_t point = anchor->resolveTargetPoint(target, reference);

        const bool horizontal = edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter;
        if (autoMargins && horizontal && target == reference) {
            placeByAutoMargins(newRect, *widget, *reference);
            horizontalDone = true;
            continue;
        }

        const int32_t margin =
            html ? htmlMarginTerm(*widget, *anchor, *target, *reference, line) : marginTerm(*widget, edge);
        switch (edge) {
            case Fw::AnchorTop: placeEdge(verticalDone, &Rect::moveTop, &Rect::setTop, point + margin); break;
            case Fw::AnchorBottom: placeEdge(verticalDone, &Rect::moveBottom, &Rect::setBottom, point - margin); break;
            case Fw::AnchorLeft: placeEdge(horizontalDone, &Rect::moveLeft, &Rect::setLeft, point + margin); break;
            case Fw::AnchorRight: placeEdge(horizontalDone, &Rect::moveRight, &Rect::setRight, point - margin); break;
            case Fw::AnchorVerticalCenter:
                newRect.moveVerticalCenter(point + margin);
                verticalDone = true;
                break;
            case Fw::AnchorHorizontalCenter:
                newRect.moveHorizontalCenter(point + margin);
                horizontalDone = true;
                break;
            default: break;
        }
    }

    group->setResolved(true);
    return widget->setRect(newRect);
}

int32_t UIAnchorLayout::marginTerm(const UIWidget& widget, Fw::AnchorEdge edge)
{
    switch (edge) {
        case Fw::AnchorTop: return widget.getMarginTop();
        case Fw::AnchorBottom: return widget.getMarginBottom();
        case Fw::AnchorLeft: return widget.getMarginLeft();
        case Fw::AnchorRight: return widget.getMarginRight();
        case Fw::AnchorVerticalCenter: return widget.getMarginTop() - widget.getMarginBottom();
        case Fw::AnchorHorizontalCenter: return widget.getMarginLeft() - widget.getMarginRight();
        default: return 0;
    }
}
