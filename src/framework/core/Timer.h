#pragma once

#include <cstdint>

#include "framework/core/Clock.h"
#include "framework/core/stdext/Time.h"

// A millisecond stopwatch over the frame clock: started and read within one
// poll it reads 0. Stopping only marks it; the elapsed time keeps growing.
class Timer
{
public:
    Timer() { reset(); }

    // A positive shift makes the timer look started that many ms earlier.
    void reset(int shift = 0)
    {
        m_startTicks = g_clock.millis() - static_cast<int64_t>(shift);
        m_stopped = false;
    }
    void restart() { reset(); }
    void stop() { m_stopped = true; }
    bool running() const { return !m_stopped; }
    // A negative delta makes the timer read that much older.
    void adjust(int64_t delta) { m_startTicks += delta; }

    int64_t elapsedTicks() const { return g_clock.millis() - m_startTicks; }
    float elapsedSeconds() const { return static_cast<float>(elapsedTicks()) / 1000.0f; }

private:
    int64_t m_startTicks = 0;
    bool m_stopped = false;
};

// A microsecond stopwatch over the real monotonic clock, read at each call.
class MicroTimer
{
public:
    MicroTimer() { reset(); }

    void reset(int shift = 0) { m_startMicros = stdext::steadyMicros() - static_cast<int64_t>(shift); }

    int64_t elapsedMicros() const { return stdext::steadyMicros() - m_startMicros; }
    // Truncates: 1999 us elapsed reads as 1 ms.
    int64_t elapsedMillis() const { return (stdext::steadyMicros() - m_startMicros) / 1000; }

private:
    int64_t m_startMicros = 0;
};
