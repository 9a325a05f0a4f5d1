/*
 * Keeps the last play time per effect and a short, time-ordered list of events, both pruned as
 * calls come in.
 */
#include "framework/sound/ProtocolSoundHistory.h"

#include <utility>

bool ProtocolSoundHistory::isThrottled(uint16_t effectId, int64_t now)
{
    if (now - m_lastPurgeTime > PurgeInterval) {
        absl::erase_if(m_lastPlayedTimes, [now](const auto& entry) { return now - entry.second > PurgeInterval; });
        m_lastPurgeTime = now;
    }
    const auto it = m_lastPlayedTimes.find(effectId);
    // An effect played at 5000 is throttled at 5999 and free again at 6000.
    return it != m_lastPlayedTimes.end() && now - it->second < RepeatInterval;
}

void ProtocolSoundHistory::recordEvent(SoundDebugEvent event, int64_t now)
{
    trimEvents(now);
    m_events.push_back(std::move(event));
    // The trim above may leave 32 events, so the one just added can make 33.
    while (m_events.size() > MaxEvents)
        m_events.pop_front();
}

void ProtocolSoundHistory::trimEvents(int64_t now)
{
    while (!m_events.empty() && (now - m_events.front().timestamp > EventLifetime || m_events.size() > MaxEvents))
        m_events.pop_front();
}

void ProtocolSoundHistory::clear()
{
    m_lastPlayedTimes.clear();
    m_events.clear();
}
