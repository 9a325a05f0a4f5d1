#include "framework/ui/layouts/UIAnchorLayout.h"

#include "framework/core/BlockCache.h"
#include "framework/core/Logger.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/LayoutPlacing.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Buffers lent to one pass at a time. A pass may run passes of other layouts
// below it, each taking its own, so the buffers number the depth of nesting
// rather than the layouts, which keep none between passes.
template<typename T>
class ScratchBuffers
{
public:
    static std::vector<T> take()
    {
        std::vector<std::vector<T>>& idle = pool();
        if (idle.empty())
            return {};
        std::vector<T> buffer = std::move(idle.back());
        idle.pop_back();
        return buffer;
    }
    // Leaves the buffer empty and without room.
    static void give(std::vector<T>& buffer)
    {
        buffer.clear();
        if (buffer.capacity() > 0)
            pool().push_back(std::move(buffer));
        buffer = std::vector<T>();
    }

private:
    static std::vector<std::vector<T>>& pool()
    {
        thread_local std::vector<std::vector<T>> idle;
        return idle;
    }
};

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The first anchor of an axis moves the rectangle, a later one on the
// opposite edge stretches it. Worked in 64 bits with every corner held in the
// int range: a document may ask for sizes and margins near its ends.
void placeEdgeAt(Rect& rect, bool& done, Fw::AnchorEdge edge, int64_t value)
{
    if (edge != Fw::AnchorTop && edge != Fw::AnchorBottom && edge != Fw::AnchorLeft && edge != Fw::AnchorRight)
        return;
    const bool vertical = edge == Fw::AnchorTop || edge == Fw::AnchorBottom;
    const bool atStart = edge == Fw::AnchorTop || edge == Fw::AnchorLeft;
    int32_t& start = vertical ? rect.y1 : rect.x1;
    int32_t& end = vertical ? rect.y2 : rect.x2;
    const int64_t extent = int64_t{end} - start;
    const int32_t at = clampToInt(value);
    if (!done)
        (atStart ? end : start) = clampToInt(atStart ? at + extent : at - extent);
    (atStart ? start : end) = at;
    done = true;
}

// Moves the rectangle, size kept, so that its centre on the axis lies at value.
void placeCentre(Rect& rect, bool vertical, int64_t value)
{
    int32_t& start = vertical ? rect.y1 : rect.x1;
    int32_t& end = vertical ? rect.y2 : rect.x2;
    const int64_t extent = int64_t{end} - start;
    start = clampToInt(int64_t{clampToInt(value)} - extent / 2);
    end = clampToInt(int64_t{start} + extent);
}

}

void UIAnchorLayout::addAnchor(const UIWidgetPtr& widget, Fw::AnchorEdge anchoredEdge, const std::string& targetId,
                               Fw::AnchorEdge targetEdge)
{
    if (!widget)
        return;
    const UIAnchorGroupPtr& group = getOrCreateAnchorGroup(widget);
    if (!group->addAnchor(anchoredEdge, targetId, targetEdge))
        return;
    listTarget(widget, *group, targetId);
    updateAround(widget);
}

void UIAnchorLayout::addAnchors(const UIWidgetPtr& widget, std::span<const AnchorSpec> anchors)
{
    if (!widget)
        return;
    // Held: a group made here stays, but the map may move it.
    const UIAnchorGroupPtr group = getOrCreateAnchorGroup(widget);
    bool changed = false;
    for (const AnchorSpec& anchor : anchors) {
        if (!group->addAnchor(anchor.anchoredEdge, anchor.targetId, anchor.targetEdge))
            continue;
        listTarget(widget, *group, anchor.targetId);
        changed = true;
    }
    if (changed)
        updateAround(widget);
}

void UIAnchorLayout::addWidget(const UIWidgetPtr& widget)
{
    if (widget)
        updateAround(widget);
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& widget)
{
    const auto it = m_anchorGroups.find(widget.get());
    if (it == m_anchorGroups.end())
        return;
    // A pass that is running skips it from now on.
    markPlaced(*it->second);
    unlistTargets(widget.get(), *it->second);
    if (it->second->m_onHtml)
        --m_htmlGroups;
    m_anchorGroups.erase(it);
    ++m_groupsGeneration;
    update();
}

void UIAnchorLayout::removeWidget(const UIWidgetPtr& widget)
{
    if (m_anchorGroups.contains(widget.get()))
        removeAnchors(widget);
    else if (!m_anchorGroups.empty())
        update();
}

void UIAnchorLayout::childRenamed(const UIWidgetPtr& child, const std::string& oldId)
{
    // Anchors to sibling ids are listed: with none under either id, no
    // target resolves otherwise.
    if (!child || (!m_anchoredToId.contains(oldId) && !m_anchoredToId.contains(child->getId())))
        return;
    const UIWidgetPtr held = child;
    const std::string formerId = oldId;
    updatePart([this, &held, &formerId] { return placeAround(held, &formerId); });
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
    // The flow rules anchor every child of an HTML parent: room for all of
    // them at once spares the table its growth, one large block after the other.
    if (m_anchorGroups.empty() && widget->isOnHtml()) {
        if (const UIWidgetPtr& parent = getParentWidget()) {
            m_anchorGroups.reserve(parent->getChildCount());
            m_anchoredToId.reserve(parent->getChildCount());
        }
    }
    const auto [it, inserted] = m_anchorGroups.try_emplace(widget);
    if (inserted) {
        // A group a widget: pages of many widgets make and drop them by the
        // thousand, and the block cache hands them round without the system
        // allocator's searching and merging.
        it->second = std::allocate_shared<UIAnchorGroup>(BlockCacheAllocator<UIAnchorGroup>());
        // A group made while a pass runs waits for the next one.
        markPlaced(*it->second);
        ++m_groupsGeneration;
        if (widget->isOnHtml()) {
            it->second->m_onHtml = true;
            ++m_htmlGroups;
        }
    }
    return it->second;
}

namespace {

// Whether an anchor to the target id names a sibling by its id.
bool isSiblingId(const std::string& targetId)
{
    return !targetId.empty() && targetId != "parent" && targetId != "next" && targetId != "prev" &&
        targetId != "none";
}

bool anchoredTo(const UIAnchorGroup& group, const std::string& targetId)
{
    return std::any_of(group.getAnchors().begin(), group.getAnchors().end(), [&](const UIAnchorPtr& anchor) {
        return anchor->getTargetEdge() != Fw::AnchorNone && anchor->getTargetId() == targetId;
    });
}

bool centredVertically(const UIAnchorGroup& group)
{
    return std::any_of(group.getAnchors().begin(), group.getAnchors().end(), [](const UIAnchorPtr& anchor) {
        return anchor->getAnchoredEdge() == Fw::AnchorVerticalCenter && anchor->getTargetEdge() != Fw::AnchorNone;
    });
}

}

void UIAnchorLayout::listTarget(const UIWidgetPtr& widget, UIAnchorGroup& group, const std::string& targetId)
{
    if (!isSiblingId(targetId) ||
        std::find(group.m_listedTargets.begin(), group.m_listedTargets.end(), targetId) != group.m_listedTargets.end())
        return;
    group.m_listedTargets.push_back(targetId);
    m_anchoredToId[targetId].push_back(widget.get());
}

void UIAnchorLayout::unlistTargets(const UIWidget* widget, UIAnchorGroup& group)
{
    for (const std::string& targetId : group.m_listedTargets) {
        const auto it = m_anchoredToId.find(targetId);
        if (it == m_anchoredToId.end())
            continue;
        it->second.erase(std::remove(it->second.begin(), it->second.end(), widget), it->second.end());
        if (it->second.empty())
            m_anchoredToId.erase(it);
    }
    group.m_listedTargets.clear();
}

void UIAnchorLayout::updateAround(const UIWidgetPtr& child)
{
    // With nothing anchored the pass does not read the child.
    if (m_anchorGroups.empty()) {
        updatePart([this, &child] { return placeAround(child); });
        return;
    }
    // The caller's pointer may live in a list a handler changes.
    const UIWidgetPtr held = child;
    updatePart([this, &held] { return placeAround(held); });
}

bool UIAnchorLayout::placeAround(const UIWidgetPtr& child, const std::string* formerId)
{
    const UIWidgetPtr& parent = getParentWidget();
    if (!parent)
        return false;
    // Every group stays as it is unless queued.
    ++m_pass;
    // Nothing anchored: no widget to place, and none reads the child.
    if (m_anchorGroups.empty())
        return false;
    m_partialPass = true;
    m_partialPassFailed = false;
    m_passQueue = ScratchBuffers<QueuedWidget>::take();

    // What changed before the pass: the child and the children that asked
    // for an update since the last one, their own places and those read from them.
    const auto queueChanged = [this, &parent](const UIWidgetPtr& changed) {
        queueIfAnchored(changed, 0);
        queueAnchoredTo(changed, 0);
        queueLineReaders(changed, 0);
        // The one after it reads its display in the HTML line rules.
        if (m_htmlGroups > 0) {
            if (const UIWidgetPtr next = parent->getChildAfter(changed); next && next->isOnHtml())
                queueIfAnchored(next, 0);
        }
    };
    if (parent->hasChild(child)) {
        queueChanged(child);
        if (formerId)
            queueListedUnder(*formerId, 0);
    }
    for (const UIWidgetPtr& changed : changedChildren()) {
        if (changed != child && parent->hasChild(changed))
            queueChanged(changed);
    }

    bool changed = false;
    for (size_t i = 0; i < m_passQueue.size() && !m_partialPassFailed; ++i) {
        // A copy: the queue grows below.
        const QueuedWidget queued = m_passQueue[i];
        if (placementOf(*queued.group) == UIAnchorGroup::Placement::Pending)
            updateWidget(queued.widget, queued.group, nullptr);
        if (queued.widget->getRect() != queued.before) {
            changed = true;
            queueAnchoredTo(queued.widget, queued.group->m_placedAt);
            queueLineReaders(queued.widget, queued.group->m_placedAt);
        }
    }
    ScratchBuffers<QueuedWidget>::give(m_passQueue);
    m_partialPass = false;
    if (m_partialPassFailed)
        changed = internalUpdate() || changed;
    return changed;
}

void UIAnchorLayout::queueForPass(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, uint64_t source)
{
    if (group->m_pass == m_pass) {
        const UIAnchorGroup::Placement placement = group->m_placement;
        // Queued already, or placed after the widget it follows moved.
        if (placement == UIAnchorGroup::Placement::Pending ||
            (placement == UIAnchorGroup::Placement::Resolved && group->m_placedAt > source))
            return;
        m_partialPassFailed = true;
        return;
    }
    setPlacement(*group, UIAnchorGroup::Placement::Pending);
    m_passQueue.push_back({widget, group, widget->getRect()});
}

void UIAnchorLayout::queueIfAnchored(const UIWidgetPtr& widget, uint64_t source)
{
    if (!widget)
        return;
    const auto it = m_anchorGroups.find(widget.get());
    if (it != m_anchorGroups.end())
        queueForPass(it->first, it->second, source);
}

void UIAnchorLayout::queueAnchoredTo(const UIWidgetPtr& widget, uint64_t source)
{
    const UIWidgetPtr& parent = getParentWidget();
    queueListedUnder(widget->getId(), source);
    const auto queueIfNamed = [&](const UIWidgetPtr& sibling, const char* name) {
        const auto it = sibling ? m_anchorGroups.find(sibling.get()) : m_anchorGroups.end();
        if (it != m_anchorGroups.end() && anchoredTo(*it->second, name))
            queueForPass(it->first, it->second, source);
    };
    queueIfNamed(parent->getChildBefore(widget), "next");
    queueIfNamed(parent->getChildAfter(widget), "prev");
}

void UIAnchorLayout::queueListedUnder(const std::string& id, uint64_t source)
{
    if (const auto listed = m_anchoredToId.find(id); listed != m_anchoredToId.end()) {
        AnchoredWidgets& anchored = listed->second;
        for (size_t i = 0; i < anchored.size();) {
            const auto it = m_anchorGroups.find(anchored[i]);
            if (it == m_anchorGroups.end() || !anchoredTo(*it->second, listed->first)) {
                // Retargeted or cleared since it was listed.
                if (it != m_anchorGroups.end()) {
                    auto& targets = it->second->m_listedTargets;
                    targets.erase(std::remove(targets.begin(), targets.end(), listed->first), targets.end());
                }
                anchored[i] = anchored.back();
                anchored.pop_back();
                continue;
            }
            queueForPass(it->first, it->second, source);
            ++i;
        }
        if (anchored.empty())
            m_anchoredToId.erase(listed);
    }
}

void UIAnchorLayout::queueLineReaders(const UIWidgetPtr& widget, uint64_t source)
{
    if (m_htmlGroups == 0)
        return;
    const UIWidgetPtr& parent = getParentWidget();
    // A line's first widget reads the run of in-flow inline widgets after
    // it; an inline widget reads those centred on it in turn, past absolute,
    // floating and hidden ones.
    bool inRun = true;
    bool inCentredRun = true;
    for (UIWidgetPtr sibling = parent->getChildBefore(widget); sibling && (inRun || inCentredRun);
         sibling = parent->getChildBefore(sibling)) {
        const auto it = m_anchorGroups.find(sibling.get());
        const UIAnchorGroup* group = it == m_anchorGroups.end() ? nullptr : it->second.get();
        if (group && sibling->isOnHtml() && sibling->isInline())
            queueForPass(it->first, it->second, source);
        const bool absolute = sibling->getPositionType() == PositionType::Absolute;
        inRun = inRun && sibling->isInFlow() && !absolute && sibling->isInline();
        inCentredRun = inCentredRun && (absolute || sibling->getFloat() != FloatMode::None || !sibling->isVisible() ||
                                        (group && centredVertically(*group)));
    }
}

bool UIAnchorLayout::internalUpdate()
{
    // Every group waits to be placed from here.
    ++m_pass;
    m_partialPass = false;

    // The map's order only picks where chains start; every widget is placed
    // after its targets. The pass walks the map itself, whose entries
    // updateWidget holds before running any handler; once a handler run by a
    // child's setRect has added or removed a group, which moves the entries,
    // the rest of the pass walks a copy.
    const uint64_t generation = m_groupsGeneration;
    bool changed = false;
    for (auto it = m_anchorGroups.begin(); it != m_anchorGroups.end(); ++it) {
        if (isResolved(*it->second))
            continue;
        if (updateWidget(it->first, it->second, nullptr))
            changed = true;
        if (m_groupsGeneration != generation)
            return placeRestFromCopy() || changed;
    }
    return changed;
}

bool UIAnchorLayout::placeRestFromCopy()
{
    std::vector<PendingWidget> pass = ScratchBuffers<PendingWidget>::take();
    for (const auto& [widget, group] : m_anchorGroups) {
        if (!isResolved(*group))
            pass.push_back({widget, group});
    }
    bool changed = false;
    for (const PendingWidget& pending : pass) {
        if (!isResolved(*pending.group) && updateWidget(pending.widget, pending.group, nullptr))
            changed = true;
    }
    ScratchBuffers<PendingWidget>::give(pass);
    return changed;
}

void UIAnchorLayout::logCycle(const UIWidget& widget, const UIWidget& parent)
{
    if (m_partialPass) {
        m_partialPassFailed = true;
        return;
    }
    g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                   widget.getId(), parent.getId());
}

const UIWidgetPtr& UIAnchorLayout::resolveTarget(const UIAnchor& anchor, const UIWidgetPtr& widget,
                                                 const UIWidgetPtr& reference, UIWidgetPtr& holder)
{
    if (anchor.targetsParent())
        return reference;
    holder = anchor.resolveTargetWidget(widget, reference);
    return holder;
}

UIAnchorLayout::TargetState UIAnchorLayout::findUnplacedTarget(const UIAnchor& anchor, const UIWidgetPtr& widget,
                                                               const UIWidgetPtr& parent, PendingWidget& target) const
{
    if (anchor.getTargetEdge() == Fw::AnchorNone)
        return TargetState::None;
    UIWidgetPtr referenceHolder;
    const UIWidgetPtr& reference =
        widget->isOnHtml() ? referenceParent(widget, parent, anchor.getAnchoredEdge(), referenceHolder) : parent;
    // The layout's own parent is never placed by it.
    if (anchor.targetsParent() && reference == parent)
        return TargetState::None;
    UIWidgetPtr targetHolder;
    const UIWidgetPtr& resolved = resolveTarget(anchor, widget, reference, targetHolder);
    if (!resolved || resolved == parent)
        return TargetState::None;
    const auto it = m_anchorGroups.find(resolved.get());
    if (it == m_anchorGroups.end() || isResolved(*it->second))
        return TargetState::None;
    target.widget = resolved;
    target.nextAnchor = 0;
    // A chain that comes back to a widget whose placement is under way.
    if (placementOf(*it->second) != UIAnchorGroup::Placement::Pending)
        return TargetState::Cycle;
    target.group = it->second;
    return TargetState::Unplaced;
}

void UIAnchorLayout::placeTargets(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, const UIWidgetPtr& parent,
                                  const UIWidgetPtr& first, size_t anchorIndex, PendingWidget target)
{
    // A placement below may start a pass of another layout, never of this one
    // (it is updating), but a subclass might: that one gets its own stack.
    std::vector<PendingWidget> stack = ScratchBuffers<PendingWidget>::take();
    stack.push_back({widget, group, anchorIndex});
    if (target.group && target.widget) {
        setPlacement(*target.group, UIAnchorGroup::Placement::Exploring);
        stack.push_back(std::move(target));
    }

    while (!stack.empty()) {
        PendingWidget& top = stack.back();
        PendingWidget next;
        TargetState state = TargetState::None;
        const UIAnchorList& anchors = top.group->getAnchors();
        while (state != TargetState::Unplaced && top.nextAnchor < anchors.size()) {
            state = findUnplacedTarget(*anchors[top.nextAnchor++], top.widget, parent, next);
            if (state == TargetState::Cycle)
                logCycle(*next.widget, *parent);
        }
        if (state == TargetState::Unplaced) {
            setPlacement(*next.group, UIAnchorGroup::Placement::Exploring);
            stack.push_back(std::move(next));
            continue;
        }

        PendingWidget placed = std::move(stack.back());
        stack.pop_back();
        setPlacement(*placed.group, UIAnchorGroup::Placement::Ready);
        if (!stack.empty())
            updateWidget(placed.widget, placed.group, first);
    }
    ScratchBuffers<PendingWidget>::give(stack);
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first)
{
    const UIWidgetPtr& parent = getParentWidget();
    if (!parent || !widget || !group)
        return false;
    const UIAnchorGroup::Placement placement = placementOf(*group);
    if (placement == UIAnchorGroup::Placement::Exploring) {
        logCycle(*widget, *parent);
        return false;
    }
    // Ready: the walk below placed its targets, and may have met a cycle.
    if (placement == UIAnchorGroup::Placement::Ready)
        return place(widget, *group, parent, true);

    // Most widgets hang on the parent or on placed siblings only: they are
    // placed at once, with nothing run before their own setRect.
    setPlacement(*group, UIAnchorGroup::Placement::Exploring);
    PendingWidget target;
    TargetState state = TargetState::None;
    const UIAnchorList& anchors = group->getAnchors();
    const bool html = widget->isOnHtml();
    size_t index = 0;
    for (; index < anchors.size(); ++index) {
        // The parent is never placed by its own layout.
        if (!html && anchors[index]->targetsParent())
            continue;
        state = findUnplacedTarget(*anchors[index], widget, parent, target);
        if (state != TargetState::None)
            break;
    }
    if (state == TargetState::None) {
        setPlacement(*group, UIAnchorGroup::Placement::Ready);
        return place(widget, *group, parent);
    }

    // Placing the targets runs their handlers, which may drop the entries the
    // arguments refer to or give the layout another parent: all held from here.
    const UIWidgetPtr heldParent = parent;
    const UIWidgetPtr heldWidget = widget;
    const UIAnchorGroupPtr heldGroup = group;
    const UIWidgetPtr heldFirst = first ? std::move(first) : widget;
    // A cycle is logged by the walk, which looks at that anchor again.
    placeTargets(heldWidget, heldGroup, heldParent, heldFirst, state == TargetState::Unplaced ? index + 1 : index,
                 std::move(target));
    return place(heldWidget, *heldGroup, heldParent, true);
}

bool UIAnchorLayout::closesCycle(const UIWidgetPtr& target, const UIWidgetPtr& widget) const
{
    if (target == widget)
        return true;
    const auto it = m_anchorGroups.find(target.get());
    return it != m_anchorGroups.end() && isPlacingTargetsOf(*it->second);
}

bool UIAnchorLayout::place(const UIWidgetPtr& widget, UIAnchorGroup& group, const UIWidgetPtr& parent,
                           bool afterWalk)
{
    const Rect newRect = anchoredRect(widget, group, parent, afterWalk);
    markPlaced(group);
    const UIWidget* placed = widget.get();
    bool changed = false;
    int requests = 0;
    {
        const layoutplacing::Scope placing(*this, *widget);
        changed = widget->setRect(newRect);
        requests = placing.requests();
    }
    // One request is the rectangle given; more, and the widget changed itself.
    return requests > 1 ? placeAgain(placed, afterWalk) || changed : changed;
}

bool UIAnchorLayout::placeAgain(const UIWidget* widget, bool afterWalk)
{
    bool changed = false;
    for (int round = 0; round < MaxPlacementsAgain; ++round) {
        // Looked up again: the handlers may have dropped the group, and with
        // it the widget, or given the layout another parent.
        const auto it = m_anchorGroups.find(widget);
        const UIWidgetPtr parent = getParentWidget();
        if (it == m_anchorGroups.end() || !parent)
            return changed;
        const UIWidgetPtr held = it->first;
        const UIAnchorGroupPtr group = it->second;
        const Rect newRect = anchoredRect(held, *group, parent, afterWalk);
        markPlaced(*group);
        const layoutplacing::Scope placing(*this, *held);
        changed = held->setRect(newRect) || changed;
        if (placing.requests() <= 1)
            return changed;
    }
    // It goes on changing itself: the update at the end of the poll places it.
    updateLater();
    return changed;
}

Rect UIAnchorLayout::anchoredRect(const UIWidgetPtr& widget, const UIAnchorGroup& group, const UIWidgetPtr& parent,
                                  bool afterWalk) const
{
    Rect newRect = widget->getRect();
    const bool html = widget->isOnHtml();
    const HtmlLine line = html ? htmlLine(widget, group, *parent) : HtmlLine{};
    const bool autoMargins = html && centresByAutoMargins(*widget, *parent);
    bool verticalDone = false;
    bool horizontalDone = false;

    for (const UIAnchorPtr& anchor : group.getAnchors()) {
        if (anchor->getTargetEdge() == Fw::AnchorNone)
            continue;
        const Fw::AnchorEdge edge = anchor->getAnchoredEdge();
        UIWidgetPtr referenceHolder;
        const UIWidgetPtr& reference = html ? referenceParent(widget, parent, edge, referenceHolder) : parent;
        UIWidgetPtr targetHolder;
        const UIWidgetPtr& target = resolveTarget(*anchor, widget, reference, targetHolder);
        if (!target || (afterWalk && target != parent && closesCycle(target, widget)))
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
        placeEdge(newRect, edge, point, margin, verticalDone, horizontalDone);
    }
    return newRect;
}

void UIAnchorLayout::placeEdge(Rect& rect, Fw::AnchorEdge edge, int32_t point, int32_t margin, bool& verticalDone,
                               bool& horizontalDone)
{
    const bool horizontal = edge == Fw::AnchorLeft || edge == Fw::AnchorRight || edge == Fw::AnchorHorizontalCenter;
    bool& done = horizontal ? horizontalDone : verticalDone;
    switch (edge) {
        case Fw::AnchorTop:
        case Fw::AnchorLeft: placeEdgeAt(rect, done, edge, int64_t{point} + margin); break;
        case Fw::AnchorBottom:
        case Fw::AnchorRight: placeEdgeAt(rect, done, edge, int64_t{point} - margin); break;
        case Fw::AnchorVerticalCenter:
        case Fw::AnchorHorizontalCenter:
            placeCentre(rect, !horizontal, int64_t{point} + margin);
            done = true;
            break;
        default: break;
    }
}

int32_t UIAnchorLayout::marginTerm(const UIWidget& widget, Fw::AnchorEdge edge)
{
    switch (edge) {
        case Fw::AnchorTop: return widget.getMarginTop();
        case Fw::AnchorBottom: return widget.getMarginBottom();
        case Fw::AnchorLeft: return widget.getMarginLeft();
        case Fw::AnchorRight: return widget.getMarginRight();
        case Fw::AnchorVerticalCenter: return clampToInt(int64_t{widget.getMarginTop()} - widget.getMarginBottom());
        case Fw::AnchorHorizontalCenter: return clampToInt(int64_t{widget.getMarginLeft()} - widget.getMarginRight());
        default: return 0;
    }
}
