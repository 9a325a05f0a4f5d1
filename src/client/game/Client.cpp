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
#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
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
    g_app.setOnlineTest([] { return g_game.isOnline(); });
    g_app.setUiRenderer([this](DrawPoolType type) {
        if (type == FOREGROUND_UI)
            m_startScreen.render();
    });
}

void Client::terminate()
{
    m_gameMapWidget = nullptr;
    g_app.setUiRenderer(nullptr);
    g_app.setOnlineTest(nullptr);
    m_startScreen.reset();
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

std::shared_ptr<ApplicationDrawEvents> Client::drawEvents()
{
    // Aliases nothing: g_client lives as long as the program.
    return std::shared_ptr<ApplicationDrawEvents>(std::shared_ptr<void>(), &g_client);
}

void Client::preloadFrame()
{
    // Here: the game map widget updates its map view.
}

void Client::drawPool(DrawPoolType type)
{
    if (type == FOREGROUND_UI)
        m_startScreen.render();
    // Here: the game map widget draws the map, light and foreground pools.
}

bool Client::canDrawPool(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    switch (type) {
    case MAP:
        return g_game.isOnline();
    case CREATURE_INFORMATION:
    case FOREGROUND_MAP:
        return g_game.isOnline() && pool && pool->canRepaint();
    case LIGHT:
        // Here: while online, when the game map widget draws lights.
        return false;
    case FOREGROUND_UI:
        return pool && pool->canRepaint();
    default:
        return false;
    }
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

void Client::doMapScreenshot(std::string)
{
    // Here: with the game map widget held, the MAP pool's frame buffer writes it.
}
