#pragma once

#include "framework/core/Point.h"
#include "framework/sound/MapPosition.h"
#include "framework/sound/ProtocolSoundHistory.h"

#include <cstdint>
#include <string>
#include <vector>

// One channel of ids 1 to 12; a channel never made reads at gain 1, enabled.
struct SoundDebugChannel
{
    uint32_t id = 0;
    std::string name;
    float gain = 1.0f;
    bool enabled = true;
    uint32_t activeSources = 0;
    // The sum of its playing sources' gains, each clamped to 0..1, capped at 1.
    float activity = 0;
};

// One playing source.
struct SoundDebugSource
{
    std::string name;
    std::string channelName;
    // "item-ambient" for an ambience loop, else by channel: "music",
    // "ambient", "protocol-main", "ui", "protocol-secondary", "direct" for
    // none, "channel" for any other.
    std::string kind;
    uint32_t channelId = 0;
    // Never negative.
    float gain = 0;
    Point position;
    bool relative = false;
    bool looping = false;
    bool streaming = false;
    bool combined = false;
};

// One ambience stream with counted items around the player.
struct SoundDebugItem
{
    // The first item on the nearest tile that the stream counts; 0 for none.
    uint16_t itemId = 0;
    uint32_t effectId = 0;
    uint32_t audioFileId = 0;
    uint32_t itemCount = 0;
    float distance = 0;
    MapPosition position;
    std::string fileName;
};

// What the sound system plays and why, as a copy: later changes do not reach it.
struct SoundDebugSnapshot
{
    bool audioEnabled = false;
    bool debugMode = false;
    // The "soundMaster" setting, 0..100.
    int32_t masterVolume = 100;
    float masterActivity = 0;
    int32_t totalSources = 0;
    std::vector<SoundDebugChannel> channels;
    // Louder first, then by channel id, then by name.
    std::vector<SoundDebugSource> sources;
    // Nearer first, then more items first.
    std::vector<SoundDebugItem> items;
    // Oldest first.
    std::vector<SoundDebugEvent> events;
};
