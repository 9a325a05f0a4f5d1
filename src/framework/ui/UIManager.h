#pragma once

#include <memory>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "framework/core/Point.h"
#include "framework/markup/ZRMLNode.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

// The entry points of the widget tree (g_ui): the root, the widgets that
// receive keyboard and mouse input, and the hovered, pressed and dragged
// widgets. Logic thread only.
class UIManager
{
public:
    // Creates the root widget ("root", the containing block of absolutely
    // positioned widgets) and makes it both receivers.
    void init();
    // Destroys the root and lets go of every widget.
    void terminate();

    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }

    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    void resetMouseReceiver() { m_mouseReceiver = m_rootWidget; }
    void resetKeyboardReceiver() { m_keyboardReceiver = m_rootWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }

    // The style table. A registered style is found by its name and by the
    // name lower-cased; a name starting with "UI" that is not registered is a
    // style of its own, holding only its "__class".
    void addStyle(const std::string& name, const ZRMLNodePtr& style);
    ZRMLNodePtr getStyle(const std::string& name);
    void clearStyles() { m_styles.clear(); }

    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }

    // The new pressed widget; with fireClicks, the previous one is clicked
    // when it is enabled and contains the position.
    void updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickPos, bool fireClicks);
    // Ends the current drag (offering the drop to the widgets under a position
    // other than (0, 0)) and starts one with the widget when it accepts.
    // Whether the drop or the new drag was accepted.
    bool updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickPos);

    // Recomputing the hovered widget comes with the input dispatch.
    void updateHoveredWidget(bool /*now*/) {}
    // A widget was shown or added, hidden or removed, or destroyed.
    void onWidgetAppear(const UIWidgetPtr& /*widget*/) {}
    void onWidgetDisappear(const UIWidgetPtr& /*widget*/) {}
    void onWidgetDestroy(const UIWidgetPtr& /*widget*/) {}

private:
    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    bool m_drawDebugBoxes = false;
    absl::flat_hash_map<std::string, ZRMLNodePtr> m_styles;
};

extern UIManager g_ui;
