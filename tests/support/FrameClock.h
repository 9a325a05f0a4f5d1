#pragma once

#include "framework/core/Clock.h"

#include <cstdint>

// Holds the frame clock and moves it to exactly the given millisecond (or
// leaves it, when it already stands later) without waiting for it. From the
// first move to the end of the test the clock stands still between moves
// (polls that sample it keep the moment), so tests decide exactly which polls
// see which time, however slow the machine. Every test program lets the clock
// go at the end of each test (support/FrameClockRelease.cpp).
inline void advanceFrameClockTo(int64_t millis)
{
    g_clock.hold(true);
    g_clock.advanceTo(millis * 1000);
}
