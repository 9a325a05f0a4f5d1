/*
 * Finds widgets in the tree by index, id, state, style or position, and gathers the widgets a key
 * or mouse event goes to. Searches for a single child by state or position run backwards, because
 * drawChildren paints forwards and the last child ends up uppermost. Keyboard events climb from
 * the innermost focused widget outwards and run handlers on the way, while the mouse walks only
 * fill a list for the caller.
 */
#include "framework/ui/UIWidget.h"

#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/UIManager.h"

#include <cmath>
#include <limits>

// The lookups, the finders and the mouse walks read the live child lists and
// call no script.

int32_t UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    // Without a child the question is about this widget's own place in its parent. Indices are
    // one-based, as getChildByIndex reads them; -1 means not a child here.
    if (!child)
        return m_childIndex;
    return hasChild(child) ? child->m_childIndex : -1;
}

UIWidgetPtr UIWidget::getChildByIndex(int32_t index) const
{
    const auto count = static_cast<int64_t>(m_children.size());
    // Positive indices count from 1 at the front, negative ones from the end. With 4 children, 1
    // gives position 0 and -1 gives 3, while 0 and 5 both give 4, which is out of range and
    // returns null.
    const int64_t position = index > 0 ? int64_t{index} - 1 : int64_t{index} + count;
    if (position < 0 || position >= count)
        return nullptr;
    return m_children[static_cast<size_t>(position)];
}

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    if (!hasChild(relativeChild))
        return nullptr;
    return getChildByIndex(relativeChild->m_childIndex + 1);
}

UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    // Index 1 has nothing before it; the guard also keeps lower values from reaching
    // getChildByIndex, where negative ones count from the end.
    if (!hasChild(relativeChild) || relativeChild->m_childIndex <= 1)
        return nullptr;
    return getChildByIndex(relativeChild->m_childIndex - 1);
}

UIWidgetPtr UIWidget::getNextWidget() const
{
    if (!m_parent)
        return nullptr;
    return m_parent->getChildAfter(asWidgetPtr());
}

UIWidgetPtr UIWidget::getPrevWidget() const
{
    if (!m_parent)
        return nullptr;
    return m_parent->getChildBefore(asWidgetPtr());
}

UIWidgetPtr UIWidget::getChildById(const std::string& childId) const
{
    const auto it = m_childrenById.find(childId);
    return it == m_childrenById.end() ? nullptr : it->second;
}

UIWidgetPtr UIWidget::getRootParent()
{
    return getRootAncestor()->asWidgetPtr();
}

UIWidgetPtr UIWidget::getHoveredChild() const
{
    const UIWidgetPtr hovered = g_ui.getHoveredWidget();
    return hovered ? getChildById(hovered->getId()) : nullptr;
}

std::string UIWidget::getStyleName() const
{
    return m_style ? m_style->tag() : std::string();
}

UIWidgetPtr UIWidget::getContainingParent() const
{
    // An absolute widget is contained by its nearest ancestor that is not static, so static
    // parents are passed over; null means there is none. Any other position type takes the direct
    // parent.
    if (m_css.positionType != PositionType::Absolute)
        return m_parent;
    for (UIWidgetPtr ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->m_css.positionType != PositionType::Static)
            return ancestor;
    }
    return nullptr;
}

std::shared_ptr<UIAnchorLayout> UIWidget::getAnchoredLayout() const
{
    if (!m_parent || !m_parent->m_layout || !m_parent->m_layout->isUIAnchorLayout())
        return nullptr;
    return std::static_pointer_cast<UIAnchorLayout>(m_parent->m_layout);
}

// An anchor layout in the parent is not enough: it must also hold anchors for this widget.
bool UIWidget::isAnchored() const
{
    const auto layout = getAnchoredLayout();
    return layout && layout->hasAnchors(asWidgetPtr());
}


UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
    // Direct children come first, so one of them wins over a grandchild with the same id. Below
    // that the search is depth-first: a deep match under the first child beats a shallower one
    // under the second.
    if (UIWidgetPtr widget = getChildById(id))
        return widget;
    for (const UIWidgetPtr& child : m_children) {
        if (UIWidgetPtr widget = child->recursiveGetChildById(id))
            return widget;
    }
    return nullptr;
}

// Looks among this widget's own children, then its parent's, and so on up to the root. Only direct
// children are tried at each level, so a sibling's child is not found.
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

// Goes only through children that have the state, and a deeper match wins over the child above it.
// A phantom child is not returned unless wanted, yet its own children are still searched.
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
    // Unlike in recursiveGetChildByPos, a point outside the padding rectangle finds nothing here
    // even when the widget does not clip.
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
    // Clipped children are drawn only inside the padding rectangle, so a point outside it can't
    // hit them. Without clipping a child may stick out and is still searched.
    if (isClipping() && !containsPaddingPoint(childPos))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        // Leaves are most of a tree: only widgets with children are searched.
        if (child->hasChildren()) {
            if (UIWidgetPtr subChild = child->recursiveGetChildByPos(childPos, wantsPhantom))
                return subChild;
        }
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
        // Strictly less, so of two children at the same distance the earlier one stays. Offsets of
        // 3 and 4 give a distance of 5.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = child;
        }
    }
    return nearest;
}

// Descendants come before the child that holds them: with A holding B and C, followed by D, the
// list is B, C, A, D.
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

// Here a match comes before its descendants, the reverse of recursiveGetChildren, and children of
// other styles are searched too.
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
        // A child without the state is dropped with its whole subtree.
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
        // Searched before the child itself is tested, because a subchild may lie outside it; this
        // also puts inner widgets before outer ones.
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
    for (const TextEventArea& area : textPart().eventAreas) {
        if (area.rect.containsPoint(point))
            return area.text;
    }
    return {};
}

bool UIWidget::propagateOnKeyText(const std::string& keyText)
{
    // Handlers may drop the last other reference to this widget, and onKeyText below still needs
    // it. The same hold opens each keyboard walk that follows.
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
    // Ticks of 0 always pass. With a delay of 500, a repeat at 300 returns false here, which
    // leaves the key to the parent and its own delay; one at 500 passes.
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

// Holds direct children only; the chain comes from each child calling its own propagate method.
// The list is a copy, so handlers may change m_children while the caller loops.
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
        // A child that returns false may still have added itself. Take a phantom label over a
        // button: the label is listed and the loop goes on, the button is listed and stops it, and
        // the order is label, button, parent.
        if (child->isExplicitlyEnabled() && child->isExplicitlyVisible() &&
            child->collectMouseTargets(mousePos, widgets, true)) {
            ret = true;
            break;
        }
    }
    if (!checkContainsPoint || containsPoint(mousePos)) {
        widgets.push_back(asWidgetPtr());
        // True claims the mouse and ends the search among the siblings below; phantom and HTML
        // widgets let it through unless draggable.
        if ((!isPhantom() && !isOnHtml()) || isDraggable())
            ret = true;
    }
    return ret;
}

bool UIWidget::collectMouseMoveTargets(const Point& mousePos, const Point& mouseMoved, UIWidgetList& widgets)
{
    if (containsPaddingPoint(mousePos)) {
        for (const UIWidgetPtr& child : m_children) {
            // Siblings don't hide each other here: the loop doesn't stop at the first hit, and
            // each child under the mouse is listed before its parent.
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
    // Kept in a local because focusChild can run handlers that change m_parent; the climb still
    // goes on from the parent it started with.
    const UIWidgetPtr parent = m_parent;
    if (!parent)
        return;
    // A widget that can't take focus is skipped, but the climb goes on above it.
    if (isFocusable())
        parent->focusChild(self, reason);
    parent->focusParentChain(reason);
}
