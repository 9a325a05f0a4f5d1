#include "client/game/Client.h"

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/game/GameSoundHook.h"
#include "client/map/Minimap.h"
#include "client/things/AttachedEffectManager.h"
#include "framework/graphics/ShaderManager.h"

Client g_client;

void Client::init()
{
    registerLuaFunctions();
    g_gameConfig.loadConfig();
    // Here: the map (window input hook, max z + 1 floors, the aware area).
    g_minimap.init();
    g_game.init();
    // The sound logic reads the game's versions, floors and player from here on.
    installGameSoundHook();
    g_shaders.init();
    g_sprites.init();
    g_spriteAppearances.init();
    g_things.init();
}

void Client::terminate()
{
    m_gameMapWidget = nullptr;
    g_game.terminate();
    removeGameSoundHook();
    // Here: the map's dynamic things, ambient sounds and tiles are removed.
    g_minimap.terminate();
    g_things.terminate();
    g_sprites.terminate();
    g_spriteAppearances.terminate();
    g_shaders.terminate();
    g_attachedEffects.clear();
    // Here: the paperdoll templates are cleared.
    g_gameConfig.terminate();
}

void Client::onAsyncTextureLoadingChanged(bool)
{
    g_sprites.reopenStreams();
}
