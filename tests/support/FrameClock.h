#pragma once

#include "framework/core/Clock.h"

#include <chrono>
#include <cstdint>
#include <thread>

// Moves the frame clock forward by sampling it until it reads at least the
// given millisecond. Between calls the clock stands still, so tests decide
// exactly which polls see which time.
inline void advanceFrameClockTo(int64_t millis)
{
    g_clock.update();
    while (g_clock.millis() < millis) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_clock.update();
    }
}
