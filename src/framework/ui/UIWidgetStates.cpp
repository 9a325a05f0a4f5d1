#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/platform/Platform.h"
#include "framework/ui/UIManager.h"

#include <algorithm>

namespace {

bool canTakeFocus(const UIWidgetPtr& child)
{
    return child->isFocusable() && child->isExplicitlyEnabled() && child->isVisible();
}

// The first child after the focused one in the walking order that can take
// focus; rotating, the walk wraps around and never picks the focused child.
// Without rotation it ends at the last child, and a focused child that is not
// in the list finds nothing.
template<typename Iterator>
UIWidgetPtr pickFocusCandidate(Iterator begin, Iterator end, const UIWidgetPtr& focused, bool rotate)
{
    if (rotate) {
        UIWidgetList candidates(begin, end);
        const auto current = std::find(candidates.begin(), candidates.end(), focused);
        if (focused && current != candidates.end()) {
            std::rotate(candidates.begin(), current, candidates.end());
            candidates.erase(candidates.begin());
        }
        const auto found = std::find_if(candidates.begin(), candidates.end(), canTakeFocus);
        return found == candidates.end() ? nullptr : *found;
    }
    for (auto it = focused ? std::find(begin, end, focused) : begin; it != end; ++it) {
        if (*it != focused && canTakeFocus(*it))
            return *it;
    }
    return nullptr;
}

}

bool UIWidget::hasState(Fw::WidgetState state) const
{
    if (state == Fw::InvalidState)
        return false;
    return (m_states & state) != 0;
}

bool UIWidget::setState(Fw::WidgetState state, bool on)
{
    if (state == Fw::InvalidState)
        return false;
    const int32_t oldStates = m_states;
    if (on)
        m_states |= state;
    else
        m_states &= ~state;
    if (oldStates == m_states)
        return false;
    if (((oldStates ^ m_states) & Fw::HiddenState) != 0)
        g_ui.onDrawnTreeChange();
    updateStyle();
    return true;
}

int32_t UIWidget::computeStates(int32_t wanted, bool value) const
{
    int32_t states = 0;
    const UIWidget* parent = m_parent.get();
    // One walk up for the states the ancestors decide: active while every
    // widget up to the root is enabled and focused in its parent.
    if ((wanted & (Fw::ActiveState | Fw::DisabledState | Fw::HiddenState)) != 0) {
        bool active = true;
        bool disabled = false;
        bool hidden = false;
        for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
            const UIWidget* above = widget->m_parent.get();
            disabled = disabled || !widget->isExplicitlyEnabled();
            hidden = hidden || !widget->isExplicitlyVisible();
            active = active && !disabled && (!above || above->m_focusedChild.get() == widget);
        }
        states |= (active ? Fw::ActiveState : 0) | (disabled ? Fw::DisabledState : 0) |
            (hidden ? Fw::HiddenState : 0);
    }
    if (parent && parent->m_focusedChild.get() == this)
        states |= Fw::FocusState;
    if (isOnHtml() ? value : g_ui.getHoveredWidget().get() == this && isEnabled())
        states |= Fw::HoverState;
    if (isOnHtml() ? value : g_ui.getPressedWidget().get() == this)
        states |= Fw::PressedState;
    // Without a parent a widget is neither first nor last, so it is in the middle.
    const bool first = parent && m_childIndex == 1;
    const bool last = parent && m_childIndex == static_cast<int32_t>(parent->getChildCount());
    states |= (first ? Fw::FirstState : 0) | (last ? Fw::LastState : 0) | (!first && !last ? Fw::MiddleState : 0);
    if ((wanted & Fw::AlternateState) != 0 && parent && parent->childPosition(this) % 2 == 0)
        states |= Fw::AlternateState;
    if (g_ui.getDraggingWidget().get() == this)
        states |= Fw::DraggingState;
    if (g_platform.isMobile())
        states |= Fw::MobileState;
    return states & wanted;
}

void UIWidget::updateState(Fw::WidgetState state, bool value)
{
    // One state that is worked out; a state set by hand, or several at once, is left as it is.
    if (isDestroyed() || (state & ComputedStates) == 0 || (state & (state - 1)) != 0)
        return;
    const bool newStatus = computeStates(state, value) != 0;
    const bool oldStatus = hasState(state);
    if (newStatus != oldStatus)
        applyState(state, oldStatus, newStatus);
}

void UIWidget::applyState(Fw::WidgetState state, bool oldStatus, bool newStatus)
{
    // Children first; each finds its own value by walking up again, so the
    // cascade stops below a child whose value stays. Handlers may change the
    // children while it runs. A leaf skips the copy: even an empty list
    // allocates when copied, and every new widget takes focus once.
    if (oldStatus != newStatus && !m_children.empty() &&
        (state == Fw::ActiveState || state == Fw::DisabledState || state == Fw::HiddenState)) {
        const UIWidgetPtr self = asWidgetPtr();
        const UIWidgetList children = m_children;
        for (const UIWidgetPtr& child : children)
            child->updateState(state);
    }

    if (!setState(state, newStatus))
        return;
    if (state == Fw::DisabledState && !newStatus && isHovered())
        g_ui.updateHoveredWidget(false);
    else if (state == Fw::HiddenState)
        onVisibilityChange(!newStatus);
}

void UIWidget::updateStates(int32_t which)
{
    // Most states keep their value: all are worked out at once, and only those
    // that change take the steps of a change, in the order of their bits. The
    // handlers of a change may change anything, so the states after it are
    // worked out again. A change with no step past the bit itself (no child
    // follows the state, and no style is there to update) runs no handler,
    // and the values worked out stay right.
    const auto changesQuietly = [this](Fw::WidgetState state) {
        return (state & (Fw::ActiveState | Fw::DisabledState | Fw::HiddenState)) == 0 && !m_style &&
            !hasPropertyFlag(PropLoadingStyle);
    };
    int32_t pending = which & ComputedStates;
    int32_t computed = 0;
    bool stale = true;
    while (pending != 0 && !isDestroyed()) {
        if (stale)
            computed = computeStates(pending, false);
        const int32_t changed = (computed ^ m_states) & pending;
        if (changed == 0)
            return;
        const auto state = static_cast<Fw::WidgetState>(changed & -changed);
        pending &= ~(2 * state - 1);
        stale = !changesQuietly(state);
        if (stale) {
            const bool oldStatus = hasState(state);
            applyState(state, oldStatus, !oldStatus);
        } else {
            m_states ^= state;
        }
    }
}

void UIWidget::updateChildrenIndexStates()
{
    if (isDestroyed() || hasPropertyFlag(PropChildIndexStatesScheduled))
        return;
    setPropertyFlag(PropChildIndexStatesScheduled, true);
    const UIWidgetPtr self = asWidgetPtr();
    g_dispatcher.deferEvent([self] {
        const UIWidgetList children = self->m_children;
        for (const UIWidgetPtr& child : children)
            child->updateStates(PositionStates);
        self->setPropertyFlag(PropChildIndexStatesScheduled, false);
    });
}

void UIWidget::setPropertyFlag(uint64_t flag, bool value, bool notify)
{
    if (notify && hasPropertyFlag(flag) != value)
        callLuaField("onPropertyChange", flag, value, !value);
    if (value)
        m_propertyFlags |= flag;
    else
        m_propertyFlags &= ~flag;
}

bool UIWidget::isHovered(bool includeChildren) const
{
    return hasState(Fw::HoverState) || (includeChildren && isChildHovered());
}

void UIWidget::setEnabled(bool enabled)
{
    if (isExplicitlyEnabled() == enabled)
        return;
    const UIWidgetPtr self = asWidgetPtr();
    setPropertyFlag(PropEnabled, enabled);
    updateState(Fw::DisabledState);
    updateState(Fw::ActiveState);
    callLuaField("onEnabled", enabled);
}

void UIWidget::setVisible(bool visible)
{
    if (isExplicitlyVisible() == visible)
        return;
    const UIWidgetPtr self = asWidgetPtr();
    setPropertyFlag(PropVisible, visible);
    if (const UIWidgetPtr parent = m_parent; parent && !visible && isFocused())
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    updateState(Fw::ActiveState);
    // Showing binds a widget no anchor holds inside its parent: the parent's
    // layout, which may place it elsewhere, comes after.
    updateState(Fw::HiddenState);
    updateParentLayout();
    if (visible) {
        playSound(2);
        g_ui.onWidgetAppear(self);
    } else {
        g_ui.onWidgetDisappear(self);
    }
    refreshAutoSizedAncestors(true);
}

void UIWidget::setChecked(bool checked)
{
    if (setState(Fw::CheckedState, checked))
        callLuaField("onCheckChange", checked);
}

void UIWidget::setFocusable(bool focusable)
{
    if (isFocusable() == focusable)
        return;
    setPropertyFlag(PropFocusable, focusable);
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    if (!focusable && isFocused())
        parent->focusPreviousChild(Fw::ActiveFocusReason, true);
    else if (focusable && !parent->getFocusedChild() && parent->getAutoFocusPolicy() != Fw::AutoFocusNone)
        focus();
}

void UIWidget::setFixedSize(bool fixed)
{
    setPropertyFlag(PropFixedSize, fixed);
    updateParentLayout();
}

void UIWidget::setConditionIf(bool condition)
{
    if (condition && m_css.display != DisplayType::None)
        return;
    // A widget hidden by an earlier false keeps the display it had before it,
    // so a second false cannot hide it for good.
    if (!condition && m_css.display != DisplayType::None)
        m_css.savedDisplay = m_css.display;
    setDisplay(condition ? m_css.savedDisplay : DisplayType::None);
}

void UIWidget::focus()
{
    if (isDestroyed() || !isFocusable())
        return;
    if (const UIWidgetPtr parent = m_parent)
        parent->focusChild(asWidgetPtr(), Fw::ActiveFocusReason);
}

void UIWidget::focusChild(const UIWidgetPtr& child, Fw::FocusReason reason)
{
    if (isDestroyed() || child == m_focusedChild)
        return;
    if (child && !hasChild(child)) {
        g_logger.error("Attempt to focus an unknown child in a UIWidget");
        return;
    }
    const UIWidgetPtr self = asWidgetPtr();
    const UIWidgetPtr oldFocused = m_focusedChild;
    const UIWidgetPtr newFocused = child;
    m_focusedChild = newFocused;

    if (newFocused) {
        newFocused->setLastFocusReason(reason);
        newFocused->updateState(Fw::FocusState);
        newFocused->updateState(Fw::ActiveState);
        newFocused->onFocusChange(true, reason);
    }
    if (oldFocused) {
        oldFocused->setLastFocusReason(reason);
        oldFocused->updateState(Fw::FocusState);
        oldFocused->updateState(Fw::ActiveState);
        oldFocused->onFocusChange(false, reason);
    }
    onChildFocusChange(newFocused, oldFocused, reason);
}

void UIWidget::focusNextChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr toFocus = pickFocusCandidate(m_children.begin(), m_children.end(), m_focusedChild, rotate);
    if (toFocus && toFocus != m_focusedChild)
        focusChild(toFocus, reason);
}

void UIWidget::focusPreviousChild(Fw::FocusReason reason, bool rotate)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr toFocus = pickFocusCandidate(m_children.rbegin(), m_children.rend(), m_focusedChild, rotate);
    if (toFocus && toFocus != m_focusedChild)
        focusChild(toFocus, reason);
}

void UIWidget::grabKeyboard()
{
    if (isDestroyed())
        return;
    g_ui.setKeyboardReceiver(asWidgetPtr());
}

void UIWidget::ungrabKeyboard()
{
    if (g_ui.getKeyboardReceiver().get() == this)
        g_ui.resetKeyboardReceiver();
}

void UIWidget::grabMouse()
{
    if (isDestroyed())
        return;
    g_ui.setMouseReceiver(asWidgetPtr());
}

void UIWidget::ungrabMouse()
{
    if (g_ui.getMouseReceiver().get() == this)
        g_ui.resetMouseReceiver();
}
