#include "framework/ui/UIWidget.h"

#include "framework/core/BlockCache.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/UIManager.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

namespace {

// The object a script field of the owner holds, or null (also for values that
// are not objects).
LuaObjectPtr scriptFieldObject(const LuaObject& owner, std::string_view key)
{
    if (!owner.hasFieldsTable())
        return nullptr;
    owner.pushField(key);
    LuaObjectPtr object = g_lua.toScriptObject(-1);
    g_lua.pop();
    return object;
}

}

int32_t UIWidget::childPosition(const UIWidget* child) const
{
    if (!child)
        return -1;
    // The stored position is right but for the moments in which a child list
    // is being rebuilt; only a child that names this widget as its parent can
    // then be in the list at another place.
    const int32_t index = child->m_childIndex;
    if (index >= 1 && static_cast<size_t>(index) <= m_children.size() && m_children[index - 1].get() == child)
        return index - 1;
    if (child->m_parent.get() != this)
        return -1;
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const UIWidgetPtr& listed) { return listed.get() == child; });
    return it == m_children.end() ? -1 : static_cast<int32_t>(it - m_children.begin());
}

bool UIWidget::hasChild(const UIWidgetPtr& child) const
{
    return childPosition(child) >= 0;
}

bool UIWidget::isSelfOrAncestor(const UIWidget* widget) const
{
    for (const UIWidget* node = this; node; node = node->m_parent.get()) {
        if (node == widget)
            return true;
    }
    return false;
}

void UIWidget::renumberChildren(size_t from, size_t to)
{
    to = std::min(to, m_children.size());
    for (size_t i = from; i < to; ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
}

void UIWidget::setChildField(const UIWidgetPtr& child)
{
    if (!child->hasPropertyFlag(PropCustomId) || !g_lua.hasState() || hasScriptField(child->getId()))
        return;
    setField(child->getId(), child);
}

void UIWidget::clearChildField(const UIWidgetPtr& child, const std::string& key)
{
    // Only the child's own field goes: a child named like a handler leaves the handler.
    if (!child->hasPropertyFlag(PropCustomId) || scriptFieldObject(*this, key) != child)
        return;
    removeField(key);
}

bool UIWidget::acceptsChild(const UIWidgetPtr& child, std::string_view verb, bool refuseDestroyed) const
{
    if (!child) {
        g_logger.traceWarning("attempt to {} a null child into a UIWidget", verb);
        return false;
    }
    if (refuseDestroyed && child->isDestroyed()) {
        g_logger.traceWarning("attempt to {} a destroyed child into a UIWidget", verb);
        return false;
    }
    if (hasChild(child)) {
        g_logger.traceWarning("attempt to {} a child again into a UIWidget", verb);
        return false;
    }
    // A widget inside itself would make the tree a loop.
    if (isSelfOrAncestor(child.get())) {
        g_logger.traceWarning("attempt to {} a widget into itself or into one of its descendants", verb);
        return false;
    }
    return true;
}

void UIWidget::addToLayout(const UIWidgetPtr& child)
{
    // Every widget with children has one: pages of thousands of cells make
    // and drop them by the thousand, through the block cache.
    if (!m_layout)
        m_layout = std::allocate_shared<UIAnchorLayout>(BlockCacheAllocator<UIAnchorLayout>(), asWidgetPtr());
    // addChild and insertChild hold this widget to their end.
    const UILayout::ParentHeld held(*m_layout);
    m_layout->addWidget(child);
}

void UIWidget::addChild(const UIWidgetPtr& child)
{
    // A new child is most often cold: the lines read and written of it below
    // (its owner count ahead of it, its place, its id and style) are asked for
    // at once rather than one after another.
    if (const UIWidget* joining = child.get()) {
        __builtin_prefetch(reinterpret_cast<const char*>(joining) - sizeof(void*), 1);
        __builtin_prefetch(&joining->m_htmlNode, 1);
        __builtin_prefetch(&joining->m_propertyFlags, 1);
        __builtin_prefetch(&joining->m_id);
    }
    if (!acceptsChild(child, "add", true))
        return;

    // Held to the end; shared_from_this takes no copy of the weak reference
    // as asWidgetPtr does, and one widget appended to another is owned.
    UIWidgetPtr self;
    try {
        self = std::static_pointer_cast<UIWidget>(shared_from_this());
    } catch (const std::bad_weak_ptr&) {
    }
    const UIWidgetPtr oldLastChild = m_children.empty() ? nullptr : m_children.back();
    m_children.push_back(child);
    m_childrenById[child->getId()] = child;
    child->m_childIndex = static_cast<int32_t>(m_children.size());
    // Takes the child from its old parent, whose handlers may change this list.
    child->setParent(self);
    child->m_childIndex = childPosition(child) + 1;

    addToLayout(child);

    if (mirrorsHtml(child)) {
        m_htmlNode->appendChild(child->m_htmlNode);
        refreshAutoSizedAncestors(false);
    }

    child->updateStates();
    setChildField(child);
    if (oldLastChild)
        oldLastChild->updateStates(Fw::MiddleState | Fw::LastState);
    g_ui.onWidgetAppear(child);
}

void UIWidget::insertChild(int32_t index, const UIWidgetPtr& child)
{
    if (!acceptsChild(child, "insert", false))
        return;

    const UIWidgetPtr self = asWidgetPtr();
    const auto count = static_cast<int64_t>(m_children.size());
    const int64_t position = std::clamp<int64_t>(index > 0 ? int64_t{index} - 1 : int64_t{index} + count, 0, count);
    m_children.insert(m_children.begin() + position, child);
    m_childrenById[child->getId()] = child;
    renumberChildren(static_cast<size_t>(position), m_children.size());
    child->setParent(self);
    child->m_childIndex = childPosition(child) + 1;

    addToLayout(child);

    if (mirrorsHtml(child)) {
        m_htmlNode->insertChild(child->m_htmlNode, static_cast<size_t>(position));
        refreshAutoSizedAncestors(true);
    }

    child->updateStates();
    updateChildrenIndexStates();
    g_ui.onWidgetAppear(child);
}

void UIWidget::removeChild(const UIWidgetPtr& child)
{
    if (!hasChild(child)) {
        g_logger.traceError("attempt to remove an unknown child from a UIWidget");
        return;
    }
    // The argument may live in a list this changes; both must outlive the handlers.
    const UIWidgetPtr self = asWidgetPtr();
    const UIWidgetPtr removed = child;

    bool focusLost = false;
    if (m_focusedChild == removed) {
        focusChild(nullptr, Fw::ActiveFocusReason);
        focusLost = true;
    }
    if (isChildLocked(removed))
        unlockChild(removed);

    // The focus and enable handlers may have taken the child away already.
    const int32_t position = childPosition(removed);
    if (position < 0)
        return;
    m_children.erase(m_children.begin() + position);
    const auto entry = m_childrenById.find(removed->getId());
    if (entry != m_childrenById.end() && entry->second == removed)
        m_childrenById.erase(entry);
    renumberChildren(static_cast<size_t>(position), m_children.size());
    removed->m_childIndex = -1;
    removed->setParent(nullptr);

    if (const UILayoutPtr layout = m_layout)
        layout->removeWidget(removed);
    if (mirrorsHtml(removed)) {
        m_htmlNode->removeChild(removed->m_htmlNode);
        refreshAutoSizedAncestors(true);
    }
    clearChildField(removed, removed->getId());
    removed->updateStates();
    updateChildrenIndexStates();

    if (m_autoFocusPolicy != Fw::AutoFocusNone && focusLost && !m_focusedChild)
        focusPreviousChild(Fw::ActiveFocusReason, true);
    g_ui.onWidgetDisappear(removed);
}

void UIWidget::removeChildByIndex(int32_t index)
{
    if (const UIWidgetPtr child = getChildByIndex(index))
        removeChild(child);
}

void UIWidget::setParent(const UIWidgetPtr& parent)
{
    if (parent == m_parent)
        return;
    if (parent && parent->isSelfOrAncestor(this)) {
        g_logger.traceWarning("attempt to move a widget into itself or into one of its descendants");
        return;
    }
    // The common case of a new child: nothing to leave, nothing to join.
    if (!m_parent && parent && parent->childPosition(this) >= 0) {
        m_parent = parent;
        g_ui.onDrawnTreeChange();
        return;
    }
    // The argument may be a field that the handlers below change.
    const UIWidgetPtr newParent = parent;
    const UIWidgetPtr self = asWidgetPtr();
    if (const UIWidgetPtr oldParent = m_parent; oldParent && oldParent->hasChild(self))
        oldParent->removeChild(self);
    m_parent = nullptr;
    g_ui.onDrawnTreeChange();
    if (newParent) {
        m_parent = newParent;
        g_ui.onDrawnTreeChange();
        if (!newParent->hasChild(self))
            newParent->addChild(self);
    }
}

void UIWidget::removeChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while (!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        removeChild(child);
    }
    if (layout)
        layout->enableUpdates();
}

void UIWidget::destroyChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();
    // First to last, each taken off the list's end: the children not yet
    // destroyed stay listed, and taking one costs nothing however many remain.
    std::reverse(m_children.begin(), m_children.end());
    while (!m_children.empty()) {
        const UIWidgetPtr child = std::move(m_children.back());
        m_children.pop_back();
        // What setParent(nullptr) does for a child that is no longer held,
        // without searching the rest of the list for it.
        child->m_parent = nullptr;
        g_ui.onDrawnTreeChange();
        if (m_layout)
            m_layout->removeWidget(child);
        child->destroy();
        child->m_childIndex = -1;
        clearChildField(child, child->getId());
    }
    if (layout)
        layout->enableUpdates();
}

void UIWidget::showChildren()
{
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& child : children)
        child->show();
}

void UIWidget::hideChildren()
{
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& child : children)
        child->hide();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    const int32_t position = childPosition(child);
    if (position < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    const UIWidgetPtr raised = child;
    m_children.erase(m_children.begin() + position);
    m_children.push_back(raised);
    if (mirrorsHtml(raised)) {
        m_htmlNode->removeChild(raised->m_htmlNode);
        m_htmlNode->appendChild(raised->m_htmlNode);
        refreshAutoSizedAncestors(true);
    }
    renumberChildren(static_cast<size_t>(position), m_children.size());
    updateChildrenIndexStates();
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child || (!m_children.empty() && m_children.front() == child))
        return;
    const int32_t position = childPosition(child);
    if (position < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    const UIWidgetPtr lowered = child;
    m_children.erase(m_children.begin() + position);
    m_children.insert(m_children.begin(), lowered);
    if (mirrorsHtml(lowered)) {
        m_htmlNode->removeChild(lowered->m_htmlNode);
        m_htmlNode->prependChild(lowered->m_htmlNode);
        refreshAutoSizedAncestors(true);
    }
    renumberChildren(0, m_children.size());
    updateChildrenIndexStates();
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if (isDestroyed() || !child || child->m_childIndex == index)
        return;
    if (index < 1 || static_cast<size_t>(index) > m_children.size()) {
        g_logger.traceError("moving {} to index {} on {}", child->getId(), index, m_id);
        return;
    }
    const int32_t oldPosition = childPosition(child);
    if (oldPosition < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    const UIWidgetPtr moved = child;
    const int32_t newPosition = index - 1;
    m_children.erase(m_children.begin() + oldPosition);
    m_children.insert(m_children.begin() + newPosition, moved);
    if (mirrorsHtml(moved)) {
        m_htmlNode->removeChild(moved->m_htmlNode);
        m_htmlNode->insertChild(moved->m_htmlNode, static_cast<size_t>(newPosition));
        refreshAutoSizedAncestors(true);
    }
    renumberChildren(static_cast<size_t>(std::min(oldPosition, newPosition)),
                     static_cast<size_t>(std::max(oldPosition, newPosition)) + 1);
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::reorderChildren(const std::vector<UIWidgetPtr>& children)
{
    // Anything but a permutation of the children would leave a child out of
    // the list or in it twice.
    bool permutation = children.size() == m_children.size();
    if (permutation) {
        absl::flat_hash_set<const UIWidget*> seen;
        seen.reserve(children.size());
        for (const UIWidgetPtr& child : children) {
            if (!hasChild(child) || !seen.insert(child.get()).second) {
                permutation = false;
                break;
            }
        }
    }
    if (!permutation) {
        g_logger.error("Invalid parameter for reorderChildren");
        return;
    }

    const std::vector<UIWidgetPtr> order = children;
    m_children.clear();
    if (m_htmlNode)
        m_htmlNode->clearChildren();
    for (const UIWidgetPtr& child : order) {
        m_children.push_back(child);
        child->m_childIndex = static_cast<int32_t>(m_children.size());
    }
    for (const UIWidgetPtr& child : order) {
        if (mirrorsHtml(child))
            m_htmlNode->appendChild(child->m_htmlNode);
    }
    refreshAutoSizedAncestors(false);
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::throughParent(void (UIWidget::*operation)(const UIWidgetPtr&))
{
    if (isDestroyed())
        return;
    if (const UIWidgetPtr parent = m_parent)
        (parent.get()->*operation)(asWidgetPtr());
}

void UIWidget::raise()
{
    throughParent(&UIWidget::raiseChild);
}

void UIWidget::lower()
{
    throughParent(&UIWidget::lowerChild);
}

void UIWidget::lockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    const UIWidgetPtr self = asWidgetPtr();
    const UIWidgetPtr locked = child;
    if (isChildLocked(locked))
        unlockChild(locked);

    locked->setEnabled(true);
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& other : children) {
        if (other != locked)
            other->setEnabled(false);
    }
    m_lockedChildren.insert(m_lockedChildren.begin(), locked);
    if (locked->isFocusable())
        focusChild(locked, Fw::ActiveFocusReason);
}

void UIWidget::unlockChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    if (!hasChild(child)) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto it = std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child);
    if (it == m_lockedChildren.end())
        return;
    const UIWidgetPtr self = asWidgetPtr();
    m_lockedChildren.erase(it);

    const UIWidgetPtr newLock = m_lockedChildren.empty() ? nullptr : m_lockedChildren.front();
    if (newLock)
        newLock->setEnabled(true);
    const UIWidgetList children = m_children;
    for (const UIWidgetPtr& other : children) {
        if (other != newLock)
            other->setEnabled(!newLock);
    }
    if (newLock && newLock->isFocusable())
        focusChild(newLock, Fw::ActiveFocusReason);
}

bool UIWidget::isChildLocked(const UIWidgetPtr& child) const
{
    return std::find(m_lockedChildren.begin(), m_lockedChildren.end(), child) != m_lockedChildren.end();
}

void UIWidget::lock()
{
    throughParent(&UIWidget::lockChild);
}

void UIWidget::unlock()
{
    throughParent(&UIWidget::unlockChild);
}
