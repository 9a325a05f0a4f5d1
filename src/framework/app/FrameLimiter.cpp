/*
 * Paces a loop by measuring each frame from m_timerStart, sleeping off the rest of its budget and
 * publishing a frame count about once a second. The limit is looked up afresh each time, so a
 * changed setting applies at the next tick. Clock readings and sleeps both go through the
 * TimeSource, so a substitute drives all of it.
 */
#include "framework/app/FrameLimiter.h"

#include "framework/core/stdext/Time.h"

#include <algorithm>
#include <limits>

namespace {

class SteadyTime final : public FrameLimiter::TimeSource
{
public:
    int64_t nowMicros() override { return stdext::steadyMicros(); }
    void sleepMicros(int64_t micros) override { stdext::sleepMicros(micros); }
};

}

FrameLimiter::TimeSource& FrameLimiter::steadyTime()
{
    static SteadyTime time;
    return time;
}

FrameLimiter::FrameLimiter(TimeSource& time) : m_time(&time)
{
    m_lastSecondMillis = nowMillis32();
    m_timerStart = m_time->nowMicros();
}

void FrameLimiter::init()
{
    m_timerStart = m_time->nowMicros();
}

uint16_t FrameLimiter::getPaceFps() const
{
    if (const uint16_t target = getTargetFps(); target != 0)
        return target;
    if (const uint16_t maximum = getMaxFps(); maximum != 0)
        return maximum;
    return getFallbackFps();
}

int64_t FrameLimiter::frameEndMicros() const
{
    const uint16_t limit = getPaceFps();
    // Zero must return here, since frameBudgetMicros divides by the limit.
    if (limit == 0)
        return m_time->nowMicros();
    // At a limit of 60 the budget is 1000000 / 60 = 16666, so sleeping ends 15666 microseconds
    // after the timer start.
    return m_timerStart + static_cast<int64_t>(frameBudgetMicros(limit)) - SleepMarginMicros;
}

bool FrameLimiter::tick()
{
    const int64_t remaining = frameEndMicros() - m_time->nowMicros();
    if (remaining > 0)
        m_time->sleepMicros(std::min(remaining, MaxSleepMicros));
    // The next budget counts from here, the sleep included.
    m_timerStart = m_time->nowMicros();

    // An unpaced loop can outrun a 16-bit count within one second: it stops at
    // the top rather than wrapping to a small number.
    if (m_frames < std::numeric_limits<uint16_t>::max())
        ++m_frames;

    const uint32_t now = nowMillis32();
    // Unsigned subtraction survives the wrap of the 32-bit milliseconds: from 4294967000 to 500 it
    // gives 796.
    if (static_cast<uint32_t>(now - m_lastSecondMillis) <= 1000)
        return false;
    m_fps.store(m_frames, std::memory_order_relaxed);
    m_frames = 0;
    m_lastSecondMillis = now;
    return true;
}
