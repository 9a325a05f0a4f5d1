#pragma once

#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundManager.h"

#include <absl/container/flat_hash_map.h>

#include <optional>
#include <vector>

// The game as a test sets it, a small world of tiles holding item ids,
// installed on a sound manager (g_sounds unless another is given) while the
// object lives.
class GameHookDouble : public SoundGameHook
{
public:
    explicit GameHookDouble(SoundManager& sounds = g_sounds) : m_sounds(sounds) { m_sounds.setGameHook(this); }
    ~GameHookDouble() override { m_sounds.setGameHook(nullptr); }
    GameHookDouble(const GameHookDouble&) = delete;
    GameHookDouble& operator=(const GameHookDouble&) = delete;

    uint16_t getClientVersion() const override { return clientVersion; }
    uint16_t getProtocolVersion() const override { return protocolVersion; }
    uint8_t getMapMaxZ() const override { return maxZ; }
    std::optional<MapPosition> getLocalPlayerPosition() const override { return player; }
    bool getTileItemIds(const MapPosition& position, std::vector<uint32_t>& itemIds) const override
    {
        ++tileReads;
        const auto tile = tiles.find(position);
        if (tile == tiles.end()) {
            itemIds.clear();
            return false;
        }
        itemIds = tile->second;
        return true;
    }

    uint16_t clientVersion = 1320;
    uint16_t protocolVersion = 1320;
    uint8_t maxZ = 15;
    std::optional<MapPosition> player;
    // Item ids in stack order; a square without an entry has no tile.
    absl::flat_hash_map<MapPosition, std::vector<uint32_t>> tiles;
    mutable size_t tileReads = 0;

private:
    SoundManager& m_sounds;
};
