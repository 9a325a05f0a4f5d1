#pragma once

#include <atomic>
#include <cstdint>

// The frame clock. The application's polls sample it (Clock::update); code in
// between measures against the sampled time, so reading it never touches the
// system clock and everything timed within one poll sees the same moment.
// The three values are independent atomics: a reader may see micros of one
// update with millis of another, and nothing relies on them agreeing.
class Clock
{
public:
    constexpr Clock() = default;

    void update();

    int64_t micros() const { return m_micros.load(); }
    int64_t millis() const { return m_millis.load(); }
    // Single precision: sub-millisecond resolution is lost after long runs.
    float seconds() const { return m_seconds.load(); }

    // The monotonic clock read at the moment of the call, not the sample.
    int64_t realMillis() const;
    int64_t realMicros() const;
    // The moment of the monotonic clock at which the frame clock reads
    // frameMicros: what a loop waiting on the monotonic clock waits for.
    int64_t realMicrosAt(int64_t frameMicros) const { return frameMicros - m_leadMicros.load(); }

    // Tests move the frame clock to a later moment without waiting for it:
    // the sample becomes exactly that moment, and every later sample keeps
    // the same lead over the monotonic clock, so time never runs backwards.
    void advanceTo(int64_t micros);

    // Held, the clock stands still: update() keeps the sample and only
    // advanceTo() moves it, so a test decides every moment its code sees,
    // however slow the machine. Let go, it runs on from where it stood.
    void hold(bool held);
    bool isHeld() const { return m_held.load(); }

private:
    void store(int64_t micros);

    std::atomic<bool> m_held{false};
    std::atomic<int64_t> m_leadMicros{0};
    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_millis{0};
    std::atomic<float> m_seconds{0.0f};
};

extern Clock g_clock;
