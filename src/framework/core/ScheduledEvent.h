#pragma once

#include "framework/core/Event.h"

#include <cstdint>
#include <memory>
#include <string>

// An event due at a deadline on the frame clock; with maxCycles 0 it repeats
// every delay until cancelled, otherwise it runs at most maxCycles times.
class ScheduledEvent : public Event
{
public:
    ScheduledEvent(std::string name, Callback callback, int32_t delay, int32_t maxCycles);

    void execute() override;
    // Asked after each execution: advances the deadline by one delay and says
    // whether the event wants to run again.
    bool nextCycle();
    // Starts the delay again from now (the moment the event is queued).
    void startCountdown();

    // Milliseconds until the deadline; 0 or less means due.
    int32_t remainingTicks() const;
    int64_t ticks() const { return m_ticks; }
    int32_t delay() const { return m_delay; }
    int32_t cyclesExecuted() const { return m_cyclesExecuted; }
    int32_t maxCycles() const { return m_maxCycles; }

private:
    bool cyclesExhausted() const { return m_maxCycles != 0 && m_cyclesExecuted >= m_maxCycles; }

    int64_t m_ticks;
    int32_t m_delay;
    int32_t m_maxCycles;
    int32_t m_cyclesExecuted = 0;
};

// Earlier deadline first; a multiset keeps equal deadlines in insertion order.
struct ScheduledEventOrder
{
    bool operator()(const std::shared_ptr<ScheduledEvent>& a, const std::shared_ptr<ScheduledEvent>& b) const
    {
        return a->ticks() < b->ticks();
    }
};
