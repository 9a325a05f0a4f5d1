/*
 * Shows the minimap around a camera position and holds marks on its squares. Changes of zoom and
 * camera take the same path: store the value, update the layout so that the marks move along, then
 * tell Lua. Drawing and placement both start from the padding rectangle, the camera position and
 * the scale, which keeps the marks in line with the picture. Instances come from create, because
 * the anchoring methods need the layout it installs.
 */
#include "client/ui/UIMinimap.h"

#include "client/map/Minimap.h"
#include "client/map/SatelliteMap.h"
#include "client/ui/UIMapAnchorLayout.h"
#include "client/map/PositionValueCasts.h"
#include "framework/lua/LuaCallbacks.h"

#include <algorithm>
#include <cmath>

UIMinimapPtr UIMinimap::create()
{
    // The constructor is protected so that no minimap is made without it.
    UIMinimapPtr minimap(new UIMinimap);
    // The layout takes the shared pointer to its minimap, which does not exist yet while the
    // constructor runs.
    minimap->setLayout(std::make_shared<UIMapAnchorLayout>(minimap));
    return minimap;
}

UIMinimap::~UIMinimap() = default;

bool UIMinimap::setZoom(int8_t zoom)
{
    // Asking for the current zoom succeeds without a layout pass or an event. A zoom outside the
    // limits is refused below rather than clamped, and the old one stays.
    if (zoom == m_zoom)
        return true;
    if (zoom < m_minZoom || zoom > m_maxZoom)
        return false;
    const int8_t old = m_zoom;
    m_zoom = zoom;
    // Each zoom step doubles or halves the scale: 2 gives 4, 0 gives 1 and -1 gives 0.5. Powers of
    // two are exact in a float.
    m_scale = std::ldexp(1.0f, zoom);
    // Runs before the event, so a handler already finds the marks at their new places.
    updateLayout();
    onZoomChange(zoom, old);
    return true;
}

void UIMinimap::setCameraPosition(const Position& position)
{
    if (position == m_cameraPosition)
        return;
    const Position old = m_cameraPosition;
    m_cameraPosition = position;
    updateLayout();
    onCameraPositionChange(position, old);
}

bool UIMinimap::floorUp()
{
    // The step is tried on a copy, so a failed one leaves the camera where it was and raises no
    // event.
    Position position = m_cameraPosition;
    if (!position.raiseFloor())
        return false;
    setCameraPosition(position);
    return true;
}

bool UIMinimap::floorDown()
{
    Position position = m_cameraPosition;
    if (!position.lowerFloor())
        return false;
    setCameraPosition(position);
    return true;
}

const MinimapTileGeometry& UIMinimap::tileGeometry() const
{
    const Rect screen = getPaddingRect();
    // Every anchored mark asks for this geometry, so it is kept until the rectangle, the camera or
    // the scale differs. That relies on getTileGeometry recording its three inputs in the result;
    // otherwise each call would work it out anew. Comparing the scale exactly is fine, since
    // m_scale is passed on unchanged.
    if (screen != m_tileGeometry.screen || m_cameraPosition != m_tileGeometry.centre || m_scale != m_tileGeometry.scale)
        m_tileGeometry = g_minimap.getTileGeometry(screen, m_cameraPosition, m_scale);
    return m_tileGeometry;
}

Point UIMinimap::getTilePoint(const Position& position) const
{
    return Minimap::getTilePoint(position, tileGeometry());
}

Position UIMinimap::getTilePosition(const Point& point) const
{
    return g_minimap.getTilePosition(point, getPaddingRect(), m_cameraPosition, m_scale);
}

Rect UIMinimap::getTileRect(const Position& position) const
{
    return Minimap::getTileRect(position, tileGeometry());
}

std::shared_ptr<UIMapAnchorLayout> UIMinimap::mapAnchorLayout() const
{
    // Null when the minimap has been given a layout of another kind; the three anchoring methods
    // below then do nothing.
    return std::dynamic_pointer_cast<UIMapAnchorLayout>(getLayout());
}

void UIMinimap::anchorPosition(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    if (const auto layout = mapAnchorLayout())
        layout->addPositionAnchor(anchoredWidget, anchoredEdge, hookedPosition, hookedEdge);
}

void UIMinimap::fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (const auto layout = mapAnchorLayout())
        layout->fill(anchoredWidget, hookedPosition);
}

void UIMinimap::centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition)
{
    if (const auto layout = mapAnchorLayout())
        layout->centerIn(anchoredWidget, hookedPosition);
}

void UIMinimap::updateLayout()
{
    if (const UILayoutPtr layout = getLayout())
        layout->update();
}

void UIMinimap::setSatelliteMode(bool enable)
{
    if (enable == m_satelliteMode)
        return;
    m_satelliteMode = enable;
    repaint();
}

void UIMinimap::setUseStaticMinimap(bool enable)
{
    if (enable == m_useStaticMinimap)
        return;
    m_useStaticMinimap = enable;
    repaint();
}

void UIMinimap::setFloorSeparatorOpacity(float opacity)
{
    const float clamped = std::clamp(opacity, 0.0f, 1.0f);
    // Compared after clamping: 1.5 on top of an opacity of 1 changes nothing and causes no
    // repaint.
    if (clamped == m_floorSeparatorOpacity)
        return;
    m_floorSeparatorOpacity = clamped;
    repaint();
}

void UIMinimap::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    if (drawPane != FOREGROUND_UI)
        return;
    const Rect screen = getPaddingRect();
    const int floor = m_cameraPosition.z;
    // The sources are tried in order, each only if it is switched on and has chunks to show. With
    // satellite mode on but no chunks for this floor, the static minimap gets its turn, and the
    // generated one is the last resort. The separator opacity applies to the satellite picture
    // alone.
    if (m_satelliteMode && g_satelliteMap.hasChunksForView(floor))
        g_satelliteMap.draw(screen, m_cameraPosition, m_scale, getColor(), m_floorSeparatorOpacity);
    else if (m_useStaticMinimap && g_satelliteMap.hasMinimapChunksForFloor(floor))
        g_satelliteMap.drawMinimap(screen, m_cameraPosition, m_scale, getColor());
    else
        g_minimap.draw(screen, m_cameraPosition, m_scale, getColor());
}

void UIMinimap::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Tags are applied in the order the style lists them, and setZoom checks against the limits in
    // force at that moment. A style therefore has to name min-zoom and max-zoom before a zoom that
    // depends on them.
    for (const ZRMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "zoom")
            setZoom(static_cast<int8_t>(node->valueAs<int>()));
        else if (tag == "max-zoom")
            m_maxZoom = static_cast<int8_t>(node->valueAs<int>());
        else if (tag == "min-zoom")
            m_minZoom = static_cast<int8_t>(node->valueAs<int>());
    }
}

void UIMinimap::onZoomChange(int zoom, int oldZoom)
{
    callLuaField("onZoomChange", zoom, oldZoom);
}

void UIMinimap::onCameraPositionChange(const Position& position, const Position& oldPosition)
{
    callLuaField("onCameraPositionChange", position, oldPosition);
}
