#include "framework/core/Event.h"

#include <utility>

Event::Event(Callback callback, std::string name) :
    m_name(std::move(name)),
    m_callback(std::move(callback))
{}

void Event::execute()
{
    // The callable is taken out before it runs: a callback that cancels its own
    // event (or executes it again) then cannot destroy the code that is running,
    // and the local copy releases it once the call has returned.
    Callback callback = std::exchange(m_callback, nullptr);
    if (m_canceled || m_executed || !callback)
        return;
    callback();
    m_executed = true;
}

void Event::cancel()
{
    m_canceled = true;
    m_callback = nullptr;
}
