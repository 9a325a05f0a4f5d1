#include "framework/core/Clock.h"

#include "framework/core/stdext/Time.h"

constinit Clock g_clock;

void Clock::update()
{
    store(stdext::steadyMicros() + m_leadMicros.load());
}

void Clock::advanceTo(int64_t micros)
{
    const int64_t now = stdext::steadyMicros() + m_leadMicros.load();
    if (micros <= now)
        return store(now);
    m_leadMicros.fetch_add(micros - now);
    store(micros);
}

void Clock::store(int64_t micros)
{
    m_micros.store(micros);
    m_millis.store(micros / 1000);
    m_seconds.store(static_cast<float>(micros) / 1000000.0f);
}

int64_t Clock::realMillis() const
{
    return stdext::steadyMillis();
}

int64_t Clock::realMicros() const
{
    return stdext::steadyMicros();
}
