#pragma once

#include <atomic>
#include <chrono>

// The clock of the network's timers and of the time since the last read: the
// monotonic clock, which tests can move forward (Connection::advanceClock) so
// that a 30-second time-out takes no 30 seconds, and hold still between moves
// (Connection::holdClock) so that measured times come out exact. Once moved,
// the game connections' timers are checked at every poll instead of when the
// system would wake for them, since the system knows nothing of the shift; the
// proxy thread, which waits rather than polls, is told of every move.
class NetworkClock
{
public:
    using duration = std::chrono::steady_clock::duration;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<NetworkClock>;
    static constexpr bool is_steady = true;

    using AdvanceListener = void (*)();

    static time_point now() noexcept
    {
        const duration base = s_held.load(std::memory_order_acquire) ? s_heldAt.load(std::memory_order_relaxed)
                                                                      : std::chrono::steady_clock::now().time_since_epoch();
        return time_point(base + s_shift.load(std::memory_order_relaxed));
    }

    static bool isShifted() noexcept { return s_shifted.load(std::memory_order_relaxed); }

    // Called after every move, on the moving thread.
    static void setAdvanceListener(AdvanceListener listener) { s_listener.store(listener); }

private:
    friend class Connection;

    // Every later reading is this much further on.
    static void advance(duration by)
    {
        s_shifted.store(true, std::memory_order_relaxed);
        s_shift.store(s_shift.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
        if (const AdvanceListener listener = s_listener.load())
            listener();
    }

    // Held, the clock reads the moment it was held plus the moves since.
    static void hold(bool held)
    {
        if (held == s_held.load())
            return;
        if (held) {
            s_heldAt.store(std::chrono::steady_clock::now().time_since_epoch(), std::memory_order_relaxed);
            s_held.store(true, std::memory_order_release);
            return;
        }
        // Let go, it runs on with the monotonic clock, which went on meanwhile.
        s_held.store(false, std::memory_order_release);
    }

    static inline std::atomic<duration> s_shift{duration::zero()};
    static inline std::atomic<bool> s_shifted{false};
    static inline std::atomic<bool> s_held{false};
    static inline std::atomic<duration> s_heldAt{duration::zero()};
    static inline std::atomic<AdvanceListener> s_listener{nullptr};
};
