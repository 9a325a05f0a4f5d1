/*
 * Hands a widget's events to script handlers by name and does the native work that goes with them,
 * such as binding children or telling double clicks from single ones. The bool handlers return the
 * script's answer, which the keyboard walks use to decide whether to go on to the parent. Geometry
 * changes take a longer path: notifyGeometryLater queues an event, and notifyGeometryChange then
 * compares rectangles and ends in onGeometryChange.
 */
#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIManager.h"

namespace {

// Two left presses at most this far apart form a double click.
constexpr int64_t DoubleClickMaxMillis = 200;

}

void UIWidget::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    // Text is wrapped again when the size changed, and also when the size is the same but the last
    // wrap used another width.
    if (isTextWrap() && (oldRect.getSize() != newRect.getSize() || newRect.getWidth() != textPart().wrapWidth))
        updateText();

    // Binding may run handlers that change the children. A leaf skips the
    // copy, which allocates even for an empty list.
    const UIWidgetPtr self = asWidgetPtr();
    if (!m_children.empty()) {
        const UIWidgetList children = m_children;
        for (const UIWidgetPtr& child : children) {
            // Anchored children take their place from the parent's layout; hidden ones are bound
            // in onVisibilityChange when shown.
            if (!child->isAnchored() && !child->isHidden())
                child->bindRectToParent();
        }
    }

    // Scripts get the new rectangle first.
    callLuaField("onGeometryChange", newRect, oldRect);
    repaint();
}

void UIWidget::onLayoutUpdate()
{
    callLuaField("onLayoutUpdate");
}

void UIWidget::onFocusChange(bool focused, Fw::FocusReason reason)
{
    callLuaField("onFocusChange", focused, reason);
}

void UIWidget::onChildFocusChange(const UIWidgetPtr& focusedChild, const UIWidgetPtr& unfocusedChild,
                                  Fw::FocusReason reason)
{
    callLuaField("onChildFocusChange", focusedChild, unfocusedChild, reason);
}

void UIWidget::onHoverChange(bool hovered)
{
    callLuaField("onHoverChange", hovered);
}

void UIWidget::onVisibilityChange(bool visible)
{
    if (!isAnchored())
        bindRectToParent();
    callLuaField("onVisibilityChange", visible);
}

bool UIWidget::onDragEnter(const Point& mousePos)
{
    return callLuaField<bool>("onDragEnter", mousePos);
}

bool UIWidget::onDragLeave(UIWidgetPtr droppedWidget, const Point& mousePos)
{
    return callLuaField<bool>("onDragLeave", droppedWidget, mousePos);
}

bool UIWidget::onDragMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaField<bool>("onDragMove", mousePos, mouseMoved);
}

bool UIWidget::onDrop(UIWidgetPtr draggedWidget, const Point& mousePos)
{
    return callLuaField<bool>("onDrop", draggedWidget, mousePos);
}

bool UIWidget::onKeyText(const std::string& keyText)
{
    return callLuaField<bool>("onKeyText", keyText);
}

bool UIWidget::onKeyDown(Fw::Key keyCode, int keyboardModifiers)
{
    return callLuaField<bool>("onKeyDown", keyCode, keyboardModifiers);
}

bool UIWidget::onKeyPress(Fw::Key keyCode, int keyboardModifiers, int autoRepeatTicks)
{
    return callLuaField<bool>("onKeyPress", keyCode, keyboardModifiers, autoRepeatTicks);
}

bool UIWidget::onKeyUp(Fw::Key keyCode, int keyboardModifiers)
{
    return callLuaField<bool>("onKeyUp", keyCode, keyboardModifiers);
}

bool UIWidget::onMousePress(const Point& mousePos, Fw::MouseButton button)
{
    if (button == Fw::MouseLeftButton) {
        // Presses at 0 and 150 ms form a pair; with the second at 300 ms the timer restarts and
        // that press is the first of a new pair. A handled double click returns here, so the
        // script gets no onMousePress for it.
        if (m_clickTimer.running() && m_clickTimer.elapsedTicks() <= DoubleClickMaxMillis) {
            if (onDoubleClick(mousePos))
                return true;
            // Unhandled: a third quick press starts a new pair.
            m_clickTimer.stop();
        } else {
            m_clickTimer.restart();
        }
        m_lastClickPosition = mousePos;
    }
    return callLuaField<bool>("onMousePress", mousePos, button);
}

bool UIWidget::onMouseRelease(const Point& mousePos, Fw::MouseButton button)
{
    return callLuaField<bool>("onMouseRelease", mousePos, button);
}

bool UIWidget::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    return callLuaField<bool>("onMouseMove", mousePos, mouseMoved);
}

bool UIWidget::onMouseWheel(const Point& mousePos, Fw::MouseWheelDirection direction)
{
    return callLuaField<bool>("onMouseWheel", mousePos, direction);
}

bool UIWidget::onClick(const Point& mousePos)
{
    playSound(1);
    // onTextClick comes before onClick and its result is ignored: only onClick decides the return
    // value.
    if (hasEventListener(EVENT_TEXT_CLICK)) {
        const std::string text = getTextByPos(mousePos);
        if (!text.empty())
            callLuaField("onTextClick", text, mousePos);
    }
    return callLuaField<bool>("onClick", mousePos);
}

bool UIWidget::onDoubleClick(const Point& mousePos)
{
    return callLuaField<bool>("onDoubleClick", mousePos);
}

void UIWidget::onTextHoverChange(const std::string& text, bool hovered)
{
    callLuaField("onTextHoverChange", text, hovered);
}

void UIWidget::onTextChange(const std::string& text, const std::string& oldText)
{
    callLuaField("onTextChange", text, oldText);
}

void UIWidget::onFontChange(const std::string& font)
{
    callLuaField("onFontChange", font);
}

void UIWidget::setEventListener(uint8_t event)
{
    if (hasEventListener(event))
        return;
    m_eventListeners |= event;
    // The areas that getTextByPos searches are built here for a text listener; while the list is
    // empty, it finds nothing.
    if ((event == EVENT_TEXT_CLICK || event == EVENT_TEXT_HOVER) && textPart().eventAreas.empty())
        updateTextEventAreas();
}

void UIWidget::removeEventListener(uint8_t event)
{
    if (!hasEventListener(event))
        return;
    m_eventListeners &= ~event;
    if ((event == EVENT_TEXT_CLICK || event == EVENT_TEXT_HOVER) && hasTextPart()) {
        textPart().eventAreas.clear();
        // clear alone keeps the vector's memory; this asks for it back.
        textPart().eventAreas.shrink_to_fit();
        textPart().underlineRects = {};
    }
}

void UIWidget::notifyGeometryLater(const Rect& oldRect)
{
    // The event holds the widget alive and carries only the old rectangle. The new one is read
    // when it runs, so a widget moved and moved back by then reports no change.
    setPropertyFlag(PropGeometryUpdatePending, true);
    const UIWidgetPtr self = asWidgetPtr();
    g_dispatcher.deferEvent([self, oldRect] { self->notifyGeometryChange(oldRect); });
}

void UIWidget::notifyGeometryChange(const Rect& oldRect)
{
    // Cleared before any handler runs, so a change made by one finds no update pending.
    setPropertyFlag(PropGeometryUpdatePending, false);
    // A copy: the handlers below may move the widget, yet all of them get the same rectangle.
    const Rect newRect = m_rect;
    if (newRect == oldRect) {
        if (isTextWrap() && newRect.getWidth() != textPart().wrapWidth)
            updateText();
        return;
    }
    // The widget may have moved under a resting mouse, so the hover is worked out again without a
    // mouse move.
    if (newRect.containsPoint(g_window.getMousePosition()))
        g_ui.updateHoveredWidget(false);
    if (newRect.getWidth() != oldRect.getWidth())
        callLuaField("onWidthChange", newRect.getWidth(), oldRect.getWidth());
    if (newRect.getHeight() != oldRect.getHeight())
        callLuaField("onHeightChange", newRect.getHeight(), oldRect.getHeight());
    // Called for a plain move too, and with the old rectangle first, the reverse of the
    // onGeometryChange script call.
    callLuaField("onResize", oldRect, newRect);
    onGeometryChange(oldRect, newRect);
}
