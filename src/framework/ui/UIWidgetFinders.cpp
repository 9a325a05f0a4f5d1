#include "framework/ui/UIWidget.h"

#include <cmath>
#include <limits>

// The finders and the mouse walks read the live child lists and call no script.

UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
    if (UIWidgetPtr widget = getChildById(id))
        return widget;
    for (const UIWidgetPtr& child : m_children) {
        if (UIWidgetPtr widget = child->recursiveGetChildById(id))
            return widget;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::backwardsGetWidgetById(const std::string& id) const
{
    for (const UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
        if (UIWidgetPtr found = widget->getChildById(id))
            return found;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByState(Fw::WidgetState state) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->hasState(state))
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByState(Fw::WidgetState state, bool wantsPhantom) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->hasState(state))
            continue;
        if (UIWidgetPtr subChild = child->recursiveGetChildByState(state, wantsPhantom))
            return subChild;
        if (wantsPhantom || !child->isPhantom())
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByStyleName(const std::string& styleName) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->getStyleName() == styleName)
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByPos(const Point& childPos) const
{
    if (!containsPaddingPoint(childPos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->isExplicitlyVisible() && (*it)->containsPoint(childPos))
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& childPos, bool wantsPhantom) const
{
    if (isClipping() && !containsPaddingPoint(childPos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        if (UIWidgetPtr subChild = child->recursiveGetChildByPos(childPos, wantsPhantom))
            return subChild;
        if (child->containsPoint(childPos) && (wantsPhantom || !child->isPhantom()))
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getNearestChild(const Point& point) const
{
    UIWidgetPtr nearest;
    float nearestDistance = std::numeric_limits<float>::max();
    for (const UIWidgetPtr& child : m_children) {
        if (!child->isExplicitlyVisible())
            continue;
        const Point center = child->getRect().getCenter();
        const auto dx = static_cast<float>(center.x - point.x);
        const auto dy = static_cast<float>(center.y - point.y);
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = child;
        }
    }
    return nearest;
}

UIWidgetList UIWidget::recursiveGetChildren() const
{
    UIWidgetList children;
    for (const UIWidgetPtr& child : m_children) {
        UIWidgetList subChildren = child->recursiveGetChildren();
        children.insert(children.end(), subChildren.begin(), subChildren.end());
        children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByStyleName(const std::string& styleName) const
{
    UIWidgetList children;
    for (const UIWidgetPtr& child : m_children) {
        if (child->getStyleName() == styleName)
            children.push_back(child);
        UIWidgetList subChildren = child->recursiveGetChildrenByStyleName(styleName);
        children.insert(children.end(), subChildren.begin(), subChildren.end());
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByState(Fw::WidgetState state) const
{
    UIWidgetList children;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->hasState(state))
            continue;
        UIWidgetList subChildren = child->recursiveGetChildrenByState(state);
        children.insert(children.end(), subChildren.begin(), subChildren.end());
        children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenContaining(const Point& point,
                                                     bool (UIWidget::*contains)(const Point&) const) const
{
    UIWidgetList children;
    if (isClipping() && !containsPaddingPoint(point))
        return children;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        UIWidgetList subChildren = child->recursiveGetChildrenContaining(point, contains);
        children.insert(children.end(), subChildren.begin(), subChildren.end());
        if ((child.get()->*contains)(point))
            children.push_back(child);
    }
    return children;
}

UIWidgetList UIWidget::recursiveGetChildrenByPos(const Point& childPos) const
{
    return recursiveGetChildrenContaining(childPos, &UIWidget::containsPoint);
}

UIWidgetList UIWidget::recursiveGetChildrenByMarginPos(const Point& childPos) const
{
    return recursiveGetChildrenContaining(childPos, &UIWidget::containsMarginPoint);
}

std::string UIWidget::getTextByPos(const Point& point) const
{
    for (const TextEventArea& area : m_textEventAreas) {
        if (area.rect.containsPoint(point))
            return area.text;
    }
    return {};
}

bool UIWidget::propagateOnKeyText(const std::string& keyText)
{
    const UIWidgetPtr self = asWidgetPtr();
    for (const UIWidgetPtr& child : focusedChain()) {
        if (child->propagateOnKeyText(keyText))
            return true;
    }
    return onKeyText(keyText);
}

bool UIWidget::propagateOnKeyDown(Fw::Key keyCode, int keyboardModifiers)
{
    const UIWidgetPtr self = asWidgetPtr();
    for (const UIWidgetPtr& child : focusedChain()) {
        if (child->propagateOnKeyDown(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyDown(keyCode, keyboardModifiers);
}

bool UIWidget::propagateOnKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    const UIWidgetPtr self = asWidgetPtr();
    for (const UIWidgetPtr& child : focusedChain()) {
        if (child->propagateOnKeyPress(keyCode, keyboardModifiers, autoRepeatTicks))
            return true;
    }
    if (autoRepeatTicks != 0 && autoRepeatTicks < m_autoRepeatDelay)
        return false;
    return onKeyPress(keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::propagateOnKeyUp(Fw::Key keyCode, int keyboardModifiers)
{
    const UIWidgetPtr self = asWidgetPtr();
    for (const UIWidgetPtr& child : focusedChain()) {
        if (child->propagateOnKeyUp(keyCode, keyboardModifiers))
            return true;
    }
    return onKeyUp(keyCode, keyboardModifiers);
}

UIWidgetList UIWidget::focusedChain() const
{
    UIWidgetList children;
    for (const UIWidgetPtr& child : m_children) {
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() && child->isFocused())
            children.push_back(child);
    }
    return children;
}

bool UIWidget::collectMouseTargets(const Point& mousePos, UIWidgetList& widgets, bool checkContainsPoint)
{
    if (isClipping() && !containsPaddingPoint(mousePos))
        return false;
    bool ret = false;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() &&
            child->collectMouseTargets(mousePos, widgets, true)) {
            ret = true;
            break;
        }
    }
    if (!checkContainsPoint || containsPoint(mousePos)) {
        widgets.push_back(asWidgetPtr());
        if ((!isPhantom() && !isOnHtml()) || isDraggable())
            ret = true;
    }
    return ret;
}

bool UIWidget::collectMouseMoveTargets(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgets)
{
    if (containsPaddingPoint(mousePos)) {
        for (const UIWidgetPtr& child : m_children) {
            if (child->isExplicitlyVisible() && child->isExplicitlyEnabled() && child->containsPoint(mousePos))
                child->collectMouseMoveTargets(mousePos, mouseMoved, widgets);
        }
    }
    widgets.push_back(asWidgetPtr());
    return true;
}

void UIWidget::focusParentChain(Fw::FocusReason reason)
{
    if (isDestroyed())
        return;
    const UIWidgetPtr self = asWidgetPtr();
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    if (isFocusable())
        parent->focusChild(self, reason);
    parent->focusParentChain(reason);
}
