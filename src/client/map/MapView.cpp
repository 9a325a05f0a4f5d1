#include "client/map/MapView.h"

#include "client/game/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "client/things/Creature.h"
#include "framework/platform/InputEvent.h"

#include <algorithm>

MapView::MapView() : m_lightView(std::make_shared<LightView>(Size())) {}

MapView::~MapView() = default;

void MapView::onCameraMove(const Point&)
{
    m_drawingFrameDirty = true;
}

void MapView::onMapCenterChange(const Position&, const Position&)
{
    m_visibleTilesDirty = true;
}

void MapView::onTileUpdate(const Position&, const ThingPtr& thing, int operation)
{
    // A thing that hid what lies below may have uncovered tiles.
    if (operation == 1 && thing) {
        const ThingType* type = thing->getThingType();
        if (type && type->isOpaque())
            m_resetCoveredCache = true;
    }
    // Added and removed things show by themselves: the lists hold the live tiles.
    // Here: a cleaned tile also drops the selection made on it.
    if (operation == 2)
        m_visibleTilesDirty = true;
}

void MapView::onGlobalLightChange(const Light&)
{
    refreshAmbientLight();
}

void MapView::onFloorChange(uint8_t, uint8_t)
{
    refreshAmbientLight();
}

void MapView::onInputEvent(const InputEvent& event)
{
    const bool shift = (event.keyboardModifiers & Fw::KeyboardShiftModifier) != 0;
    // Here: a change also clears the selection, which the map widget makes.
    m_shiftPressed = shift;
}

void MapView::followCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    if (!creature) {
        // The camera stays where it was.
        setCameraPosition(m_followingCreature ? m_followingCreature->getPosition() : g_map.getCentralPosition());
        return;
    }
    m_followingCreature = creature;
    m_lastCameraPosition = Position();
    m_follow = true;
    m_visibleTilesDirty = true;
}

void MapView::setCameraPosition(const Position& position)
{
    m_followingCreature = nullptr;
    m_follow = false;
    m_customCameraPosition = position;
    m_visibleTilesDirty = true;
}

Position MapView::getCameraPosition() const
{
    return isFollowingCreature() ? m_followingCreature->getPosition() : m_customCameraPosition;
}

void MapView::refreshAmbientLight()
{
    const Position camera = getCameraPosition();
    // Underground no daylight reaches.
    Light light = camera.z > g_gameConfig.getMapSeaFloor() ? Light() : g_map.getAmbientLight();
    const int minimum = static_cast<int>(m_minimumAmbientLight * 255);
    light.intensity = static_cast<uint8_t>(std::clamp<int>(std::max<int>(light.intensity, minimum), 0, 255));
    m_lightView->setGlobalLight(light);
    m_lightView->setEnabled(m_drawLights);
}
