#include "client/game/Client.h"

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/game/GameSoundHook.h"
#include "client/map/Map.h"
#include "client/map/Minimap.h"
#include "client/world/PaperdollManager.h"
#include "client/world/AttachedEffectManager.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/ShaderManager.h"

Client g_client;

namespace {

// The world draws effects and missiles with g_client's alphas; a client
// assigned anew brings its own values along.
const bool effectAlphasInstalled = [] {
    installEffectAlphas(&g_client.getEffectAlphas());
    return true;
}();

}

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
    g_app.setOnlineTest([] { return g_game.isOnline(); });
}

void Client::terminate()
{
    m_gameMapWidget = nullptr;
    m_taskMapWidget = nullptr;
    g_app.setOnlineTest(nullptr);
    g_game.terminate();
    removeGameSoundHook();
    g_map.terminate();
    g_minimap.terminate();
    g_things.terminate();
    g_sprites.terminate();
    g_spriteAppearances.terminate();
    g_shaders.terminate();
    g_attachedEffects.clear();
    g_paperdolls.clear();
    g_gameConfig.terminate();
}

std::shared_ptr<ApplicationDrawEvents> Client::drawEvents()
{
    // Aliases nothing: g_client lives as long as the program.
    return std::shared_ptr<ApplicationDrawEvents>(std::shared_ptr<void>(), &g_client);
}

bool Client::isLoadingAsyncTexture()
{
    return g_game.isUsingProtobuf();
}

bool Client::isUsingProtobuf()
{
    return g_game.isUsingProtobuf();
}

void Client::onAsyncTextureLoadingChanged(bool)
{
    g_sprites.reopenStreams();
}
