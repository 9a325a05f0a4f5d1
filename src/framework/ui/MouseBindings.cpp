#include "framework/lua/LuaBindings.h"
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
    LuaSingletonTable table("g_mouse", g_mouse);
    table.bind("loadCursors", &Mouse::loadCursors);
    table.bind("addCursor", static_cast<AddCursorFromFile>(&Mouse::addCursor));
    table.bind("pushCursor", &Mouse::pushCursor);
    table.bind("popCursor", &Mouse::popCursor);
    table.bind("isCursorChanged", &Mouse::isCursorChanged);
    table.bind("setUseNativeCursor", &Mouse::setUseNativeCursor);
    table.bind("isUsingNativeCursor", &Mouse::isUsingNativeCursor);
    table.bind("isPressed", &isPressed);
    table.bind("getCursorId", &Mouse::getCursorId);
}

}
