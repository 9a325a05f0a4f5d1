#pragma once

#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundManager.h"

#include <optional>

// The game as a test sets it, installed on a sound manager (g_sounds unless
// another is given) while the object lives.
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

    uint16_t clientVersion = 1320;
    uint16_t protocolVersion = 1320;
    uint8_t maxZ = 15;
    std::optional<MapPosition> player;

private:
    SoundManager& m_sounds;
};
