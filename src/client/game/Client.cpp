#include "client/game/Client.h"

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameConfig.h"
#include "client/game/GameSoundHook.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/things/AttachedEffectManager.h"
#include "framework/graphics/ShaderManager.h"

Client g_client;

void Client::init()
{
    registerLuaFunctions();
    g_gameConfig.loadConfig();
    g_map.init();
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
    g_map.terminate();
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
