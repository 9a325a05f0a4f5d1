#pragma once

#include "framework/sound/MapPosition.h"

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// One sound the game server announced that was heard.
struct SoundDebugEvent
{
    uint16_t soundEffectId = 0;
    uint32_t audioFileId = 0;
    uint8_t soundSource = 0;
    int channelId = 0;
    // As heard at the player's place; never negative.
    float gain = 0;
    double distance = 0;
    // Frame-clock milliseconds.
    int64_t timestamp = 0;
    // Milliseconds from the play to a debug snapshot that lists it.
    uint32_t ageMs = 0;
    bool secondary = false;
    MapPosition position;
    // The sound's file name when it played.
    std::string fileName;
};

// What the sound logic remembers of the game server's recent sounds: when
// each effect last played, for the repeat guard, and the last plays for
// debugging. Times are frame-clock milliseconds.
class ProtocolSoundHistory
{
public:
    // An effect is not played again sooner than this after it played.
    static constexpr int64_t RepeatInterval = 1000;
    // Play times older than this are forgotten, at most once per interval.
    static constexpr int64_t PurgeInterval = 10000;
    // Events older than this, and all but the newest MaxEvents, are dropped.
    static constexpr int64_t EventLifetime = 2500;
    static constexpr size_t MaxEvents = 32;

    // Whether the effect played less than RepeatInterval ago.
    bool isThrottled(uint16_t effectId, int64_t now);
    void notePlayed(uint16_t effectId, int64_t now) { m_lastPlayedTimes[effectId] = now; }
    // The effects whose play time is remembered.
    size_t rememberedEffectCount() const { return m_lastPlayedTimes.size(); }

    // Appends an event after the old ones are dropped.
    void recordEvent(SoundDebugEvent event, int64_t now);
    void trimEvents(int64_t now);
    // Oldest first.
    const std::deque<SoundDebugEvent>& getEvents() const { return m_events; }

    // Forgets the play times and the events.
    void clear();

private:
    absl::flat_hash_map<uint16_t, int64_t> m_lastPlayedTimes;
    int64_t m_lastPurgeTime = 0;
    std::deque<SoundDebugEvent> m_events;
};
