#pragma once

#include "framework/sound/MapPosition.h"

#include <cstdint>
#include <optional>
#include <vector>

// What the sound logic reads of the game. The game lives in the client, above
// this layer: the client installs its answers on the sound manager at start-up
// and removes them at shutdown. Without a hook the versions read 0, the
// deepest floor is 15 and there is no local player and no tile.
class SoundGameHook
{
public:
    virtual ~SoundGameHook() = default;

    virtual uint16_t getClientVersion() const = 0;
    virtual uint16_t getProtocolVersion() const = 0;
    // The deepest floor number.
    virtual uint8_t getMapMaxZ() const = 0;
    // None before a game has started.
    virtual std::optional<MapPosition> getLocalPlayerPosition() const = 0;
    // The client ids of the items on the square, in stack order, written over
    // itemIds (kept to reuse its memory); false when the map has no tile there.
    virtual bool getTileItemIds(const MapPosition& /*position*/, std::vector<uint32_t>& itemIds) const
    {
        itemIds.clear();
        return false;
    }
};
