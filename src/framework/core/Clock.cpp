#include "framework/core/Clock.h"

#include "framework/core/stdext/Time.h"

constinit Clock g_clock;

void Clock::update()
{
    m_micros.store(stdext::steadyMicros());
    m_millis.store(m_micros.load() / 1000);
    m_seconds.store(static_cast<float>(m_micros.load()) / 1000000.0f);
}

int64_t Clock::realMillis() const
{
    return stdext::steadyMillis();
}

int64_t Clock::realMicros() const
{
    return stdext::steadyMicros();
}
