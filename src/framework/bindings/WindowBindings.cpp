/*
 * Lets Lua scripts drive and query the g_window object. The table mixes two kinds of entries:
 * pointers to PlatformWindow members paired with &g_window, and three free functions from the
 * anonymous namespace, bound without an object. Those three take key or button codes as int, check
 * the range with fitsByte and then forward to g_window, so a bad number is stopped before it is
 * narrowed to an enumeration.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/lua/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"

namespace bindings {

namespace {

// Key and button codes arrive as script numbers; the byte-wide enumerations
// would wrap a number such as 321 onto a real key (65), so numbers outside a
// byte never reach the window.
bool fitsByte(int code) { return code >= 0 && code <= 255; }

// The && stops before the cast when the code does not fit, so 321 or -1 reads as not pressed,
// while 65 is passed on to the window. The script gets false and no error, the same answer as for
// a key that is up.
bool isKeyPressed(int key) { return fitsByte(key) && g_window.isKeyPressed(static_cast<Fw::Key>(key)); }

// button is an int so that the script's number is still whole when it is checked. With
// Fw::MouseButton as the parameter type, 256 could already have become 0 before this body ran.
bool isMouseButtonPressed(int button)
{
    return fitsByte(button) && g_window.isMouseButtonPressed(static_cast<Fw::MouseButton>(button));
}

// A code outside 0 to 255 is dropped silently: no delay is set and the script is not told. delay
// is a byte by its type and goes through unchanged.
void setKeyDelay(int key, uint8_t delay)
{
    if (fitsByte(key))
        g_window.setKeyDelay(static_cast<Fw::Key>(key), delay);
}

}

// The window operations are virtual: each entry calls whatever the platform's
// window implements, and that implementation posts the window work to the main
// thread.
void registerWindow()
{
    g_lua.registerSingletonTable("g_window");
    // A pointer to a virtual member still dispatches on the object at call time, so naming
    // PlatformWindow is enough and no platform class has to appear here.
    g_lua.bindSingletonFunction("g_window", "move", &PlatformWindow::move, &g_window);
    g_lua.bindSingletonFunction("g_window", "resize", &PlatformWindow::resize, &g_window);
    g_lua.bindSingletonFunction("g_window", "show", &PlatformWindow::show, &g_window);
    g_lua.bindSingletonFunction("g_window", "hide", &PlatformWindow::hide, &g_window);
    g_lua.bindSingletonFunction("g_window", "poll", &PlatformWindow::poll, &g_window);
    g_lua.bindSingletonFunction("g_window", "maximize", &PlatformWindow::maximize, &g_window);
    g_lua.bindSingletonFunction("g_window", "restoreMouseCursor", &PlatformWindow::restoreMouseCursor, &g_window);
    g_lua.bindSingletonFunction("g_window", "setSystemCursor", &PlatformWindow::setSystemCursor, &g_window);
    g_lua.bindSingletonFunction("g_window", "showMouse", &PlatformWindow::showMouse, &g_window);
    g_lua.bindSingletonFunction("g_window", "hideMouse", &PlatformWindow::hideMouse, &g_window);
    g_lua.bindSingletonFunction("g_window", "setTitle", &PlatformWindow::setTitle, &g_window);
    g_lua.bindSingletonFunction("g_window", "setMouseCursor", &PlatformWindow::setMouseCursor, &g_window);
    g_lua.bindSingletonFunction("g_window", "setMinimumSize", &PlatformWindow::setMinimumSize, &g_window);
    g_lua.bindSingletonFunction("g_window", "setFullscreen", &PlatformWindow::setFullscreen, &g_window);
    g_lua.bindSingletonFunction("g_window", "setVerticalSync", &PlatformWindow::setVerticalSync, &g_window);
    g_lua.bindSingletonFunction("g_window", "setIcon", &PlatformWindow::setIcon, &g_window);
    g_lua.bindSingletonFunction("g_window", "setClipboardText", &PlatformWindow::setClipboardText, &g_window);
    g_lua.bindSingletonFunction("g_window", "getDisplaySize", &PlatformWindow::getDisplaySize, &g_window);
    g_lua.bindSingletonFunction("g_window", "getClipboardText", &PlatformWindow::getClipboardText, &g_window);
    g_lua.bindSingletonFunction("g_window", "getPlatformType", &PlatformWindow::getPlatformType, &g_window);
    g_lua.bindSingletonFunction("g_window", "getDisplayWidth", &PlatformWindow::getDisplayWidth, &g_window);
    g_lua.bindSingletonFunction("g_window", "getDisplayHeight", &PlatformWindow::getDisplayHeight, &g_window);
    g_lua.bindSingletonFunction("g_window", "getUnmaximizedSize", &PlatformWindow::getUnmaximizedSize, &g_window);
    g_lua.bindSingletonFunction("g_window", "getSize", &PlatformWindow::getSize, &g_window);
    g_lua.bindSingletonFunction("g_window", "getWidth", &PlatformWindow::getWidth, &g_window);
    g_lua.bindSingletonFunction("g_window", "getHeight", &PlatformWindow::getHeight, &g_window);
    g_lua.bindSingletonFunction("g_window", "getUnmaximizedPos", &PlatformWindow::getUnmaximizedPos, &g_window);
    g_lua.bindSingletonFunction("g_window", "getPosition", &PlatformWindow::getPosition, &g_window);
    g_lua.bindSingletonFunction("g_window", "getX", &PlatformWindow::getX, &g_window);
    g_lua.bindSingletonFunction("g_window", "getY", &PlatformWindow::getY, &g_window);
    g_lua.bindSingletonFunction("g_window", "getMousePosition", &PlatformWindow::getMousePosition, &g_window);
    g_lua.bindSingletonFunction("g_window", "getKeyboardModifiers", &PlatformWindow::getKeyboardModifiers, &g_window);
    // Binds the helper above, not the member of the same name. &PlatformWindow::isKeyPressed would
    // bring back the wrap that fitsByte prevents, so this line and the next must stay on the free
    // functions.
    g_lua.bindSingletonFunction("g_window", "isKeyPressed", &isKeyPressed);
    g_lua.bindSingletonFunction("g_window", "isMouseButtonPressed", &isMouseButtonPressed);
    g_lua.bindSingletonFunction("g_window", "isVisible", &PlatformWindow::isVisible, &g_window);
    g_lua.bindSingletonFunction("g_window", "isFullscreen", &PlatformWindow::isFullscreen, &g_window);
    g_lua.bindSingletonFunction("g_window", "isMaximized", &PlatformWindow::isMaximized, &g_window);
    g_lua.bindSingletonFunction("g_window", "hasFocus", &PlatformWindow::hasFocus, &g_window);
    g_lua.bindSingletonFunction("g_window", "getDisplayDensity", &PlatformWindow::getDisplayDensity, &g_window);
    // Also a range-checking helper, hence no &g_window argument: the helper names g_window itself.
    g_lua.bindSingletonFunction("g_window", "setKeyDelay", &setKeyDelay);
}

}
