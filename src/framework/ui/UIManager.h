#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/markup/ZRMLDocument.h"

class ScheduledEvent;
class UIWidget;
struct InputEvent;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
using UIWidgetList = std::vector<UIWidgetPtr>;

// The entry points of the widget tree (g_ui): the root, the widgets that
// receive keyboard and mouse input, the hovered, pressed and dragged widgets,
// the zrui style table and the widgets made from it. Logic thread only;
// render also runs on the task that prepares the interface's pool while the
// logic thread waits for it.
class UIManager
{
public:
    // Creates the root widget ("root", the containing block of absolutely
    // positioned widgets) and makes it both receivers.
    void init();
    // Destroys the root and lets go of every widget, style and variable.
    void terminate();

    // The root takes the size of the window over the interface scale.
    void resize(const Size& size);
    // Routes one input event of the window to the widgets.
    void inputEvent(const InputEvent& event);
    // Draws the tree into the interface's pool; any other pool draws nothing.
    void render(DrawPoolType type);

    // What a widget writes to shared objects before it is drawn: drawing runs
    // on a worker while the logic thread draws the map, so a widget whose
    // drawing would change a game object does that here instead, on the
    // logic thread, right before the interface's pool is prepared. A step
    // runs only for its widget while the widget is visible under the root;
    // the widget takes it out when it is destroyed or freed.
    using PreDrawStep = void (*)(UIWidget& widget);
    void addPreDrawStep(UIWidget* widget, PreDrawStep step);
    void removePreDrawStep(const UIWidget* widget);
    void runPreDrawSteps();
    // Whether a widget is drawn is asked again only after a widget was shown
    // or hidden, moved in or out of a tree, or destroyed, or the root
    // changed: the widgets call this from each of those changes.
    void onDrawnTreeChange() { ++m_drawnTreeGeneration; }

    const UIWidgetPtr& getRootWidget() const { return m_rootWidget; }
    const UIWidgetPtr& getMouseReceiver() const { return m_mouseReceiver; }
    const UIWidgetPtr& getKeyboardReceiver() const { return m_keyboardReceiver; }
    const UIWidgetPtr& getHoveredWidget() const { return m_hoveredWidget; }
    const UIWidgetPtr& getPressedWidget() const { return m_pressedWidget; }
    const UIWidgetPtr& getDraggingWidget() const { return m_draggingWidget; }
    const std::string& getHoveredText() const { return m_hoveredText; }

    void setMouseReceiver(const UIWidgetPtr& widget) { m_mouseReceiver = widget; }
    void setKeyboardReceiver(const UIWidgetPtr& widget) { m_keyboardReceiver = widget; }
    void resetMouseReceiver() { m_mouseReceiver = m_rootWidget; }
    void resetKeyboardReceiver() { m_keyboardReceiver = m_rootWidget; }
    bool isMouseGrabbed() const { return m_mouseReceiver != m_rootWidget; }
    bool isKeyboardGrabbed() const { return m_keyboardReceiver != m_rootWidget; }

    void setDebugBoxesDrawing(bool enabled) { m_drawDebugBoxes = enabled; }
    bool isDrawingDebugBoxes() const { return m_drawDebugBoxes; }

    // The hovered widget and text span for the window's pointer: now, or once
    // at the end of the poll however often asked.
    void updateHoveredWidget(bool now = false);
    void updateHoveredText(bool now = false);
    // The new pressed widget; with fireClicks, the previous one is clicked
    // when it is enabled and contains the position.
    void updatePressedWidget(const UIWidgetPtr& newPressedWidget, const Point& clickPos, bool fireClicks);
    // The pressed widgets on HTML, deepest first; the first is the pressed widget.
    void updatePressedHtmlWidgets(const UIWidgetList& widgets, const Point& clickPos, bool fireClicks);
    // Ends the current drag (offering the drop to the widgets under a position
    // other than (0, 0)) and starts one with the widget when it accepts.
    // Whether the drop or the new drag was accepted.
    bool updateDraggingWidget(const UIWidgetPtr& draggingWidget, const Point& clickPos);

    // A widget was shown or added, hidden or removed, or destroyed.
    void onWidgetAppear(const UIWidgetPtr& widget);
    void onWidgetDisappear(const UIWidgetPtr& widget);
    void onWidgetDestroy(const UIWidgetPtr& widget);

    // Styles and widget creation (UIManagerStyles.cpp). A registered style is
    // found by its name and by the name lower-cased; a name starting with "UI"
    // that is not registered is a style of its own, holding only its "__class".
    ZRMLNodePtr getStyle(const std::string& name);
    std::string getStyleName(const std::string& name);
    std::string getStyleClass(const std::string& name);
    void addStyle(const std::string& name, const ZRMLNodePtr& style);
    // Empties the styles and the variables.
    void clearStyles();
    // Imports the declarations of a zrui file, then, when asked, those of its
    // device and system variants. False when the file failed.
    bool importStyle(const std::string& file, bool checkDeviceStyles = false);
    // One declaration "Name < Base" or "#Name < Base"; throws when invalid.
    void importStyleFromZRML(const ZRMLNodePtr& styleNode);
    // The main widget of a zrui file (or of its variants) under the parent; null on failure.
    UIWidgetPtr loadUI(const std::string& file, const UIWidgetPtr& parent);
    UIWidgetPtr loadUIFromString(const std::string& text, const UIWidgetPtr& parent);
    UIWidgetPtr displayUI(const std::string& file);
    // Null (with the error logged) when the style or its class is unknown.
    UIWidgetPtr createWidget(const std::string& styleName, const UIWidgetPtr& parent);
    // Throws when the style or its class is unknown.
    UIWidgetPtr createWidgetFromZRML(const ZRMLNodePtr& widgetNode, const UIWidgetPtr& parent);
    void resolveVariables(const ZRMLNodePtr& node);
    // Keys that run script text ("!", "@", "&") in documents; off only for
    // callers that feed untrusted text.
    void setCodeKeysAllowed(bool allowed) { m_codeKeysAllowed = allowed; }

private:
    void updateHoveredWidgetNow();
    void updateHoveredTextNow();
    void dispatchMousePress(const InputEvent& event);
    void dispatchMouseRelease(const InputEvent& event);
    void dispatchMouseMove(const InputEvent& event);
    // The widgets under the point, deepest and topmost first, the start widget last.
    static UIWidgetList collectMouseTargets(const UIWidgetPtr& from, const Point& mousePos);
    void checkDestroyedWidgets();

    // Parses a zrui file, dropping its code keys when they may not run.
    ZRMLDocumentPtr parseDocument(const std::string& file);
    // Imports the declarations of a document (of a device or system variant)
    // and its variables; its main widget (at most one), or null.
    ZRMLNodePtr importDocument(const ZRMLDocumentPtr& document, bool variant);
    // The main widget of a device or system variant, null without one.
    ZRMLNodePtr loadVariant(const std::string& file, const std::string& shortName, const std::string& kind);

    UIWidgetPtr m_rootWidget;
    UIWidgetPtr m_mouseReceiver;
    UIWidgetPtr m_keyboardReceiver;
    UIWidgetPtr m_draggingWidget;
    UIWidgetPtr m_hoveredWidget;
    UIWidgetPtr m_pressedWidget;
    UIWidgetList m_hoveredHtmlWidgets;
    UIWidgetList m_pressedHtmlWidgets;
    bool m_hoverUpdateScheduled = false;
    bool m_drawDebugBoxes = false;
    bool m_hoverTextUpdateScheduled = false;
    bool m_codeKeysAllowed = true;
    absl::flat_hash_map<std::string, ZRMLNodePtr> m_styles;
    ZRMLVariableMap m_variables;
    std::string m_hoveredText;
    UIWidgetList m_destroyedWidgets;
    struct PreDrawEntry
    {
        UIWidget* widget;
        PreDrawStep step;
        // The tree generation the widget was last found drawn or not at.
        uint64_t checkedAt;
        bool drawn;
    };
    std::vector<PreDrawEntry> m_preDrawSteps;
    // Starts above every entry's checkedAt, so a new entry is checked once.
    uint64_t m_drawnTreeGeneration = 1;
    std::shared_ptr<ScheduledEvent> m_checkEvent;
};

extern UIManager g_ui;
