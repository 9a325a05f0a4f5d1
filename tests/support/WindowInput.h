#pragma once

#include "framework/platform/PlatformWindow.h"

// Feeds pointer input through the window's own handlers, as the platform
// layer does, without a display: the window keeps the pointer position that
// the interface reads, and its input callback receives the events.
class WindowInput
{
public:
    // The handlers clamp the pointer to the window: give it room first.
    explicit WindowInput(const Size& windowSize = {1000, 1000})
    {
        (g_window.*(&Access::fireResize))(windowSize, true);
    }

    void move(int x, int y) { (g_window.*(&Access::handleMouseMove))(x, y); }
    void press(Fw::MouseButton button = Fw::MouseLeftButton) { (g_window.*(&Access::handleMouseButton))(button, true); }
    void release(Fw::MouseButton button = Fw::MouseLeftButton)
    {
        (g_window.*(&Access::handleMouseButton))(button, false);
    }
    void click(int x, int y, Fw::MouseButton button = Fw::MouseLeftButton)
    {
        move(x, y);
        press(button);
        release(button);
    }
    void wheel(bool up) { (g_window.*(&Access::handleMouseWheel))(up); }

private:
    // Names the window's protected handlers; the pointers are members of the window.
    struct Access : PlatformWindow
    {
        using PlatformWindow::fireResize;
        using PlatformWindow::handleMouseButton;
        using PlatformWindow::handleMouseMove;
        using PlatformWindow::handleMouseWheel;
    };
};
