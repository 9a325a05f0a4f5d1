#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/map/MapView.h"
#include "framework/core/Rect.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/ui/UIWidget.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// The widget the game world is shown in. It owns one map view, registered
// with the map for as long as the widget lives; it fits the map into its
// rectangle at the zoom asked for, cuts a hole into the interface over it,
// and turns pointer points into map positions and back. Each frame it hands
// the view its rectangle and lets it prepare the map's draw pools.
class UIMap : public UIWidget
{
public:
    UIMap();
    ~UIMap() override;

    // Prepares the map's part of one pool (MAP also completes
    // CREATURE_INFORMATION, which the map pass fills).
    void draw(DrawPoolType type);
    // Before the pools are prepared: the view's rectangle, cursor and tiles.
    void updateMapRect();

    // ---- Zoom and geometry ----
    // Clamps into the limits; raises no event and answers false always.
    bool setZoom(int zoom);
    // Zoom counts visible rows: in shows fewer, out more.
    bool zoomIn();
    bool zoomOut();
    int getZoom() const { return m_zoom; }
    void setMaxZoomIn(uint16_t zoom) { m_maxZoomIn = zoom; }
    void setMaxZoomOut(uint16_t zoom) { m_maxZoomOut = zoom; }
    int getMaxZoomIn() const { return m_maxZoomIn; }
    int getMaxZoomOut() const { return m_maxZoomOut; }
    void setVisibleDimension(const Size& visibleDimension);
    Size getVisibleDimension() const { return m_mapView->getVisibleDimension(); }
    void setKeepAspectRatio(bool enable);
    bool isKeepAspectRatioEnabled() const { return m_keepAspectRatio; }
    void setLimitVisibleRange(bool limit);
    bool isLimitVisibleRangeEnabled() const { return m_limitVisibleRange; }
    void setLimitVisibleDimension(bool limit);
    bool isLimitedVisibleDimension() const { return m_mapView->isLimitedVisibleDimension(); }
    void setDrawViewportEdge(bool draw);
    bool isDrawingViewportEdge() const { return m_mapView->isDrawingViewportEdge(); }
    float getAspectRatio() const { return m_aspectRatio; }

    // ---- Camera and floors ----
    void movePixels(int x, int y) { m_mapView->movePixels(x, y); }
    void followCreature(const CreaturePtr& creature) { m_mapView->followCreature(creature); }
    void setCameraPosition(const Position& position) { m_mapView->setCameraPosition(position); }
    Position getCameraPosition() const { return m_mapView->getCameraPosition(); }
    CreaturePtr getFollowingCreature() const { return m_mapView->getFollowingCreature(); }
    void lockVisibleFloor(int floor) { m_mapView->lockVisibleFloor(floor); }
    void unlockVisibleFloor() { m_mapView->unlockVisibleFloor(); }
    void setFloorViewMode(Zrc::FloorViewMode mode) { m_mapView->setFloorViewMode(mode); }
    Zrc::FloorViewMode getFloorViewMode() const { return m_mapView->getFloorViewMode(); }

    // ---- Map positions and window points ----
    bool isInRange(const Position& position) const { return m_mapView->isInRange(position, false); }
    // The invalid position outside the map rectangle.
    Position getPosition(const Point& point) { return m_mapView->getPosition(point); }
    TilePtr getTile(const Point& point);
    // The tile's top-left corner in window pixels; (0, 0) out of sight.
    Point getTilePoint(const Position& position) const;
    // The tile's square in window pixels; the default rectangle out of sight.
    Rect getTileRect(const Position& position) const;
    std::vector<CreaturePtr> getSpectators(bool multiFloor) { return m_mapView->getSpectators(multiFloor); }
    std::vector<CreaturePtr> getSightSpectators(bool multiFloor) { return m_mapView->getSightSpectators(multiFloor); }
    void clearTiles() { m_mapView->clearForegroundTiles(); }

    // ---- Drawing switches, kept by the view ----
    void setDrawNames(bool enable) { m_mapView->setDrawNames(enable); }
    bool isDrawingNames() const { return m_mapView->isDrawingNames(); }
    void setDrawHealthBars(bool enable) { m_mapView->setDrawHealthBars(enable); }
    bool isDrawingHealthBars() const { return m_mapView->isDrawingHealthBars(); }
    void setDrawManaBar(bool enable) { m_mapView->setDrawManaBar(enable); }
    bool isDrawingManaBar() const { return m_mapView->isDrawingManaBar(); }
    void setDrawHarmony(bool enable) { m_mapView->setDrawHarmony(enable); }
    void setDrawLights(bool enable) { m_mapView->setDrawLights(enable); }
    bool isDrawingLights() const { return m_mapView->isDrawingLights(); }
    void setDrawHighlightTarget(bool enable) { m_mapView->setDrawHighlightTarget(enable); }
    void setCursorAnimations(bool enable) { m_mapView->setCursorAnimations(enable); }
    void setAntiAliasingMode(Zrc::AntialiasingMode mode) { m_mapView->setAntiAliasingMode(mode); }
    void setFloorFading(uint16_t milliseconds) { m_mapView->setFloorFading(milliseconds); }
    void setMinimumAmbientLight(float intensity) { m_mapView->setMinimumAmbientLight(intensity); }
    float getMinimumAmbientLight() const { return m_mapView->getMinimumAmbientLight(); }
    void setShadowFloorIntensity(float intensity) { m_mapView->setShadowFloorIntensity(intensity); }
    void setCrosshairTexture(const std::string& path) { m_mapView->setCrosshairTexture(path); }
    void setShader(const std::string& name, float fadeIn, float fadeOut) { m_mapView->setShader(name, fadeIn, fadeOut); }
    PainterShaderProgramPtr getShader() const { return m_mapView->getShader(); }
    PainterShaderProgramPtr getNextShader() const { return m_mapView->getNextShader(); }
    bool isSwitchingShader() const { return m_mapView->isSwitchingShader(); }

    const MapViewPtr& getMapView() const { return m_mapView; }
    // Where in the widget the map is shown, in interface pixels.
    const Rect& getMapRect() const { return m_mapRect; }
    // The same in device pixels, as the view gets it.
    const Rect& getMapviewRect() const { return m_mapviewRect; }

    // The frame around the map and the transparent hole the map shows through.
    void drawSelf(DrawPoolType drawPane) override;

protected:
    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onHoverChange(bool hovered) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;

private:
    void updateMapSize();
    void updateVisibleDimension();
    // Zooms by two rows, by one at the last step before a limit.
    bool stepZoom(int direction);
    // The view follows the pointer onto a map position.
    void pointAt(const Position& position);
    void resetCursor();

    MapViewPtr m_mapView;
    Rect m_mapRect;
    Rect m_mapviewRect;
    float m_aspectRatio = 1.0f;
    bool m_keepAspectRatio = true;
    bool m_limitVisibleRange = false;
    uint16_t m_maxZoomIn = 3;
    uint16_t m_maxZoomOut = 513;
    uint16_t m_zoom = 0;
};
