#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// True when an X display is set and reachable. The first call opens one
// connection and keeps it for the whole test program: a bare X server resets
// itself whenever its last client leaves, and a connection attempt during the
// reset fails. The first attempt waits out a reset begun by an earlier program.
inline bool holdXDisplay()
{
    static Display* const held = [] {
        if (!std::getenv("DISPLAY"))
            return static_cast<Display*>(nullptr);
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (Display* display = XOpenDisplay(nullptr))
                return display;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return static_cast<Display*>(nullptr);
    }();
    return held != nullptr;
}
