/*
 * Fits the game world into a widget and feeds the map view that draws it. Two rectangles describe
 * the same area: m_mapRect in interface pixels, used for layout and for the hole, and
 * m_mapviewRect, scaled by the display density, which the view receives. Zoom and limit changes
 * enter through updateVisibleDimension and size changes through updateMapSize; m_keepAspectRatio
 * decides which of the two calls the other, so the calls never go round in a circle. In each frame
 * updateMapRect has to run before draw, because it gives the view its rectangle and prepares the
 * frame that the pools are then filled from.
 */
#include "client/ui/UIMap.h"

#include "client/core/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "framework/core/stdext/Saturate.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/Mouse.h"
#include "framework/ui/UIManager.h"

#include <cmath>

namespace {

// The MAP frame buffer's background while the camera is on the sea floor.
const Color SeaColor(39, 76, 165, 255);

// The two blending switches around the map's hole: fixed draws, each its own value.
constexpr uint64_t BlendOffHash = 0x6c8e9cf570932bd5ull;
constexpr uint64_t BlendOnHash = 0x2d358dccaa6c78a5ull;

// Window pixels per device pixel; a density that makes no sense counts as 1.
float displayDensity()
{
    const float density = g_window.getDisplayDensity();
    // The result is a divisor in getTilePoint and getTileRect, so zero must not get through. NaN
    // and infinity fail the isfinite test.
    return std::isfinite(density) && density > 0.0f ? density : 1.0f;
}

// A plain cast of a float outside the range of int is undefined behaviour, so the size and point
// calculations below go through this helper instead.
int truncated(float value) { return stdext::saturatingTruncate<int>(value); }

}

UIMap::UIMap() : m_mapView(std::make_shared<MapView>())
{
    setPropertyFlag(PropDraggable, true);
    const Size dimension = m_mapView->getVisibleDimension();
    // Zoom and shape start from the view's own dimension: a view of 20 by 10 tiles gives a zoom of
    // 10 and a ratio of 2. The casts to float below keep the division from dropping the fraction.
    m_zoom = static_cast<uint16_t>(dimension.height());
    m_aspectRatio = static_cast<float>(dimension.width()) / static_cast<float>(dimension.height());
    m_mapRect.setSize(Size(1, 1));
    g_map.registerView(m_mapView);
}

UIMap::~UIMap()
{
    // Pairs with registerView in the constructor. Both calls must name the same view, so m_mapView
    // may not be replaced during the widget's life.
    g_map.unregisterView(m_mapView);
}

void UIMap::draw(DrawPoolType type)
{
    switch (type) {
    case MAP: {
        const MapDrawInfo& info = m_mapView->getDrawInfo();
        const Color background =
            m_mapView->getCameraPosition().z == g_gameConfig.getMapSeaFloor() ? SeaColor : Color::black;
        // A grabbed mouse counts as well as a hovering one. The value is taken once here and
        // captured by copy, so the whole pass works with the same answer.
        const bool pointerActive = isHovered() || g_ui.isMouseGrabbed();
        // The creatures draw their information into its pool during the map
        // pass: that pool's preparation spans the pass, so that its hash tells
        // an unchanged one.
        DrawPool* information = g_drawPool.get(CREATURE_INFORMATION);
        if (information)
            information->resetState();
        g_drawPool.preDraw(
            MAP, [this, pointerActive] { m_mapView->drawFloors(pointerActive); },
            [this] { m_mapView->registerEvents(); }, info.rect, info.srcRect, background);
        if (information)
            information->release();
        break;
    }
    case LIGHT:
        // The order inside the callback matters: the light view is reset, drawLights runs, and
        // only then is the light drawn. A reset placed after drawLights would come too late for
        // this frame.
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

void UIMap::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    if (drawPane != FOREGROUND_UI)
        return;
    // updateMapSize leaves one pixel free around the map inside the padding area, and this frame
    // takes up that pixel.
    Rect frame = m_mapRect;
    frame.expand(1);
    g_drawPool.addBoundingRect(frame, Color::black);
    // With blending off the transparent fill replaces what the interface drew
    // there: the map, drawn under the interface, shows through.
    g_drawPool.addAction([] { g_gl.disable(GL_BLEND); }, BlendOffHash);
    g_drawPool.addFilledRect(m_mapRect, Color::alpha);
    // Blending is GL state that outlasts this widget. Without this action whatever is drawn next
    // would overwrite its background instead of blending with it.
    g_drawPool.addAction([] { g_gl.enable(GL_BLEND); }, BlendOnHash);
    // Unless the interface draws over the map later, its picture is composed
    // around the map rather than blended over it at every frame.
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->setShowThrough(m_mapRect);
}

void UIMap::updateMapRect()
{
    // The view needs the new rectangle before it prepares the frame, so this call comes first and
    // prepareFrame last. The cursor is refreshed in between because onMouseMove runs only when the
    // pointer moves, while the tile under a resting pointer can change.
    m_mapView->updateRect(m_mapviewRect);
    if (isHovered() && m_mapView->getMousePosition().isDefined())
        m_mapView->updateMouseCursor(m_mapView->getMousePosition());
    m_mapView->prepareFrame();
}

// Zoom and geometry

bool UIMap::setZoom(int zoom)
{
    // The comparison is done in int, before the cast, so negative and huge values are caught too.
    // With the default limits 3 and 513, a zoom of 600 becomes 513 and -5 becomes 3.
    if (zoom > m_maxZoomOut)
        zoom = m_maxZoomOut;
    else if (zoom < m_maxZoomIn)
        zoom = m_maxZoomIn;
    m_zoom = static_cast<uint16_t>(zoom);
    updateVisibleDimension();
    return false;
}

bool UIMap::zoomIn() { return stepZoom(-1); }

bool UIMap::zoomOut() { return stepZoom(1); }

bool UIMap::stepZoom(int direction)
{
    const int zoom = m_zoom;
    // Two rows are tried first, then one. With a lower limit of 3, zooming in from 5 gives 3, and
    // from 4 also 3 by the single step; from 3 both tests fail and nothing changes. Outwards, 512
    // goes to 513 in the same way.
    int step = 2;
    if (direction < 0) {
        if (zoom - step < m_maxZoomIn)
            step = 1;
        if (zoom - step < m_maxZoomIn)
            return false;
    } else {
        if (zoom + step > m_maxZoomOut)
            step = 1;
        if (zoom + step > m_maxZoomOut)
            return false;
    }
    const uint16_t old = m_zoom;
    m_zoom = static_cast<uint16_t>(zoom + direction * step);
    updateVisibleDimension();
    // Raised after the view has its new dimension, so a handler that reads the zoom or the visible
    // area sees the finished state.
    callLuaField("onZoomChange", m_zoom, old);
    return true;
}

void UIMap::setVisibleDimension(const Size& visibleDimension)
{
    // This goes past m_zoom, which keeps its value. The next call of updateVisibleDimension works
    // the dimension out from m_zoom again and replaces the one set here.
    m_mapView->setVisibleDimension(visibleDimension);
    // A side of 0 or less makes no shape (a height of 0 an infinite one).
    if (visibleDimension.width() > 0 && visibleDimension.height() > 0)
        m_aspectRatio = static_cast<float>(visibleDimension.width()) / static_cast<float>(visibleDimension.height());
    if (m_keepAspectRatio)
        updateMapSize();
}

void UIMap::setKeepAspectRatio(bool enable)
{
    m_keepAspectRatio = enable;
    if (enable) {
        // Turning the switch on freezes the shape the view has at this moment. Turning it off lets
        // the map fill the widget, and updateMapSize then derives a new dimension from the
        // rectangle.
        const Size dimension = m_mapView->getVisibleDimension();
        m_aspectRatio = static_cast<float>(dimension.width()) / static_cast<float>(dimension.height());
    }
    updateMapSize();
}

void UIMap::setLimitVisibleRange(bool limit)
{
    m_limitVisibleRange = limit;
    updateVisibleDimension();
}

void UIMap::setLimitVisibleDimension(bool limit)
{
    m_mapView->setLimitVisibleDimension(limit);
    updateVisibleDimension();
}

void UIMap::setDrawViewportEdge(bool draw)
{
    m_mapView->setDrawViewportEdge(draw);
    // The next dimension must reach the view even when it is the same.
    m_mapView->invalidateVisibleDimension();
    updateVisibleDimension();
}

void UIMap::onGeometryChange(const Rect& oldRect, const Rect& newRect)
{
    UIWidget::onGeometryChange(oldRect, newRect);
    updateMapSize();
}

// The map inside a one-pixel frame: letterboxed to the visible area's shape,
// or filling the widget.
void UIMap::updateMapSize()
{
    Rect area = getPaddingRect();
    area.expand(-1);
    Size size = area.getSize();
    if (m_keepAspectRatio) {
        // Only the proportion of this size counts, since scale then fits it into the area. A ratio
        // of 2 at zoom 10 gives 20 by 10, which becomes 800 by 400 in an area of 800 by 600,
        // leaving 100 pixels free above and below.
        size = Size(truncated(m_aspectRatio * static_cast<float>(m_zoom)), m_zoom);
        size.scale(area.getSize(), Size::KeepAspectRatio);
    }
    m_mapRect.setSize(size);
    m_mapRect.moveCenter(area.getCenter());

    const float density = displayDensity();
    // At a density of 2 a map at (10, 20) sized 400 by 300 becomes (20, 40) and 800 by 600.
    m_mapviewRect = Rect(m_mapRect.getTopLeft() * density, m_mapRect.getSize() * density);

    if (!m_keepAspectRatio)
        updateVisibleDimension();
}

void UIMap::updateVisibleDimension()
{
    float ratio = m_aspectRatio;
    // A map that fills its widget takes its shape from the rectangle, unless the range is limited.
    // The empty test keeps a height of 0 out of the division.
    if (!m_limitVisibleRange && !m_mapRect.isEmpty() && !m_keepAspectRatio)
        ratio = static_cast<float>(m_mapRect.getWidth()) / static_cast<float>(m_mapRect.getHeight());

    // Both counts are made odd, so that one tile lies exactly in the middle. Zoom 12 at a ratio of
    // 1.5 gives 13 rows and 19 columns: the width comes from 12 * 1.5 = 18, not from the raised
    // row count.
    int height = m_zoom;
    if (height % 2 == 0)
        ++height;
    int width = truncated(static_cast<float>(m_zoom) * ratio);
    if (width % 2 == 0)
        ++width;
    m_mapView->setVisibleDimension(Size(width, height));

    if (m_keepAspectRatio)
        updateMapSize();
}

// Map positions and window points

TilePtr UIMap::getTile(const Point& point)
{
    return m_mapView->getTopTile(getPosition(point));
}

Point UIMap::getTilePoint(const Position& position) const
{
    if (!position.isWithinMapBounds() || !m_mapView->isInRange(position, false))
        return {};
    const MapDrawInfo& info = m_mapView->getDrawInfo();
    // Map pixels are stretched first and moved to the map's corner afterwards, as the corner is
    // already in device pixels. For example (64, 32) stretched by 1.5 is (96, 48), with a corner
    // of (20, 40) it is (116, 88), and at a density of 2 the result is (58, 44).
    Point point = m_mapView->transformPositionTo2D(position) - info.drawOffset;
    // Unstretched and at a density of 1, as mostly, the float steps would
    // give the point back: they are left out.
    if (info.horizontalStretchFactor != 1.0f || info.verticalStretchFactor != 1.0f)
        point = Point(truncated(static_cast<float>(point.x) * info.horizontalStretchFactor),
                      truncated(static_cast<float>(point.y) * info.verticalStretchFactor));
    point += m_mapviewRect.getTopLeft();
    const float density = displayDensity();
    return density == 1.0f ? point : point / density;
}

Rect UIMap::getTileRect(const Position& position) const
{
    // Tested here as well, because getTilePoint answers (0, 0) for a tile out of sight and a
    // full-sized square would otherwise appear there.
    if (!position.isWithinMapBounds() || !m_mapView->isInRange(position, false))
        return {};
    const MapDrawInfo& info = m_mapView->getDrawInfo();
    const float tileSize = m_mapView->getTileSize();
    const float density = displayDensity();
    // A tile of 32 pixels stretched by 0.5 at a density of 2 is 8 wide. Where rounding gives 0,
    // the square still keeps one pixel.
    const int width = std::max(1, truncated(std::round(tileSize * info.horizontalStretchFactor / density)));
    const int height = std::max(1, truncated(std::round(tileSize * info.verticalStretchFactor / density)));
    return {getTilePoint(position), Size(width, height)};
}

// Style and pointer

void UIMap::onStyleApply(const std::string& styleName, const ZRMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const ZRMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "draw-lights")
            setDrawLights(node->valueAs<bool>());
    }
}

void UIMap::onHoverChange(bool hovered)
{
    UIWidget::onHoverChange(hovered);
    if (!hovered) {
        resetCursor();
        return;
    }
    // The hover event carries no point, so the window is asked for it. Over the frame or the free
    // border there is no map position and nothing is selected.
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
        // The tile is selected again only when the pointer reaches another position; within the
        // same tile just the cursor is refreshed.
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
    // onMouseMove compares against this stored position to notice a new tile, and
    // updateMouseCursor in updateMapRect reuses it.
    m_mapView->setMousePosition(position);
    m_mapView->updateMouseCursor(position);
}

void UIMap::resetCursor()
{
    // The cursor is left alone when the view does not animate it, or when the mouse reports a
    // changed cursor that a reset would take away.
    if (!m_mapView->isUsingCursorAnimations() || g_mouse.isCursorChanged())
        return;
    // An id of -1 means that no cursor is known under this name; the window then restores its own.
    if (const int id = g_mouse.getCursorId("default"); id != -1)
        g_window.setMouseCursor(id);
    else
        g_window.restoreMouseCursor();
}
