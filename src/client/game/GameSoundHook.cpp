#include "client/game/GameSoundHook.h"

#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "framework/sound/SoundManager.h"

namespace {

const GameSoundHook s_hook;

}

uint16_t GameSoundHook::getClientVersion() const
{
    return g_game.getClientVersion();
}

uint16_t GameSoundHook::getProtocolVersion() const
{
    return g_game.getProtocolVersion();
}

uint8_t GameSoundHook::getMapMaxZ() const
{
    return g_gameConfig.getMapMaxZ();
}

void installGameSoundHook()
{
    g_sounds.setGameHook(&s_hook);
}

void removeGameSoundHook()
{
    g_sounds.setGameHook(nullptr);
}
