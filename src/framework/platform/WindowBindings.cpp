/*
 * Fills the Lua table g_window, through which scripts drive and query the one window. The entries
 * bind PlatformWindow members directly, except the three that take a key or button code: these go
 * through the small functions here, which check the number before casting it to its enumeration.
 * The simple getters read the window's fields as they stand at the call, so a script sees a change
 * only once the window has recorded it.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/platform/PlatformWindow.h"

namespace bindings {

namespace {

// Key and button codes arrive as script numbers; the byte-wide enumerations
// would wrap a number such as 321 onto a real key (65), so numbers outside a
// byte never reach the window.
bool fitsByte(int code) { return code >= 0 && code <= 255; }

// The check comes before the cast, so -1 or 321 reads as not pressed instead of as some other key.
bool isKeyPressed(int key) { return fitsByte(key) && g_window.isKeyPressed(static_cast<Fw::Key>(key)); }

// The number of MouseNoButton asks whether any button is down; codes from 32 to 255 pass the check
// here, but the window answers false for the rest of them.
bool isMouseButtonPressed(int button)
{
    return fitsByte(button) && g_window.isMouseButtonPressed(static_cast<Fw::MouseButton>(button));
}

// A code outside a byte is ignored without an error. The delay is in milliseconds and byte-wide,
// so 255 is the longest pause between repeats.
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
    LuaSingletonTable table("g_window", g_window);
    table.bind("move", &PlatformWindow::move);
    table.bind("resize", &PlatformWindow::resize);
    table.bind("show", &PlatformWindow::show);
    table.bind("hide", &PlatformWindow::hide);
    table.bind("poll", &PlatformWindow::poll);
    table.bind("maximize", &PlatformWindow::maximize);
    table.bind("restoreMouseCursor", &PlatformWindow::restoreMouseCursor);
    table.bind("setSystemCursor", &PlatformWindow::setSystemCursor);
    table.bind("showMouse", &PlatformWindow::showMouse);
    table.bind("hideMouse", &PlatformWindow::hideMouse);
    table.bind("setTitle", &PlatformWindow::setTitle);
    table.bind("setMouseCursor", &PlatformWindow::setMouseCursor);
    table.bind("setMinimumSize", &PlatformWindow::setMinimumSize);
    table.bind("setFullscreen", &PlatformWindow::setFullscreen);
    table.bind("setVerticalSync", &PlatformWindow::setVerticalSync);
    table.bind("setIcon", &PlatformWindow::setIcon);
    table.bind("setClipboardText", &PlatformWindow::setClipboardText);
    table.bind("getDisplaySize", &PlatformWindow::getDisplaySize);
    table.bind("getClipboardText", &PlatformWindow::getClipboardText);
    table.bind("getPlatformType", &PlatformWindow::getPlatformType);
    table.bind("getDisplayWidth", &PlatformWindow::getDisplayWidth);
    table.bind("getDisplayHeight", &PlatformWindow::getDisplayHeight);
    table.bind("getUnmaximizedSize", &PlatformWindow::getUnmaximizedSize);
    table.bind("getSize", &PlatformWindow::getSize);
    table.bind("getWidth", &PlatformWindow::getWidth);
    table.bind("getHeight", &PlatformWindow::getHeight);
    table.bind("getUnmaximizedPos", &PlatformWindow::getUnmaximizedPos);
    table.bind("getPosition", &PlatformWindow::getPosition);
    table.bind("getX", &PlatformWindow::getX);
    table.bind("getY", &PlatformWindow::getY);
    // This position is already divided by the display density while getSize is not: at density 2,
    // the right edge of a window 800 wide reads as 400.
    table.bind("getMousePosition", &PlatformWindow::getMousePosition);
    table.bind("getKeyboardModifiers", &PlatformWindow::getKeyboardModifiers);
    table.bind("isKeyPressed", &isKeyPressed);
    table.bind("isMouseButtonPressed", &isMouseButtonPressed);
    table.bind("isVisible", &PlatformWindow::isVisible);
    table.bind("isFullscreen", &PlatformWindow::isFullscreen);
    table.bind("isMaximized", &PlatformWindow::isMaximized);
    table.bind("hasFocus", &PlatformWindow::hasFocus);
    table.bind("getDisplayDensity", &PlatformWindow::getDisplayDensity);
    table.bind("setKeyDelay", &setKeyDelay);
}

}
