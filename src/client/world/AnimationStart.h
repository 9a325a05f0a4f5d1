#pragma once

#include "framework/core/Clock.h"
#include "framework/core/Timer.h"

#include <atomic>
#include <cstdint>

// The frame-clock millisecond an animation started at, atomic: the map pass
// on the logic thread may start the animation over while the light pass on a
// worker reads it. The phase animators work on a Timer: timer() makes one
// from the start, and follow() takes over a restart such a timer made.
class AnimationStart
{
public:
    AnimationStart() : m_millis(g_clock.millis()) {}
    AnimationStart(const AnimationStart& other) : m_millis(other.m_millis.load(std::memory_order_relaxed)) {}
    AnimationStart& operator=(const AnimationStart& other)
    {
        m_millis.store(other.m_millis.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    void restart() { m_millis.store(g_clock.millis(), std::memory_order_relaxed); }
    int64_t elapsed() const { return g_clock.millis() - m_millis.load(std::memory_order_relaxed); }

    Timer timer() const
    {
        Timer timer;
        timer.adjust(-elapsed());
        return timer;
    }
    void follow(const Timer& timer)
    {
        const int64_t start = g_clock.millis() - timer.elapsedTicks();
        if (start != m_millis.load(std::memory_order_relaxed))
            m_millis.store(start, std::memory_order_relaxed);
    }

private:
    std::atomic<int64_t> m_millis;
};
