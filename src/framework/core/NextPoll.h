#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

// When a loop polls next. A loop with nothing to do sleeps until the earliest
// poll one of its steps asked for. A step that has work asks in one of three
// ways: on the loop's own thread, during a poll, by a deadline (pollBy) or for
// the next poll the loop's pace allows (pollAtPace); from any other thread, or
// from a signal handler, by a wake-up (wake). A wake-up that comes while the
// loop is busy ends its next sleep at once, so none is lost.
// A loop may also watch file descriptors (its window's connection): their
// readiness ends the sleep too.
class NextPoll
{
public:
    static constexpr int64_t Never = std::numeric_limits<int64_t>::max();
    // The longest a deadline waits past its time for a hold
    // (holdDeadlinesUntil): timers, sounds and the interface stay this close
    // to their time whatever the pace that set the hold.
    static constexpr int64_t MaxDeadlineHoldMicros = 4000;

    NextPoll() = default;
    ~NextPoll();
    NextPoll(const NextPoll&) = delete;
    NextPoll& operator=(const NextPoll&) = delete;

    // On the loop's thread: poll again no later than this time of
    // stdext::steadyMicros. The earliest deadline asked for since the last
    // sleep counts.
    void pollBy(int64_t steadyMicros)
    {
        if (steadyMicros < m_deadline)
            m_deadline = steadyMicros;
    }

    // On the loop's thread: poll again as soon as the loop's pace allows; a
    // hold (holdDeadlinesUntil) holds it whole. For work that is polled for
    // rather than timed, which asks again at every poll while it lasts.
    void pollAtPace() { m_pacedPoll = true; }

    // Any thread, signal handlers included: poll as soon as the loop's pace
    // allows. Costs one atomic read while a wake-up is already pending, and a
    // system call only while the loop sleeps.
    void wake() noexcept
    {
        if (m_pending.load(std::memory_order_relaxed))
            return;
        if (m_pending.exchange(true))
            return;
        if (m_sleeping.load())
            signalSleeper();
    }

    // On the loop's thread: the deadlines asked for before this time of
    // stdext::steadyMicros wait for it, each at most MaxDeadlineHoldMicros
    // past its own time, so that timers falling due just before it are served
    // together; a poll at the pace waits for it whole; wake-ups and watched
    // descriptors still end the sleep at once. Holds for the next sleep only.
    void holdDeadlinesUntil(int64_t steadyMicros) { m_deadlineHold = steadyMicros; }

    // On the loop's thread: descriptors whose readiness for reading ends a sleep.
    void watch(int fd);
    void unwatch(int fd);

    // The loop: sleeps until the earliest of the deadline asked for, a wake-up,
    // a watched descriptor's readiness and latestMicros; but returns no earlier
    // than earliestMicros, the loop's pace, whatever wakes it. Both are times
    // of stdext::steadyMicros. Forgets the deadline asked for.
    void sleep(int64_t earliestMicros, int64_t latestMicros);

    // The deadline asked for since the last sleep, Never for none.
    int64_t deadline() const { return m_deadline; }
    // When the next sleep ends unless something wakes it: what was asked for
    // since the last sleep, the hold applied; Never for nothing. nowMicros is
    // the time a poll at the pace is due.
    int64_t sleepEnd(int64_t nowMicros) const;
    bool hasPendingWake() const { return m_pending.load(std::memory_order_relaxed); }

private:
    void signalSleeper() noexcept;
    void waitUntil(int64_t untilMicros);

    // The sleeper's side of a wake-up: a descriptor that a wake-up makes
    // readable. Made on the first sleep.
    std::atomic<int> m_eventFd{-1};
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_sleeping{false};
    int64_t m_deadline = Never;
    int64_t m_deadlineHold = 0;
    bool m_pacedPoll = false;
    std::vector<int> m_watched;
};
