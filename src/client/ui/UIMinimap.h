#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/map/Minimap.h"
#include "client/map/Position.h"
#include "framework/core/Rect.h"
#include "framework/ui/UIWidget.h"

class UIMinimap;
using UIMinimapPtr = std::shared_ptr<UIMinimap>;
class UIMapAnchorLayout;

// The automap around a camera position, one floor at a time, at a
// power-of-two scale: the minimap built from what was seen, or prepared
// satellite or minimap chunk pictures when switched on and present. Children
// stay on map positions through the map anchor layout the widget is made with.
class UIMinimap : public UIWidget
{
public:
    // The widget with its map anchor layout, before any child can arrive:
    // the first child would otherwise give it a plain anchor layout.
    static UIMinimapPtr create();
    ~UIMinimap() override;

    bool setZoom(int8_t zoom);
    bool zoomIn() { return setZoom(static_cast<int8_t>(m_zoom + 1)); }
    bool zoomOut() { return setZoom(static_cast<int8_t>(m_zoom - 1)); }
    int8_t getZoom() const { return m_zoom; }
    void setMixZoom(int8_t zoom) { m_minZoom = zoom; }
    int8_t getMinZoom() const { return m_minZoom; }
    void setMaxZoom(int8_t zoom) { m_maxZoom = zoom; }
    int8_t getMaxZoom() const { return m_maxZoom; }
    // Window pixels per map square.
    float getScale() const { return m_scale; }

    void setCameraPosition(const Position& position);
    const Position& getCameraPosition() const { return m_cameraPosition; }
    // Floor 0 is the top: up lowers the floor number.
    bool floorUp();
    bool floorDown();

    // The window point of the square's centre; (-1, -1) off the camera floor
    // or without a size.
    Point getTilePoint(const Position& position) const;
    Position getTilePosition(const Point& point) const;
    Rect getTileRect(const Position& position) const;

    // Children kept on a map position; nothing without a map anchor layout.
    void anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const Position& hookedPosition,
                        Fw::AnchorEdge hookedEdge);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);

    void setSatelliteMode(bool enable);
    bool isSatelliteMode() const { return m_satelliteMode; }
    void setUseStaticMinimap(bool enable);
    bool isUseStaticMinimap() const { return m_useStaticMinimap; }
    // Kept in [0, 1].
    void setFloorSeparatorOpacity(float opacity);
    float getFloorSeparatorOpacity() const { return m_floorSeparatorOpacity; }

    void drawSelf(DrawPoolType drawPane) override;

protected:
    UIMinimap() = default;

    void onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode) override;
    virtual void onZoomChange(int zoom, int oldZoom);
    virtual void onCameraPositionChange(const Position& position, const Position& oldPosition);

private:
    std::shared_ptr<UIMapAnchorLayout> mapAnchorLayout() const;
    void updateLayout();
    // The geometry of the padding rectangle, camera and scale as they are:
    // worked out again only when one of them changed, so that the marks of a
    // layout pass share it.
    const MinimapTileGeometry& tileGeometry() const;

    Position m_cameraPosition;
    float m_scale = 1.0f;
    int8_t m_zoom = 0;
    int8_t m_minZoom = -5;
    int8_t m_maxZoom = 5;
    bool m_satelliteMode = false;
    bool m_useStaticMinimap = false;
    float m_floorSeparatorOpacity = 1.0f;
    mutable MinimapTileGeometry m_tileGeometry;
};
