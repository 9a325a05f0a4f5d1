/*
 * Publishes part of the g_ui object to Lua under that same name: the style table, the loading and
 * creation of widgets, and a few queries and switches for input and debug state. Scripts and C++
 * thereby share one set of styles and one widget tree. Input routing, drawing and changes of the
 * input receivers are not bound here.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLValueCasts.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

namespace bindings {

void registerUIManager()
{
    LuaSingletonTable table("g_ui", g_ui);
    table.bind("clearStyles", &UIManager::clearStyles);
    table.bind("importStyle", &UIManager::importStyle);
    table.bind("getStyle", &UIManager::getStyle);
    table.bind("getStyleName", &UIManager::getStyleName);
    table.bind("getStyleClass", &UIManager::getStyleClass);
    table.bind("loadUI", &UIManager::loadUI);
    table.bind("loadUIFromString", &UIManager::loadUIFromString);
    table.bind("displayUI", &UIManager::displayUI);
    table.bind("createWidget", &UIManager::createWidget);
    table.bind("createWidgetFromZRML", &UIManager::createWidgetFromZRML);
    table.bind("getRootWidget", &UIManager::getRootWidget);
    table.bind("getDraggingWidget", &UIManager::getDraggingWidget);
    table.bind("getPressedWidget", &UIManager::getPressedWidget);
    table.bind("setDebugBoxesDrawing", &UIManager::setDebugBoxesDrawing);
    table.bind("isDrawingDebugBoxes", &UIManager::isDrawingDebugBoxes);
    table.bind("isMouseGrabbed", &UIManager::isMouseGrabbed);
    table.bind("isKeyboardGrabbed", &UIManager::isKeyboardGrabbed);
}

}
