#pragma once

#include "framework/core/Clock.h"

#include <cstdint>

// Moves the frame clock to exactly the given millisecond (or samples it, when
// it is already later) without waiting for it. Between calls the clock stands
// still, so tests decide exactly which polls see which time, however slow the
// machine.
inline void advanceFrameClockTo(int64_t millis)
{
    g_clock.advanceTo(millis * 1000);
}
