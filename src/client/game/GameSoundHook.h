#pragma once

#include "framework/sound/SoundGameHook.h"

// What the sound logic reads of the game session: its versions, the deepest
// floor and the local player. The client installs it on g_sounds when it
// starts and removes it when it stops.
class GameSoundHook : public SoundGameHook
{
public:
    uint16_t getClientVersion() const override;
    uint16_t getProtocolVersion() const override;
    uint8_t getMapMaxZ() const override;
    // The game has no local player yet.
    std::optional<MapPosition> getLocalPlayerPosition() const override { return std::nullopt; }
};

void installGameSoundHook();
void removeGameSoundHook();
