#pragma once

#include <atomic>
#include <chrono>

// The clock of the network's timers and of the time since the last read: the
// monotonic clock, which tests can move forward (Connection::advanceClock) so
// that a 30-second time-out takes no 30 seconds. Once moved, timers are
// checked at every poll instead of when the system would wake for them, since
// the system knows nothing of the shift.
class NetworkClock
{
public:
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<NetworkClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept
    {
        return time_point(std::chrono::steady_clock::now().time_since_epoch() +
                          s_shift.load(std::memory_order_relaxed));
    }

    static bool isShifted() noexcept { return s_shifted.load(std::memory_order_relaxed); }

private:
    friend class Connection;

    // Every later reading is this much further on.
    static void advance(duration by)
    {
        s_shifted.store(true, std::memory_order_relaxed);
        s_shift.store(s_shift.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
    }

    static inline std::atomic<duration> s_shift{duration::zero()};
    static inline std::atomic<bool> s_shifted{false};
};
