#include "client/ui/UIMap.h"

#include "client/game/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/Mouse.h"
#include "framework/ui/UIManager.h"

namespace {

// The MAP frame buffer's background while the camera is on the sea floor.
const Color SeaColor(39, 76, 165, 255);

}

UIMap::UIMap() : m_mapView(std::make_shared<MapView>())
{
    setPropertyFlag(PropDraggable, true);
    m_mapRect = Rect(0, 0, 1, 1);
    g_map.registerView(m_mapView);
}

UIMap::~UIMap()
{
    g_map.unregisterView(m_mapView);
}

void UIMap::draw(DrawPoolType type)
{
    switch (type) {
    case MAP: {
        const MapDrawInfo& info = m_mapView->getDrawInfo();
        const Color background =
            m_mapView->getCameraPosition().z == g_gameConfig.getMapSeaFloor() ? SeaColor : Color::black;
        const bool pointerActive = isHovered() || g_ui.isMouseGrabbed();
        g_drawPool.preDraw(
            MAP, [this, pointerActive] { m_mapView->drawFloors(pointerActive); },
            [this] { m_mapView->registerEvents(); }, info.rect, info.srcRect, background);
        // The creatures drew their information into it during the map pass.
        g_drawPool.preDraw(CREATURE_INFORMATION, [] {});
        break;
    }
    case LIGHT:
        g_drawPool.preDraw(LIGHT, [this] {
            const LightViewPtr& light = m_mapView->getLightView();
            light->resetFrame();
            m_mapView->drawLights();
            light->draw(m_mapView->getDrawInfo().rect, m_mapView->getDrawInfo().srcRect);
        });
        break;
    case FOREGROUND_MAP:
        g_drawPool.preDraw(FOREGROUND_MAP, [this] { m_mapView->drawForeground(m_mapviewRect); });
        break;
    default:
        break;
    }
}

void UIMap::updateMapRect()
{
    m_mapView->updateRect(m_mapviewRect);
    if (isHovered() && m_mapView->getMousePosition().isDefined())
        m_mapView->updateMouseCursor(m_mapView->getMousePosition());
    m_mapView->prepareFrame();
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    updateMapSize();
}

// The map fills the widget inside a one-pixel frame; the view fits its
// picture into that rectangle.
void UIMap::updateMapSize()
{
    Rect area = getPaddingRect();
    area.expand(-1);
    m_mapRect = area;
    const float density = g_window.getDisplayDensity();
    m_mapviewRect = Rect(m_mapRect.getTopLeft() * density, m_mapRect.getSize() * density);
}

void UIMap::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!hovered) {
        resetCursor();
        return;
    }
    if (const Position position = m_mapView->getPosition(g_window.getMousePosition()); position.isDefined())
        pointAt(position);
}

bool UIMap::onMouseMove(const Point& mousePos, const Point& mouseMoved)
{
    const Position position = m_mapView->getPosition(mousePos);
    if (!position.isDefined()) {
        if (isHovered())
            resetCursor();
        return false;
    }
    if (isHovered()) {
        if (m_mapView->getMousePosition() != position)
            pointAt(position);
        else
            m_mapView->updateMouseCursor(position);
    }
    return UIWidget::onMouseMove(mousePos, mouseMoved);
}

void UIMap::pointAt(const Position& position)
{
    m_mapView->updateSelectedTile(position);
    m_mapView->setMousePosition(position);
    m_mapView->updateMouseCursor(position);
}

void UIMap::resetCursor()
{
    if (!m_mapView->isUsingCursorAnimations() || g_mouse.isCursorChanged())
        return;
    if (const int id = g_mouse.getCursorId("default"); id != -1)
        g_window.setMouseCursor(id);
    else
        g_window.restoreMouseCursor();
}
