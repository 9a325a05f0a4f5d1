/*
 * Owns the root widget and routes input through the tree. Each mouse event gathers the widgets
 * under the pointer and offers it to them in turn until one accepts, while the hovered, pressed
 * and dragged widgets are tracked between events. Handlers may change the tree or this state, so
 * members are updated before handlers are called and widgets are held by shared pointers
 * meanwhile. Tree changes only schedule a hover update, and a destroyed widget is taken out of the
 * tracked state. init must come before any input, and terminate drops the references again.
 */
#include "framework/ui/UIManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/core/Stats.h"
#include "framework/core/WidgetCensus.h"
#include "framework/html/HtmlNode.h"
#include "framework/lua/LuaInterface.h"
#include "framework/modules/ModuleManager.h"
#include "framework/platform/InputEvent.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"

UIManager g_ui;

namespace {

// Destroyed widgets are checked for script references this long after the
// first of a batch was destroyed.
constexpr int DestroyedWidgetsCheckDelay = 1000;
// A press turns into a drag once the pointer is this far from where it pressed.
constexpr float DragStartDistance = 4.0f;

bool contains(const UIWidgetList& list, const UIWidgetPtr& widget)
{
    return std::find(list.begin(), list.end(), widget) != list.end();
}

}

void UIManager::init()
{
    // A node whose child list grew gives its widget its HTML id again.
    HtmlNode::setWidgetHooks({[](const HtmlNode::WidgetPtr& widget) { widget->assignHtmlId(); }});
    m_rootWidget = std::make_shared<UIWidget>();
    onDrawnTreeChange();
    m_rootWidget->setPositionType(PositionType::Relative);
    m_rootWidget->setId("root");
    m_mouseReceiver = m_rootWidget;
    m_keyboardReceiver = m_rootWidget;
    // The closure holds the root by shared pointer and so keeps it alive until terminate replaces
    // the writer.
    setWidgetCensusWriter([root = m_rootWidget](const std::set<UIWidget*>& liveWidgets, const Stats::Counters& counters,
                                                int limit, bool pretty) {
        return formatWidgetCensus(liveWidgets, root, counters, limit, pretty);
    });
}

void UIManager::terminate()
{
    setWidgetCensusWriter({});
    if (m_rootWidget)
        m_rootWidget->destroy();
    m_mouseReceiver = nullptr;
    m_keyboardReceiver = nullptr;
    // From here on resize, render, inputEvent and a hover update still waiting in the dispatcher
    // return at once, since each tests the root first.
    m_rootWidget = nullptr;
    onDrawnTreeChange();
    m_draggingWidget = nullptr;
    m_hoveredWidget = nullptr;
    m_pressedWidget = nullptr;
    clearStyles();
    m_destroyedWidgets.clear();
    // A check left pending would run on a torn-down script state.
    if (m_checkEvent)
        m_checkEvent->cancel();
    m_checkEvent = nullptr;
    m_hoveredHtmlWidgets.clear();
    m_pressedHtmlWidgets.clear();
    m_hoveredText.clear();
    HtmlNode::setWidgetHooks({});
    clearHtmlLayoutQueue();
}

void UIManager::resize(const Size& size)
{
    if (m_rootWidget)
        m_rootWidget->setSize(size);
}

void UIManager::render(DrawPoolType type)
{
    if (type != FOREGROUND_UI || !m_rootWidget)
        return;
    m_rootWidget->draw(m_rootWidget->getRect(), type);
}

void UIManager::addPreDrawStep(UIWidget* widget, PreDrawStep step)
{
    // The entry does not own the widget: removePreDrawStep must be called before the widget dies,
    // because runPreDrawSteps dereferences it.
    if (widget && step)
        m_preDrawSteps.push_back({widget, step, 0, false});
}

void UIManager::removePreDrawStep(const UIWidget* widget)
{
    std::erase_if(m_preDrawSteps, [widget](const PreDrawEntry& entry) { return entry.widget == widget; });
}

void UIManager::runPreDrawSteps()
{
    const UIWidget* root = m_rootWidget.get();
    // A step may add steps; those wait for the next frame.
    const size_t count = m_preDrawSteps.size();
    // The second bound is for steps that remove entries and leave the list shorter than the count
    // taken before the loop.
    for (size_t i = 0; i < count && i < m_preDrawSteps.size(); ++i) {
        PreDrawEntry& entry = m_preDrawSteps[i];
        // Most frames change no tree: the widget itself is then not read.
        if (entry.checkedAt != m_drawnTreeGeneration) {
            const UIWidget& widget = *entry.widget;
            // Hidden ancestors already hide the widget; what is left is a
            // widget outside the tree, which nothing draws.
            entry.drawn = widget.isVisible() && !widget.isDestroyed() && widget.getRootAncestor() == root;
            // The answer is kept with the generation it was worked out for: an entry checked at
            // generation 7 runs on the stored flag for as long as the counter stays at 7.
            entry.checkedAt = m_drawnTreeGeneration;
        }
        // Nothing of the entry is read after the step, which may add entries
        // and so move the list.
        if (entry.drawn)
            entry.step(*entry.widget);
    }
}

// Input

UIWidgetList UIManager::collectMouseTargets(const UIWidgetPtr& from, const Point& mousePos)
{
    UIWidgetList widgets;
    // A null start gives an empty list, so callers can loop over the result without a test of
    // their own.
    if (from)
        from->collectMouseTargets(mousePos, widgets, false);
    return widgets;
}

void UIManager::inputEvent(const InputEvent& event)
{
    // The receivers are dereferenced below without a test; init sets them together with the root
    // and terminate clears them with it.
    if (!m_rootWidget)
        return;
    // A handler that fails loses its event, not the loop that delivers the
    // next ones.
    try {
        switch (event.type) {
        case Fw::KeyTextInputEvent:
            m_keyboardReceiver->propagateOnKeyText(event.keyText);
            break;
        case Fw::KeyDownInputEvent:
            m_keyboardReceiver->propagateOnKeyDown(event.keyCode, event.keyboardModifiers);
            break;
        case Fw::KeyPressInputEvent:
            m_keyboardReceiver->propagateOnKeyPress(event.keyCode, event.keyboardModifiers, event.autoRepeatTicks);
            break;
        case Fw::KeyUpInputEvent:
            m_keyboardReceiver->propagateOnKeyUp(event.keyCode, event.keyboardModifiers);
            break;
        case Fw::MousePressInputEvent:
            dispatchMousePress(event);
            break;
        case Fw::MouseReleaseInputEvent:
            dispatchMouseRelease(event);
            break;
        case Fw::MouseMoveInputEvent:
            dispatchMouseMove(event);
            break;
        case Fw::MouseWheelInputEvent:
            // The wheel reaches what lies under the pointer even under a grab.
            for (const UIWidgetPtr& widget : collectMouseTargets(m_rootWidget, event.mousePos)) {
                if (widget->onMouseWheel(event.mousePos, event.wheelDirection))
                    break;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        g_logger.error("Input event failed: {}", e.what());
    }
}

void UIManager::dispatchMousePress(const InputEvent& event)
{
    const UIWidgetPtr receiver = m_mouseReceiver;
    // Gathered before any handler runs. The list owns its widgets, so one that a handler destroys
    // is still valid when its turn comes.
    const UIWidgetList widgets = collectMouseTargets(receiver, event.mousePos);

    if (event.mouseButton == Fw::MouseLeftButton && receiver->isVisible()) {
        UIWidgetPtr pressed = receiver->recursiveGetChildByPos(event.mousePos, false);
        // Read before a disabled widget is dropped: a press on a disabled HTML widget must still
        // take the HTML branch, where the empty list ends the previous press of the whole chain.
        const bool onHtml = pressed && pressed->isOnHtml();
        if (pressed && !pressed->isEnabled())
            pressed = nullptr;
        if (onHtml)
            updatePressedHtmlWidgets(pressed ? widgets : UIWidgetList{}, event.mousePos, true);
        else
            updatePressedWidget(pressed, event.mousePos, true);
    }

    for (const UIWidgetPtr& widget : widgets) {
        // Focus is requested before the handler is asked, so a widget that declines the press has
        // already had its chain focused when the next one is tried.
        widget->focusParentChain(Fw::MouseFocusReason);
        if (widget->onMousePress(event.mousePos, event.mouseButton))
            break;
    }
}

void UIManager::dispatchMouseRelease(const InputEvent& event)
{
    const bool leftButton = event.mouseButton == Fw::MouseLeftButton;
    bool accepted = false;
    // The drag ends before the release is delivered. If the dragged widget's onDragLeave accepts,
    // no widget gets the release and the press below ends without a click.
    if (m_draggingWidget && leftButton)
        accepted = updateDraggingWidget(nullptr, event.mousePos);

    if (!accepted) {
        UIWidgetList widgets = collectMouseTargets(m_mouseReceiver, event.mousePos);
        // The pressed widget hears of the release first, even when the pointer has left it.
        // Erasing it before the insert keeps it from being asked twice.
        if (m_pressedWidget) {
            std::erase(widgets, m_pressedWidget);
            widgets.insert(widgets.begin(), m_pressedWidget);
        }
        for (const UIWidgetPtr& widget : widgets) {
            if (widget->onMouseRelease(event.mousePos, event.mouseButton))
                break;
        }
    }

    // Tested again after the handlers, since one of them may have destroyed the pressed widget and
    // so cleared the member. Releasing another button leaves the press as it is.
    if (m_pressedWidget && leftButton) {
        if (m_pressedWidget->isOnHtml())
            updatePressedHtmlWidgets({}, event.mousePos, !accepted);
        else
            updatePressedWidget(nullptr, event.mousePos, !accepted);
    }
}

void UIManager::dispatchMouseMove(const InputEvent& event)
{
    if (m_pressedWidget && m_pressedWidget->isDraggable() && m_draggingWidget != m_pressedWidget) {
        const Point delta = event.mousePos - m_pressedWidget->getLastClickPosition();
        const float distance = std::sqrt(static_cast<float>(delta.x * delta.x + delta.y * delta.y));
        // From a press at (100, 100), a pointer at (103, 102) is about 3.6 away and starts
        // nothing, while (104, 100) does. The drag begins at the position before this move,
        // because onDragMove below then reports the move itself. If onDragEnter refuses, the next
        // move beyond the distance asks again.
        if (distance >= DragStartDistance)
            updateDraggingWidget(m_pressedWidget, event.mousePos - event.mouseMoved);
    }

    updateHoveredWidget(true);
    updateHoveredText(true);

    // The dragged widget comes first, then the pressed one, and only if both decline do the
    // widgets gathered for the move get it.
    if (m_draggingWidget && m_draggingWidget->onDragMove(event.mousePos, event.mouseMoved))
        return;
    if (m_pressedWidget && m_pressedWidget->onMouseMove(event.mousePos, event.mouseMoved))
        return;

    UIWidgetList widgets;
    m_mouseReceiver->collectMouseMoveTargets(event.mousePos, event.mouseMoved, widgets);
    for (const UIWidgetPtr& widget : widgets) {
        if (widget->onMouseMove(event.mousePos, event.mouseMoved))
            break;
    }
}

// Hover, press and drag

void UIManager::updateHoveredWidget(bool now)
{
    // However many tree changes ask for a deferred update, one event is queued until it has run.
    // An immediate update does not wait for it; the queued event then simply looks at the pointer
    // again.
    if (m_hoverUpdateScheduled && !now)
        return;
    if (now) {
        updateHoveredWidgetNow();
        return;
    }
    m_hoverUpdateScheduled = true;
    g_dispatcher.deferEventEx("UpdateHoveredWidget", [this] { updateHoveredWidgetNow(); });
}

void UIManager::updateHoveredWidgetNow()
{
    if (!m_rootWidget)
        return;
    m_hoverUpdateScheduled = false;
    const Point mousePos = g_window.getMousePosition();
    UIWidgetPtr hovered = m_rootWidget->recursiveGetChildByPos(mousePos, false);

    // HTML widgets keep a hovered chain: every widget under the pointer. It is
    // emptied when the pointer leaves HTML, or nothing would ever unhover them.
    UIWidgetList htmlWidgets;
    if (hovered && hovered->isOnHtml())
        htmlWidgets = collectMouseTargets(m_mouseReceiver, mousePos);
    if (!htmlWidgets.empty() || !m_hoveredHtmlWidgets.empty()) {
        // The member is replaced before the callbacks, and the loops run over local lists, so a
        // callback that changes the chain cannot invalidate them. Only the difference is reported:
        // widgets in both lists hear nothing.
        const UIWidgetList previous = std::exchange(m_hoveredHtmlWidgets, htmlWidgets);
        for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
            if (!contains(htmlWidgets, *it)) {
                (*it)->updateState(Fw::HoverState, false);
                (*it)->onHoverChange(false);
            }
        }
        for (const UIWidgetPtr& widget : htmlWidgets) {
            if (widget->isEnabled() && !contains(previous, widget)) {
                widget->updateState(Fw::HoverState, true);
                widget->onHoverChange(true);
            }
        }
    }

    // Done after the HTML chain, which needs the widget even when it is disabled; for the single
    // hovered widget, a disabled one counts as none.
    if (hovered && !hovered->isEnabled())
        hovered = nullptr;
    if (hovered == m_hoveredWidget)
        return;

    const UIWidgetPtr oldHovered = std::exchange(m_hoveredWidget, hovered);
    if (oldHovered) {
        oldHovered->updateState(Fw::HoverState, false);
        oldHovered->onHoverChange(false);
        // The old widget must be told here that its text is left, because updateHoveredTextNow
        // only speaks to the widget hovered now.
        if (oldHovered->hasEventListener(EVENT_TEXT_HOVER) && !m_hoveredText.empty()) {
            oldHovered->onTextHoverChange(m_hoveredText, false);
            m_hoveredText.clear();
        }
    }
    if (hovered) {
        hovered->updateState(Fw::HoverState, true);
        hovered->onHoverChange(true);
    }
}

void UIManager::updateHoveredText(bool now)
{
    if (!m_hoveredWidget || (m_hoverTextUpdateScheduled && !now))
        return;
    if (now) {
        updateHoveredTextNow();
        return;
    }
    m_hoverTextUpdateScheduled = true;
    g_dispatcher.deferEventEx("UpdateHoveredText", [this] { updateHoveredTextNow(); });
}

void UIManager::updateHoveredTextNow()
{
    if (!m_rootWidget || !m_hoveredWidget)
        return;
    m_hoverTextUpdateScheduled = false;
    const UIWidgetPtr hovered = m_hoveredWidget;
    if (!hovered->hasEventListener(EVENT_TEXT_HOVER))
        return;
    std::string text = hovered->getTextByPos(g_window.getMousePosition());
    // Spans are told apart by their text alone, so moving between two with equal text reports
    // nothing. Going from "a" to "b" reports "a" left and then "b" entered.
    if (text == m_hoveredText)
        return;
    const std::string oldText = std::exchange(m_hoveredText, std::move(text));
    if (!oldText.empty())
        hovered->onTextHoverChange(oldText, false);
    if (!m_hoveredText.empty())
        hovered->onTextHoverChange(m_hoveredText, true);
}

void UIManager::updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickPos, bool fireClicks)
{
    const UIWidgetPtr oldPressedWidget = m_pressedWidget;
    const UIWidgetPtr pressedWidget = newPressedWidget;
    // Set before the click and the state updates, so whatever they run already sees the new press.
    // The old widget is clicked only if it is enabled and the position still lies on it.
    m_pressedWidget = pressedWidget;
    if (fireClicks && oldPressedWidget && oldPressedWidget->isEnabled() && oldPressedWidget->containsPoint(clickPos))
        oldPressedWidget->onClick(clickPos);
    if (pressedWidget)
        pressedWidget->updateState(Fw::PressedState);
    if (oldPressedWidget)
        oldPressedWidget->updateState(Fw::PressedState);
}

void UIManager::updatePressedHtmlWidgets(const UIWidgetList& widgets, const Point& clickPos, bool fireClicks)
{
    const UIWidgetList previous = std::exchange(m_pressedHtmlWidgets, widgets);
    // The deepest widget stands for the whole chain, so the drag, move and release code can work
    // with one pressed widget for HTML too.
    m_pressedWidget = widgets.empty() ? nullptr : widgets.front();
    for (const UIWidgetPtr& widget : widgets) {
        if (widget->isEnabled())
            widget->updateState(Fw::PressedState, true);
    }
    // Outermost first: the list is deepest first.
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
        const UIWidgetPtr& widget = *it;
        if (fireClicks && widget->isEnabled() && widget->containsPoint(clickPos))
            widget->onClick(clickPos);
        widget->updateState(Fw::PressedState, false);
    }
}

bool UIManager::updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickPos)
{
    const UIWidgetPtr oldDraggingWidget = m_draggingWidget;
    // A copy is needed because the argument can be a member: dispatchMouseMove passes
    // m_pressedWidget, which a drag handler may cause to be reset during this call.
    const UIWidgetPtr newDraggingWidget = draggingWidget;
    // Cleared before any handler runs: if onDrop destroys the dragged widget, onWidgetDestroy no
    // longer finds it here and does not end the drag a second time.
    m_draggingWidget = nullptr;
    bool accepted = false;

    if (oldDraggingWidget) {
        UIWidgetPtr droppedWidget;
        // (0, 0) ends a drag without a drop, as when the dragged widget is destroyed.
        if (clickPos != Point(0, 0) && m_rootWidget) {
            for (const UIWidgetPtr& widget : m_rootWidget->recursiveGetChildrenByPos(clickPos)) {
                if (widget->onDrop(oldDraggingWidget, clickPos)) {
                    droppedWidget = widget;
                    break;
                }
            }
        }
        // Called with null when no widget took the drop. When a drag ends, this answer is the
        // result dispatchMouseRelease uses to decide on release and click.
        accepted = oldDraggingWidget->onDragLeave(droppedWidget, clickPos);
        oldDraggingWidget->updateState(Fw::DraggingState);
    }

    // A refused drag leaves m_draggingWidget null, and the result stays false when there was no
    // earlier drag.
    if (newDraggingWidget && newDraggingWidget->onDragEnter(clickPos)) {
        m_draggingWidget = newDraggingWidget;
        newDraggingWidget->updateState(Fw::DraggingState);
        accepted = true;
    }
    return accepted;
}

// Tree changes

void UIManager::onWidgetAppear(const UIWidgetPtr& widget)
{
    // A change away from the pointer cannot alter what is hovered. The updates are deferred, so a
    // burst of changes is settled by one look at the tree.
    if (widget->containsPoint(g_window.getMousePosition())) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
}

void UIManager::onWidgetDisappear(const UIWidgetPtr& widget)
{
    onWidgetAppear(widget);
}

void UIManager::onWidgetDestroy(const UIWidgetPtr& widget)
{
    const UIWidgetPtr parent = widget->getParent();
    const std::string detail = parent ? widget->getId() + " (" + parent->getId() + ")" : widget->getId();
    StatsScope scope(STATS_POLL, "UIManager::onWidgetDestroy", detail);

    if (widget == m_keyboardReceiver)
        resetKeyboardReceiver();
    if (widget == m_mouseReceiver)
        resetMouseReceiver();
    if (widget == m_hoveredWidget) {
        updateHoveredWidget(false);
        updateHoveredText(false);
    }
    // A destroyed widget is never clicked, wherever it lies.
    if (widget == m_pressedWidget)
        updatePressedWidget(nullptr, {}, false);
    if (widget == m_draggingWidget)
        updateDraggingWidget(nullptr, {});
    // The HTML lists are trimmed without state changes or callbacks to the destroyed widget.
    if (widget->isOnHtml()) {
        std::erase(m_pressedHtmlWidgets, widget);
        std::erase(m_hoveredHtmlWidgets, widget);
    }

    // The reference check runs only while modules reload automatically, and it leaves out the
    // root.
    if (!g_modules.isAutoReloadEnabled() || widget == m_rootWidget || !m_rootWidget)
        return;
    m_destroyedWidgets.push_back(widget);
    // The first widget of a batch schedules the check and later ones join it, so a steady stream
    // of destroyed widgets cannot keep pushing it back.
    if (m_checkEvent && !m_checkEvent->isExecuted())
        return;
    m_checkEvent = g_dispatcher.scheduleEventEx(
        "CheckDestroyedWidgets", [this] { checkDestroyedWidgets(); }, DestroyedWidgetsCheckDelay);
}

void UIManager::checkDestroyedWidgets()
{
    g_lua.fullGarbageCollect();
    // The batch is shared rather than captured by value: copying the callback would otherwise copy
    // the list and raise the very use counts it is to measure.
    auto destroyed = std::make_shared<UIWidgetList>(std::move(m_destroyedWidgets));
    m_destroyedWidgets.clear();
    // The counts are taken in a later event, after a second collection, so references released in
    // between are not reported.
    g_dispatcher.scheduleEventEx(
        "CheckDestroyedWidgets",
        [destroyed] {
            g_lua.fullGarbageCollect();
            for (const UIWidgetPtr& widget : *destroyed) {
                // The list's own reference is subtracted: a use count of 3 means that 2 other
                // owners remain.
                const long references = widget.use_count() - 1;
                if (references > 0)
                    g_logger.warning("Widget '{}' destroyed but still have {} reference(s) left", widget->getId(), references);
            }
        },
        1);
}
