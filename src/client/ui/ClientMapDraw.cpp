#include "client/core/GameConfig.h"
#include "client/game/Client.h"
#include "client/game/Game.h"
#include "client/map/MapSession.h"
#include "client/map/MapView.h"
#include "client/ui/UIMap.h"
#include "client/world/AttachableObject.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/ui/UIManager.h"

// The client's draws of the game map widget, and the game map widget as what
// the world and the map below ask for.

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

// Widgets attached to things and tiles live under the game map widget.
const bool attachedWidgetParentSourceInstalled = [] {
    installAttachedWidgetParentSource([]() -> UIWidgetPtr { return g_client.getGameMapWidget(); });
    return true;
}();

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
