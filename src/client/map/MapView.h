#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/Light.h"
#include "client/map/Map.h"
#include "client/map/MapDrawInfo.h"
#include "client/map/Position.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/core/Timer.h"
#include "framework/lua/LuaObject.h"

class Creature;
class LightView;
class PainterShaderProgram;
class Texture;
class Thing;
class Tile;
struct InputEvent;
using CreaturePtr = std::shared_ptr<Creature>;
using LightViewPtr = std::shared_ptr<LightView>;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;
using ThingPtr = std::shared_ptr<Thing>;
using TilePtr = std::shared_ptr<Tile>;

namespace Zrc {

// Which floors above the camera a view shows.
enum FloorViewMode : uint8_t
{
    // The highest floor not hidden by what lies above the camera.
    FloorViewNormal = 0,
    // The same, fading floors in and out when that floor changes.
    FloorViewFade = 1,
    // Nothing above the camera floor.
    FloorViewLocked = 2,
    // Every floor from the top down above ground, without looking at cover.
    FloorViewAlways = 3,
    // As normal, with the floors above drawn translucent.
    FloorViewAlwaysTransparent = 4,
};

enum AntialiasingMode : uint8_t
{
    AntialiasingDisabled = 0,
    AntialiasingEnabled = 1,
    // Smoothed, and drawn at twice the scale.
    AntialiasingSmoothRetro = 2,
};

}

// The view of the map that one map widget shows: its camera, the floors and
// tiles it draws (collected in drawing order when something changed), the
// geometry that turns map positions into frame-buffer pixels and back, the
// pointer's selection and cursor, the light and the map shader. Lives on the
// logic thread; the light and foreground passes read it from workers while
// the map pass runs, and the shader state is shared with the main thread.
class MapView : public LuaObject
{
public:
    // What one floor holds after a refresh: the tiles to draw, in drawing
    // order, the tiles that block light, and the floor's fading clock.
    struct VisibleFloor
    {
        std::vector<TilePtr> shades;
        std::vector<TilePtr> tiles;
        Timer fadingTimer;

        void clear()
        {
            shades.clear();
            tiles.clear();
        }
    };

    // 0 none, 1 floors appearing, 2 floors disappearing.
    enum FadeType : uint8_t { FadeNone = 0, FadeIn = 1, FadeOut = 2 };

    MapView();
    ~MapView() override;

    // ---- Geometry (MapView.cpp) ----
    void setVisibleDimension(const Size& visibleDimension);
    // The next dimension is checked and applied even when it is the current
    // one (the viewport-edge request changed); a refused one keeps the old.
    void invalidateVisibleDimension() { m_visibleDimensionStale = true; }
    const Size& getVisibleDimension() const { return m_visibleDimension; }
    const Size& getDrawDimension() const { return m_drawDimension; }
    uint16_t getTileSize() const { return m_tileSize; }
    const Point& getVirtualCenterOffset() const { return m_virtualCenterOffset; }
    const Rect& getFrameRect() const { return m_frameRect; }
    const AwareArea& getViewport() const { return m_viewport; }
    bool isCollectingInParallel() const { return m_multithreading; }
    void setAntiAliasingMode(Zrc::AntialiasingMode mode);
    Zrc::AntialiasingMode getAntiAliasingMode() const { return m_antiAliasingMode; }
    // While limited, a dimension beyond twice the map's aware area is refused.
    void setLimitVisibleDimension(bool limit) { m_limitVisibleDimension = limit; }
    bool isLimitedVisibleDimension() const { return m_limitVisibleDimension; }
    // The request; the view draws beyond its viewport when asked or when its
    // dimension exceeds the aware area.
    void setDrawViewportEdge(bool draw) { m_drawViewportEdge = draw; }
    bool isDrawingViewportEdge() const { return m_forceDrawViewportEdge; }

    // ---- Camera (MapView.cpp) ----
    Position getCameraPosition() const;
    // No creature keeps the camera where the last one was.
    void followCreature(const CreaturePtr& creature);
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    bool isFollowingCreature() const { return m_followingCreature && m_follow; }
    void setCameraPosition(const Position& position);
    // Moves the custom camera by pixels, whole tiles at a time.
    void movePixels(int dx, int dy);
    const Point& getMoveOffset() const { return m_moveOffset; }

    // ---- Per frame (MapView.cpp) ----
    // The widget's drawing area in window pixels.
    void updateRect(const Rect& rect);
    void prepareFrame();
    void requestVisibleTilesCacheUpdate() { m_visibleTilesDirty = true; }
    void requestUpdateDrawInfo() { m_drawingFrameDirty = true; }
    const MapDrawInfo& getDrawInfo() const { return m_drawInfo; }

    // ---- Transforms (MapView.cpp) ----
    // The frame-buffer point of a position seen from the camera.
    Point transformPositionTo2D(const Position& position) const
    {
        return transformPositionTo2D(position, m_drawInfo.camera);
    }
    Point transformPositionTo2D(const Position& position, const Position& camera) const
    {
        const int floors = static_cast<int>(camera.z) - static_cast<int>(position.z);
        return {(position.x - camera.x + m_virtualCenterOffset.x - floors) * m_tileSize,
                (position.y - camera.y + m_virtualCenterOffset.y - floors) * m_tileSize};
    }
    // The map position under a window point; invalid outside the map. Both
    // are here so that a caller takes the position's fields where they are
    // made: returned from a call, its floor byte is stored and read back
    // within a wider word, which stalls.
    Position getPosition(const Point& windowPoint)
    {
        const float density = windowDensity();
        const Point point = density == 1.0f ? windowPoint : windowPoint * density;
        if (!m_drawInfo.rect.containsPoint(point))
            return {};
        return getPosition(point - m_drawInfo.rect.getTopLeft(), m_drawInfo.rect.getSize());
    }
    Position getPosition(const Point& point, const Size& mapSize)
    {
        const Position camera = getCameraPosition();
        // Without a size or a tile there is no square under any point.
        if (!camera.isDefined() || mapSize.width() <= 0 || mapSize.height() <= 0 || m_tileSize == 0)
            return {};

        const Rect source = calcFramebufferSource(mapSize);
        const float sx = static_cast<float>(source.getWidth()) / static_cast<float>(mapSize.width());
        const float sy = static_cast<float>(source.getHeight()) / static_cast<float>(mapSize.height());
        const Point framebuffer = Point(static_cast<int>(static_cast<float>(point.x) * sx),
                                        static_cast<int>(static_cast<float>(point.y) * sy)) +
            source.getTopLeft();
        const Point cell(framebuffer.x / m_tileSize, framebuffer.y / m_tileSize);
        const Point tile = m_virtualCenterOffset - Point(m_drawDimension.width(), m_drawDimension.height()) + cell +
            Point(2, 2);
        // Before the map's origin on either axis there is no square.
        const int64_t x = int64_t{camera.x} + tile.x;
        const int64_t y = int64_t{camera.y} + tile.y;
        if (x < 0 || y < 0)
            return {};
        return {static_cast<int32_t>(x), static_cast<int32_t>(y), camera.z};
    }
    Rect calcFramebufferSource(const Size& destSize) const;
    bool isInRange(const Position& position, bool resolveFloor = false) const
    {
        const Position camera = getCameraPosition();
        const AwareArea& area = m_drawInfo.awareArea;
        Position p = position;
        if (p.z != camera.z) {
            if (!resolveFloor || !p.shiftFloor(static_cast<int8_t>(p.z - camera.z)))
                return false;
        }
        return int64_t{camera.x} - (area.left - 1) <= p.x && p.x <= int64_t{camera.x} + (area.right - 2) &&
            int64_t{camera.y} - (area.top - 1) <= p.y && p.y <= int64_t{camera.y} + (area.bottom - 2);
    }

    // ---- Floors and visible tiles (MapViewFloors.cpp) ----
    void setFloorViewMode(Zrc::FloorViewMode mode);
    Zrc::FloorViewMode getFloorViewMode() const { return m_floorViewMode; }
    void setFloorFading(uint16_t milliseconds) { m_floorFading = milliseconds; }
    uint16_t getFloorFading() const { return m_floorFading; }
    void lockVisibleFloor(int floor);
    void unlockVisibleFloor();
    uint8_t calcFirstVisibleFloor(bool checkLimitsFloorsView) const;
    uint8_t calcLastVisibleFloor() const;
    uint8_t getCachedFirstVisibleFloor() const { return m_cachedFirstVisibleFloor; }
    uint8_t getCachedLastVisibleFloor() const { return m_cachedLastVisibleFloor; }
    // The deepest and highest floors holding collected tiles.
    uint8_t getFloorMin() const { return m_floorMin; }
    uint8_t getFloorMax() const { return m_floorMax; }
    bool isFading() const;
    float getFadeLevel(uint8_t z) const;
    FadeType getFadeType() const { return m_fadeType; }
    void updateVisibleTiles();
    const VisibleFloor& getVisibleFloor(uint8_t z) const { return m_floors[z]; }
    bool areVisibleTilesDirty() const { return m_visibleTilesDirty; }
    bool isDrawingFrameDirty() const { return m_drawingFrameDirty; }
    bool mustResetCoveredCache() const { return m_resetCoveredCache; }

    // ---- Notifications from the map, on the logic thread ----
    void onCameraMove(const Point& offset);
    void onMapCenterChange(const Position& newPosition, const Position& oldPosition);
    // 0 a thing was added, 1 removed, 2 the tile was cleaned or a creature left it.
    void onTileUpdate(const Position& position, const ThingPtr& thing, int operation);
    void onGlobalLightChange(const Light& light);
    void onFloorChange(uint8_t newFloor, uint8_t oldFloor);
    void onInputEvent(const InputEvent& event);

    // ---- Selection and pointer (MapViewSelection.cpp) ----
    void selectTileAt(const Position& position);
    void clearSelectedTile();
    void updateSelectedTile(const Position& position);
    const TilePtr& getSelectedTile() const { return m_selectedTile; }
    const Position& getSelectedPosition() const { return m_selectedPosition; }
    void setDrawHighlightTarget(bool enable);
    bool isDrawingHighlightTarget() const { return m_drawHighlightTarget; }
    bool isShiftPressed() const { return m_shiftPressed; }
    // The tile a click at the position means, through the visible floors.
    TilePtr getTopTile(Position position);
    void updateMouseCursor(const Position& position);
    void setMousePosition(const Position& position) { m_mousePosition = position; }
    const Position& getMousePosition() const { return m_mousePosition; }
    void setCursorAnimations(bool enable) { m_cursorAnimations = enable; }
    bool isUsingCursorAnimations() const { return m_cursorAnimations; }
    std::vector<CreaturePtr> getSpectators(bool multiFloor = false);
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor = false);
    // The tiles whose timers and texts the foreground pass draws.
    void addForegroundTile(const TilePtr& tile);
    void removeForegroundTile(const TilePtr& tile);
    void clearForegroundTiles() { m_foregroundTiles.clear(); }
    const std::vector<TilePtr>& getForegroundTiles() const { return m_foregroundTiles; }
    // An empty path drops the crosshair.
    void setCrosshairTexture(const std::string& path);
    const TexturePtr& getCrosshairTexture() const { return m_crosshairTexture; }

    // ---- Lights (MapViewSelection.cpp) ----
    void setDrawLights(bool enable);
    // Lights on and the world dark.
    bool isDrawingLights() const;
    // The world light, at least the minimum ambient light, into the light view.
    void refreshAmbientLight();
    const LightViewPtr& getLightView() const { return m_lightView; }
    void setMinimumAmbientLight(float intensity);
    float getMinimumAmbientLight() const { return m_minimumAmbientLight; }
    void setShadowFloorIntensity(float intensity);
    float getShadowFloorIntensity() const { return m_shadowFloorIntensity; }

    // ---- Draw options ----
    void setDrawNames(bool enable) { m_drawNames = enable; }
    bool isDrawingNames() const { return m_drawNames; }
    void setDrawHealthBars(bool enable) { m_drawHealthBars = enable; }
    bool isDrawingHealthBars() const { return m_drawHealthBars; }
    void setDrawManaBar(bool enable) { m_drawManaBar = enable; }
    bool isDrawingManaBar() const { return m_drawManaBar; }
    void setDrawHarmony(bool enable) { m_drawHarmony = enable; }
    bool isDrawingHarmony() const { return m_drawHarmony; }
    // The draw flags of the map pass.
    uint32_t getDrawFlags() const;

    // ---- Map shader (MapViewShader.cpp) ----
    // The switch itself runs on the main thread: the current shader fades out
    // over fadeOut seconds, then the new one fades in over fadeIn.
    void setShader(const std::string& name, float fadeIn = 0.0f, float fadeOut = 0.0f);
    PainterShaderProgramPtr getShader() const;
    PainterShaderProgramPtr getNextShader() const;
    bool isSwitchingShader() const;

    // What the shader hooks need of one frame, copied while it is prepared so
    // that the main thread reads nothing the logic thread changes.
    struct ShaderFrame
    {
        Position camera;
        Rect srcRect;
        Size frameSize;
        Size drawDimension;
        uint16_t tileSize = 0;
        Point virtualCenterOffset;
        float scaleFactor = 1.0f;
    };
    // The values of the map shader's four uniforms for a frame.
    struct ShaderUniforms
    {
        float mapZoom = 1.0f;
        PointF walkOffset;
        PointF centerCoord;
        PointF globalCoord;
    };
    static ShaderUniforms computeShaderUniforms(const ShaderFrame& frame, const Position& cameraAtSwitch);
    // Main thread, as the map's frame buffer is drawn: advances the cross-fade
    // and answers the opacity and the shader to draw with (none for none).
    float stepShaderFade(PainterShaderProgramPtr& shader, Position& cameraAtSwitch);

    // ---- Drawing (MapViewDraw.cpp) ----
    // The MAP pass; pointerActive while the widget is hovered or the mouse grabbed.
    void drawFloors(bool pointerActive);
    void drawLights();
    // The FOREGROUND_MAP pass; rect is the widget's map rectangle.
    void drawForeground(const Rect& rect);
    // Queues, at the end of the MAP pass, the hooks that draw the map's frame
    // buffer through the map shader.
    void registerEvents();
    bool isPointerOverMap() const { return m_lastPointerInside; }

private:
    // The window's display density.
    static float windowDensity();
    void updateGeometry(const Size& visibleDimension);
    void collectVisibleTiles(std::vector<VisibleFloor>& floors, int firstDiagonal, int endDiagonal,
                             uint8_t collectFirst, bool checkCovered, std::vector<TilePtr>* linking,
                             uint8_t& floorMin, uint8_t& floorMax);
    void collectInParallel(int diagonals, uint8_t collectFirst, bool checkCovered);
    void onFadeInFinished() { m_visibleTilesDirty = true; }
    Size lightViewSize() const;

    // Camera.
    CreaturePtr m_followingCreature;
    Position m_customCameraPosition;
    Position m_lastCameraPosition;
    Point m_moveOffset;
    bool m_follow = true;

    // Geometry.
    Size m_visibleDimension;
    bool m_visibleDimensionStale = false;
    Size m_drawDimension;
    uint16_t m_tileSize = 0;
    Point m_virtualCenterOffset;
    Rect m_frameRect;
    AwareArea m_viewport;
    Zrc::AntialiasingMode m_antiAliasingMode = Zrc::AntialiasingDisabled;

    // Floors.
    uint8_t m_lockedFirstVisibleFloor = 255;
    uint8_t m_cachedFirstVisibleFloor = 0;
    uint8_t m_cachedLastVisibleFloor = 0;
    uint8_t m_floorMin = 0;
    uint8_t m_floorMax = 0;
    Zrc::FloorViewMode m_floorViewMode = Zrc::FloorViewNormal;
    uint16_t m_floorFading = 500;
    FadeType m_fadeType = FadeNone;
    bool m_fadeFinished = false;
    std::vector<VisibleFloor> m_floors;
    // The parallel collection cuts the diagonals into ranges of about equal
    // squares, several a worker, taken in turn by the workers and the waiting
    // thread; range i holds the diagonals from m_rangeStarts[i] up to [i + 1],
    // its own floors and its floor span.
    struct CollectedRange
    {
        std::vector<VisibleFloor> floors;
        // Its tiles that link neighbours, once every tile is unlinked.
        std::vector<TilePtr> linking;
        uint8_t floorMin = 0;
        uint8_t floorMax = 0;
    };
    std::vector<CollectedRange> m_collectedRanges;
    std::vector<int> m_rangeStarts;
    // The lists of the last parallel collection, their tiles let go by the
    // workers while the new lists fill; kept for their capacity.
    std::vector<VisibleFloor> m_releasedFloors;

    bool m_visibleTilesDirty = true;
    bool m_drawingFrameDirty = true;
    bool m_resetCoveredCache = true;
    bool m_multithreading = false;

    // Draw options.
    bool m_drawNames = true;
    bool m_drawHealthBars = true;
    bool m_drawManaBar = true;
    bool m_drawHarmony = true;
    bool m_drawLights = true;
    bool m_limitVisibleDimension = true;
    bool m_drawViewportEdge = false;
    bool m_forceDrawViewportEdge = false;
    bool m_drawHighlightTarget = false;
    bool m_cursorAnimations = true;
    float m_minimumAmbientLight = 0.0f;
    float m_shadowFloorIntensity = 0.0f;

    // Pointer and selection.
    Position m_mousePosition;
    Position m_selectedPosition;
    TilePtr m_selectedTile;
    bool m_shiftPressed = false;
    bool m_lastPointerInside = false;
    TexturePtr m_crosshairTexture;
    std::vector<TilePtr> m_foregroundTiles;

    // Map shader, shared with the main thread.
    mutable std::mutex m_shaderMutex;
    PainterShaderProgramPtr m_shader;
    PainterShaderProgramPtr m_nextShader;
    bool m_shaderSwitchDone = true;
    float m_fadeInTime = 0.0f;
    float m_fadeOutTime = 0.0f;
    Timer m_shaderFadeTimer;
    Position m_shaderSwitchCameraPosition;

    MapDrawInfo m_drawInfo;
    LightViewPtr m_lightView;
};

using MapViewPtr = std::shared_ptr<MapView>;
