#include "framework/bindings/FrameworkBindings.h"

#include "framework/lua/LuaInterface.h"
#include "framework/ui/Mouse.h"

namespace bindings {

namespace {

// Scripts add cursors from image files; the overload taking decoded frames is
// for native callers.
using AddCursorFromFile = void (Mouse::*)(const std::string&, const std::string&, const Point&);

bool isPressed(int button)
{
    // Numbers outside a byte would wrap onto a real button (256 onto "any").
    return button >= 0 && button <= 255 && g_mouse.isPressed(static_cast<Fw::MouseButton>(button));
}

}

void registerMouse()
{
    g_lua.registerSingletonTable("g_mouse");
    g_lua.bindSingletonFunction("g_mouse", "loadCursors", &Mouse::loadCursors, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "addCursor", static_cast<AddCursorFromFile>(&Mouse::addCursor), &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "pushCursor", &Mouse::pushCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "popCursor", &Mouse::popCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "isCursorChanged", &Mouse::isCursorChanged, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "setUseNativeCursor", &Mouse::setUseNativeCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "isUsingNativeCursor", &Mouse::isUsingNativeCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "isPressed", &isPressed);
    g_lua.bindSingletonFunction("g_mouse", "getCursorId", &Mouse::getCursorId, &g_mouse);
}

}
