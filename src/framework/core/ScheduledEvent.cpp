#include "framework/core/ScheduledEvent.h"

#include "framework/core/Clock.h"

#include <utility>

ScheduledEvent::ScheduledEvent(std::string name, Callback callback, int32_t delay, int32_t maxCycles) :
    Event(std::move(callback), std::move(name)),
    m_ticks(g_clock.millis() + delay),
    m_delay(delay),
    m_maxCycles(maxCycles)
{}

void ScheduledEvent::execute()
{
    if (m_canceled || !m_callback || cyclesExhausted()) {
        m_callback = nullptr;
    } else {
        // Run a local copy of the callable so that a callback cancelling its own
        // event does not free the code that is running; the callable goes back
        // for the next cycle only when the event was not cancelled meanwhile.
        Callback callback = std::exchange(m_callback, nullptr);
        callback();
        m_executed = true;
        if (!m_canceled)
            m_callback = std::move(callback);
    }
    ++m_cyclesExecuted;
}

bool ScheduledEvent::nextCycle()
{
    if (!m_callback || m_canceled || cyclesExhausted()) {
        m_callback = nullptr;
        return false;
    }
    m_ticks += m_delay;
    return true;
}

int32_t ScheduledEvent::remainingTicks() const
{
    return static_cast<int32_t>(m_ticks - g_clock.millis());
}

void ScheduledEvent::startCountdown()
{
    m_ticks = g_clock.millis() + m_delay;
}
