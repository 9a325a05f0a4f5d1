#include "framework/core/Clock.h"

#include "framework/core/stdext/Time.h"

constinit Clock g_clock;

void Clock::update()
{
    if (m_held.load())
        return;
    store(stdext::steadyMicros() + m_leadMicros.load());
}

void Clock::hold(bool held)
{
    if (!held && m_held.load()) {
        // Real time went on while it stood: the lead shrinks by that much, so
        // the next sample starts where the clock stood, not past it.
        m_leadMicros.store(m_micros.load() - stdext::steadyMicros());
    }
    m_held.store(held);
}

void Clock::advanceTo(int64_t micros)
{
    const int64_t steady = stdext::steadyMicros();
    // Compared with the sample, not with the monotonic clock: real time that
    // passed since the last sample must not carry the clock past the moment
    // asked for. The moment the clock already stands at is kept as it is.
    if (micros == m_micros.load())
        return;
    if (micros < m_micros.load()) {
        if (!m_held.load())
            store(steady + m_leadMicros.load());
        return;
    }
    m_leadMicros.store(micros - steady);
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
