#pragma once

#include "framework/sound/SoundGameHook.h"

// What the sound logic reads of the game session: its versions, the deepest
// floor, the local player and the items on the map. The client installs it on g_sounds when it
// starts and removes it when it stops.
class GameSoundHook : public SoundGameHook
{
public:
    uint16_t getClientVersion() const override;
    uint16_t getProtocolVersion() const override;
    uint8_t getMapMaxZ() const override;
    std::optional<MapPosition> getLocalPlayerPosition() const override;
    bool getTileItemIds(const MapPosition& position, std::vector<uint32_t>& itemIds) const override;
};

void installGameSoundHook();
void removeGameSoundHook();
