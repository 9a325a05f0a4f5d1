#pragma once

#include <cstdint>
#include <memory>

#include "client/map/Position.h"
#include "client/things/Light.h"
#include "framework/core/Point.h"
#include "framework/lua/LuaObject.h"

class Creature;
class LightView;
class Thing;
struct InputEvent;
using CreaturePtr = std::shared_ptr<Creature>;
using LightViewPtr = std::shared_ptr<LightView>;
using ThingPtr = std::shared_ptr<Thing>;

// The view of the map that one map widget shows. What the map tells it marks
// what the next frame must refresh: the visible tiles, the drawing frame, the
// cover caches; the camera follows a creature or stays where it is put.
class MapView : public LuaObject
{
public:
    MapView();
    ~MapView() override;

    // The map's notifications, on the logic thread.
    void onCameraMove(const Point& offset);
    void onMapCenterChange(const Position& newPosition, const Position& oldPosition);
    // 0 a thing was added, 1 removed, 2 the tile was cleaned or a creature left it.
    void onTileUpdate(const Position& position, const ThingPtr& thing, int operation);
    void onGlobalLightChange(const Light& light);
    void onFloorChange(uint8_t newFloor, uint8_t oldFloor);
    void onInputEvent(const InputEvent& event);

    // No creature keeps the camera where the last one was.
    void followCreature(const CreaturePtr& creature);
    void setCameraPosition(const Position& position);
    Position getCameraPosition() const;
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }

    // The world light, at least the minimum ambient light, into the light view.
    void refreshAmbientLight();
    const LightViewPtr& getLightView() const { return m_lightView; }
    void setMinimumAmbientLight(float intensity) { m_minimumAmbientLight = intensity; }
    void setDrawLights(bool drawLights) { m_drawLights = drawLights; }
    bool isDrawingLights() const { return m_drawLights; }

    bool isShiftPressed() const { return m_shiftPressed; }

    bool areVisibleTilesDirty() const { return m_visibleTilesDirty; }
    bool isDrawingFrameDirty() const { return m_drawingFrameDirty; }
    bool mustResetCoveredCache() const { return m_resetCoveredCache; }

private:
    CreaturePtr m_followingCreature;
    Position m_customCameraPosition;
    Position m_lastCameraPosition;
    LightViewPtr m_lightView;
    float m_minimumAmbientLight = 0.0f;
    bool m_follow = true;
    bool m_drawLights = true;
    bool m_shiftPressed = false;
    bool m_visibleTilesDirty = true;
    bool m_drawingFrameDirty = true;
    bool m_resetCoveredCache = true;
};

using MapViewPtr = std::shared_ptr<MapView>;
