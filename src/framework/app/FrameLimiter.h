#pragma once

#include <atomic>
#include <cstdint>

// Paces one loop: sleeps away what is left of each frame's time budget and
// counts frames per second. The main loop's limiter also sets, once a second,
// how fast the logic loop may run (GraphicalApplication::syncProcessingLimit).
//
// The limit fields are written by one thread and read by the other loop, so
// each is an atomic of its own; a stale read changes one frame's pacing at most.
class FrameLimiter
{
public:
    // Where the limiter reads the time and how it waits; tests give their own.
    class TimeSource
    {
    public:
        virtual ~TimeSource() = default;
        virtual int64_t nowMicros() = 0;
        virtual void sleepMicros(int64_t micros) = 0;
    };

    static constexpr uint16_t DefaultTargetFps = 60;
    // The part of a budget left unslept, for the sleep's own lateness.
    static constexpr int64_t SleepMarginMicros = 1000;
    static constexpr int64_t MaxSleepMicros = 1000000;

    // The steady clock and a real sleep.
    static TimeSource& steadyTime();

    explicit FrameLimiter(TimeSource& time = steadyTime());

    // Restarts the frame timer.
    void init();
    // Ends a frame: sleeps for the rest of its budget, then counts it. True when
    // a second has passed and the frame rate was updated.
    bool tick();
    // The time (of the time source) from which tick no longer sleeps: the end
    // of the current frame's budget, or now when no limit applies. A loop that
    // sleeps by itself sleeps at least until then.
    int64_t frameEndMicros() const;

    static uint32_t frameBudgetMicros(uint32_t limit) { return 1000000 / limit; }

    uint16_t getMaxFps() const { return m_maxFps.load(std::memory_order_relaxed); }
    uint16_t getTargetFps() const { return m_targetFps.load(std::memory_order_relaxed); }
    uint16_t getFps() const { return m_fps.load(std::memory_order_relaxed); }
    // 0 means no limit; the maximum applies only while no target is set.
    void setMaxFps(uint16_t value) { m_maxFps.store(value, std::memory_order_relaxed); }
    void setTargetFps(uint16_t value) { m_targetFps.store(value, std::memory_order_relaxed); }
    void resetTargetFps() { setTargetFps(0); }
    // The pace kept when neither a target nor a maximum is set; 0 leaves the
    // loop unpaced then. The scripts' target and maximum stay as they set them.
    uint16_t getFallbackFps() const { return m_fallbackFps.load(std::memory_order_relaxed); }
    void setFallbackFps(uint16_t value) { m_fallbackFps.store(value, std::memory_order_relaxed); }
    // The limit that paces the loop now: target, else maximum, else fallback.
    uint16_t getPaceFps() const;

private:
    uint32_t nowMillis32() { return static_cast<uint32_t>(m_time->nowMicros() / 1000); }

    TimeSource* m_time;
    std::atomic<uint16_t> m_maxFps{0};
    std::atomic<uint16_t> m_targetFps{DefaultTargetFps};
    std::atomic<uint16_t> m_fps{0};
    std::atomic<uint16_t> m_fallbackFps{0};
    // Only the ticking thread touches these.
    uint16_t m_frames = 0;
    uint32_t m_lastSecondMillis = 0;
    int64_t m_timerStart = 0;
};
