#include "client/game/Client.h"

#include "client/assets/SpriteAppearances.h"
#include "client/assets/SpriteManager.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/core/GameConfig.h"
#include "client/game/GameSoundHook.h"
#include "client/map/Map.h"
#include "client/map/MapSession.h"
#include "client/map/Minimap.h"
#include "client/world/PaperdollManager.h"
#include "client/world/AttachedEffectManager.h"
#include "client/ui/UIMap.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/DrawPool.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/ui/UIManager.h"

Client g_client;

namespace {

// The tiles' texts and timers join the game map widget's view; the map below
// asks for it through this.
const bool gameMapViewSourceInstalled = [] {
    installGameMapViewSource([]() -> MapViewPtr {
        const UIMapPtr widget = g_client.getGameMapWidget();
        return widget ? widget->getMapView() : nullptr;
    });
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

void Client::preloadFrame()
{
    if (!m_gameMapWidget)
        return;
    if (m_gameMapWidget->isDestroyed()) {
        m_gameMapWidget = nullptr;
        return;
    }
    m_gameMapWidget->updateMapRect();
}

void Client::settleGameMapWidget()
{
    if (!g_game.isOnline())
        m_gameMapWidget = nullptr;
    m_taskMapWidget = m_gameMapWidget;
}

void Client::drawPool(DrawPoolType type)
{
    if (type == FOREGROUND_UI) {
        g_ui.render(FOREGROUND_UI);
        if (!g_game.isOnline())
            m_gameMapWidget = nullptr;
        return;
    }
    if (!g_game.isOnline())
        return;
    if (type == MAP) {
        if (m_gameMapWidget && m_gameMapWidget->isDestroyed())
            m_gameMapWidget = nullptr;
        if (!m_gameMapWidget) {
            if (const UIWidgetPtr& root = g_ui.getRootWidget())
                m_gameMapWidget = std::dynamic_pointer_cast<UIMap>(root->recursiveGetChildById("gameMapPanel"));
        }
        if (m_gameMapWidget)
            m_gameMapWidget->draw(MAP);
        return;
    }
    // Pending text changes land before the texts are drawn, and also while
    // no map widget shows them, so that they do not pile up.
    if (type == FOREGROUND_MAP)
        g_textDispatcher.poll();
    // A worker task: it draws with the copy taken before it started.
    const UIMapPtr& widget = m_taskMapWidget;
    if (!widget || widget->isDestroyed())
        return;
    if (type == FOREGROUND_MAP)
        widget->draw(CREATURE_INFORMATION);
    widget->draw(type);
}

bool Client::canDrawPool(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    switch (type) {
    case MAP:
        // Asked once a frame before its tasks start.
        settleGameMapWidget();
        return g_game.isOnline();
    case CREATURE_INFORMATION:
    case FOREGROUND_MAP:
        return g_game.isOnline() && pool && pool->canRepaint();
    case LIGHT:
        return g_game.isOnline() && m_taskMapWidget && m_taskMapWidget->getMapView()->isDrawingLights();
    case FOREGROUND_UI:
        // The first question of every frame.
        settleGameMapWidget();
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

void Client::doMapScreenshot(std::string fileName)
{
    if (!m_gameMapWidget)
        return;
    const DrawPool* pool = g_drawPool.get(MAP);
    if (!pool || !pool->getFrameBuffer())
        return;
    if (fileName.empty())
        fileName = "screenshot_map.png";
    const auto crop = static_cast<uint16_t>(g_gameConfig.getSpriteSize() * 3);
    pool->getFrameBuffer()->doScreenshot(std::move(fileName), crop, crop);
}
