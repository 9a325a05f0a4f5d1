#pragma once

#include <memory>

#include "client/map/MapView.h"
#include "framework/core/Rect.h"
#include "framework/graphics/DrawPoolType.h"
#include "framework/ui/UIWidget.h"

class UIMap;
using UIMapPtr = std::shared_ptr<UIMap>;

// The widget the game world is shown in. It owns one map view, registered
// with the map for as long as the widget lives; each frame it hands the view
// its rectangle and lets it prepare the map's draw pools.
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

    const MapViewPtr& getMapView() const { return m_mapView; }
    // Where in the widget the map is shown, in interface pixels.
    const Rect& getMapRect() const { return m_mapRect; }
    // The same in device pixels, as the view gets it.
    const Rect& getMapviewRect() const { return m_mapviewRect; }

protected:
    void onGeometryChange(const Rect& oldRect, const Rect& newRect) override;
    void onHoverChange(bool hovered) override;
    bool onMouseMove(const Point& mousePos, const Point& mouseMoved) override;

private:
    void updateMapSize();
    // The view follows the pointer onto a map position.
    void pointAt(const Position& position);
    void resetCursor();

    MapViewPtr m_mapView;
    Rect m_mapRect;
    Rect m_mapviewRect;
};
