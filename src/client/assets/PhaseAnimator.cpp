#include "client/assets/PhaseAnimator.h"

#include <algorithm>
#include <cmath>

#include "framework/core/Clock.h"
#include "framework/core/Timer.h"
#include "framework/core/stdext/Random.h"
#include "framework/resources/FileStream.h"
#include "protobuf/appearances.pb.h"

void PhaseAnimator::loadFromDat(uint16_t phaseCount, FileStream& stream)
{
    m_phaseCount = phaseCount;
    m_async = stream.getU8() == 0;
    m_loopCount = static_cast<int8_t>(stream.get32());
    m_startPhase = stream.get8();
    // Files written for the counted loop type.
    m_loopType = 1;

    m_phaseDurations.clear();
    m_phaseDurations.reserve(phaseCount);
    m_minDuration = 0;
    for (uint16_t i = 0; i < phaseCount; ++i) {
        const auto minimum = static_cast<uint16_t>(stream.getU32());
        const auto maximum = static_cast<uint16_t>(stream.getU32());
        m_phaseDurations.push_back({minimum, maximum});
        m_minDuration = m_minDuration == 0 ? minimum : std::min(m_minDuration, minimum);
    }
    m_currentPhase = static_cast<uint8_t>(pickStartPhase());
}

void PhaseAnimator::loadFromAppearance(const talvuren::protobuf::appearances::SpriteAnimation& animation)
{
    m_async = !animation.synchronized();
    m_loopCount = static_cast<int8_t>(animation.loop_count());
    m_loopType = animation.has_loop_type() ? animation.loop_type() : 0;
    m_startPhase = static_cast<int8_t>(animation.default_start_phase());

    m_phaseDurations.clear();
    for (const auto& phase : animation.sprite_phase())
        m_phaseDurations.push_back(
            {static_cast<uint16_t>(phase.duration_min()), static_cast<uint16_t>(phase.duration_max())});
    // The count may not cover more phases than there are durations.
    m_phaseCount = static_cast<uint16_t>(std::min<size_t>(m_phaseDurations.size(), UINT16_MAX));

    // Phases without a time take the first real one (1 ms when none has one).
    PhaseDuration fill{1, 1};
    for (const PhaseDuration& duration : m_phaseDurations) {
        if (duration.minimum != 0 || duration.maximum != 0) {
            fill = duration;
            break;
        }
    }
    for (PhaseDuration& duration : m_phaseDurations) {
        if (duration.minimum == 0 && duration.maximum == 0)
            duration = fill;
    }
    m_currentPhase = static_cast<uint8_t>(pickStartPhase());
}

int PhaseAnimator::pickStartPhase() const
{
    if (m_startPhase >= 0)
        return m_startPhase;
    if (m_phaseCount == 0)
        return 0;
    return stdext::randomInt(0, m_phaseCount - 1);
}

int PhaseAnimator::getPhaseDuration(int phase) const
{
    // The file may name a start phase past the last one: it lasts no time.
    if (phase < 0 || static_cast<size_t>(phase) >= m_phaseDurations.size())
        return 0;
    const PhaseDuration& duration = m_phaseDurations[static_cast<size_t>(phase)];
    if (duration.minimum == duration.maximum)
        return duration.minimum;
    return stdext::randomInt(duration.minimum, duration.maximum);
}

int PhaseAnimator::getLoopPhase()
{
    const int next = m_currentPhase + 1;
    if (next < m_phaseCount)
        return next;
    if (m_loopCount == 0)
        return 0;
    if (m_currentLoop >= m_loopCount - 1)
        return m_currentPhase;
    ++m_currentLoop;
    return 0;
}

int PhaseAnimator::getPingPongPhase()
{
    const auto inRange = [this](int phase) { return phase >= 0 && phase < m_phaseCount; };
    int step = m_backwards ? -1 : 1;
    if (!inRange(m_currentPhase + step)) {
        m_backwards = !m_backwards;
        step = -step;
    }
    // A single phase has nowhere to turn to: it stays, which ends the animation.
    if (!inRange(m_currentPhase + step))
        return m_currentPhase;
    return m_currentPhase + step;
}

int PhaseAnimator::currentPhase()
{
    std::lock_guard lock(m_mutex);
    // Read under the lock, so that a later call never sees an earlier time.
    const int64_t now = g_clock.millis();
    if (now == m_lastUpdate || m_finished)
        return m_currentPhase;

    const int64_t elapsed = now - m_lastUpdate;
    if (elapsed < m_remaining) {
        m_remaining = static_cast<uint16_t>(m_remaining - elapsed);
    } else {
        const int next = m_loopCount < 0 ? getPingPongPhase() : getLoopPhase();
        if (next == m_currentPhase) {
            m_finished = true;
        } else {
            const int64_t duration = getPhaseDuration(next) - (elapsed - m_remaining);
            if (duration >= 0 || m_async) {
                m_currentPhase = static_cast<uint8_t>(next);
                m_remaining = static_cast<uint16_t>(std::max<int64_t>(duration, 0));
            } else {
                // A synchronised animation that fell more than a phase behind
                // takes its place from the clock.
                syncToClock(now);
            }
        }
    }
    m_lastUpdate = now;
    return m_currentPhase;
}

void PhaseAnimator::syncToClock(int64_t now)
{
    int64_t total = 0;
    for (int phase = 0; phase < m_phaseCount; ++phase)
        total += getPhaseDuration(phase);
    if (total > 0) {
        const int64_t time = now % total;
        int64_t start = 0;
        for (int phase = 0; phase < m_phaseCount; ++phase) {
            const int duration = getPhaseDuration(phase);
            if (time >= start && time < start + duration) {
                m_currentPhase = static_cast<uint8_t>(phase);
                m_remaining = static_cast<uint16_t>(duration - (time - start));
                break;
            }
            start += duration;
        }
    }
    m_lastUpdate = now;
}

int32_t PhaseAnimator::totalDuration() const
{
    uint16_t sum = 0;
    for (uint16_t i = 0; i < m_phaseCount && i < m_phaseDurations.size(); ++i)
        sum = static_cast<uint16_t>(sum + m_phaseDurations[i].maximum);
    return static_cast<int32_t>(sum) * std::max<int32_t>(m_loopCount, 1);
}

int PhaseAnimator::phaseAtTime(Timer& timer, float durationFactor) const
{
    if (m_phaseCount == 0)
        return 0;
    // A factor that is not above zero would stretch every phase past any
    // time: the animation stands on its first phase.
    if (!(durationFactor > 0.0f))
        return 0;

    const int64_t elapsed = timer.elapsedTicks();
    // Kept as a whole number of milliseconds in floating point: a tiny factor
    // makes sums no integer type holds.
    double accumulated = 0;
    for (uint16_t phase = 0; phase < m_phaseCount && phase < m_phaseDurations.size(); ++phase) {
        accumulated = std::trunc(accumulated + m_phaseDurations[phase].maximum / static_cast<double>(durationFactor));
        if (static_cast<double>(elapsed) < accumulated)
            return phase;
    }
    timer.reset(0);
    return m_phaseCount - 1;
}
