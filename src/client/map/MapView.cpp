/*
 * Keeps the map view's camera and turns its visible size in tiles into a frame-buffer layout. Size
 * and antialiasing changes go through updateGeometry, which either replaces the layout or leaves
 * the old one standing. Camera moves and map notifications mostly set two dirty flags: updateRect
 * uses one to rebuild the source rectangle and stretch factors, prepareFrame the other to collect
 * the visible tiles again. updateRect marks the tiles dirty when the camera has changed, so
 * running it before prepareFrame brings the move into the same frame. Work on the frame buffer is
 * queued on the main dispatcher.
 */
#include "client/map/MapView.h"

#include "client/core/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/world/Creature.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/PlatformWindow.h"

#include <algorithm>

namespace {

// Views with a side of more than this many tiles collect their tiles on all
// workers.
constexpr int ParallelCollectionSide = 115;
// Beyond this many tiles a side halves the internal scale.
constexpr int FullScaleSide = 100;

DrawPool* mapPool()
{
    return g_drawPool.get(MAP);
}

}

MapView::MapView() : m_lightView(std::make_shared<LightView>(Size()))
{
    // Floors run from 0 to the maximum inclusive, so a z value indexes m_floors directly.
    const size_t floors = g_gameConfig.getMapMaxZ() + 1u;
    m_floors.resize(floors);
    setVisibleDimension(Size(15, 11));
}

MapView::~MapView() = default;

// Geometry

void MapView::setVisibleDimension(const Size& visibleDimension)
{
    // The stale flag lets an unchanged size through, so that a new viewport-edge request is
    // applied.
    if (visibleDimension == m_visibleDimension && !m_visibleDimensionStale)
        return;
    // An odd size leaves as many tiles on either side of the camera tile: 15 wide gives 7 left and
    // 7 right.
    if (visibleDimension.width() % 2 != 1 || visibleDimension.height() % 2 != 1) {
        g_logger.traceError("visible dimension must be odd");
        return;
    }
    if (visibleDimension.width() < 3 || visibleDimension.height() < 3) {
        g_logger.traceError("reach max zoom in");
        return;
    }

    const AwareArea area = g_map.getAwareArea();
    m_forceDrawViewportEdge = m_drawViewportEdge;
    if (visibleDimension.width() > 2 * area.left || visibleDimension.height() > 2 * area.top) {
        if (m_limitVisibleDimension)
            return;
        m_forceDrawViewportEdge = true;
    }
    updateGeometry(visibleDimension);
}

void MapView::updateGeometry(const Size& visibleDimension)
{
    float scale = m_antiAliasingMode == Zrc::AntialiasingSmoothRetro ? 2.0f : 1.0f;
    int side = std::max(visibleDimension.width(), visibleDimension.height());
    // Decided before the loop below shrinks side. A side of 110 halves the scale but still
    // collects on one thread; 120 does both.
    const bool parallel = side > ParallelCollectionSide;
    while (side > FullScaleSide) {
        side /= 2;
        scale /= 2.0f;
    }

    // A tile of 0 pixels would divide by zero in every transform.
    const auto tileSize = static_cast<uint16_t>(static_cast<float>(g_gameConfig.getSpriteSize()) * scale);
    // With calcFramebufferSource starting one tile in, the extra tiles leave a border on each
    // side, so the source can slide by a walk offset and still find drawn pixels.
    const Size drawDimension = visibleDimension + Size(3, 3);
    const Size frameSize(drawDimension.width() * tileSize, drawDimension.height() * tileSize);
    // Unknown until the graphics start: then any size passes.
    const int maxTextureSize = g_graphics.getMaxTextureSize();
    // Checked before any member is written, so a refused size keeps the previous geometry whole.
    if (tileSize == 0 || (maxTextureSize > 0 && std::max(frameSize.width(), frameSize.height()) > maxTextureSize)) {
        g_logger.traceError("reached max zoom out");
        return;
    }

    DrawPool* pool = mapPool();
    if (pool) {
        pool->setAlwaysGroupDrawings(parallel);
        pool->setScaleFactor(scale);
    }
    m_multithreading = parallel;
    m_drawInfo.scaleFactor = scale;
    m_visibleDimension = visibleDimension;
    // Cleared only once a size is accepted; after a refusal the next call is checked again even
    // with the current size.
    m_visibleDimensionStale = false;
    m_drawDimension = drawDimension;
    m_tileSize = tileSize;
    // The camera tile's cell in the frame. For 15x11 visible the drawn size is 18x14 and this is
    // (8, 6): the source starts at cell 1, and 7 more columns reach the middle one.
    m_virtualCenterOffset = Point(drawDimension.width() / 2 - 1, drawDimension.height() / 2 - 1);
    m_frameRect = Rect(Point(0, 0), frameSize);

    if (m_lightView->isEnabled())
        m_lightView->resize(lightViewSize(), m_tileSize);

    // The size is captured by value and the pool looked up again, because the event may run after
    // this view has changed or gone.
    g_mainDispatcher.addEvent([frameSize] {
        if (DrawPool* map = mapPool())
            map->resize(frameSize);
    });

    const AwareArea area = g_map.getAwareArea();
    const auto left = static_cast<uint8_t>(std::min<int>(area.left, drawDimension.width() / 2 - 1));
    const auto top = static_cast<uint8_t>(std::min<int>(area.top, drawDimension.height() / 2 - 1));
    m_drawInfo.awareArea = {left, top, static_cast<uint8_t>(left + 1), static_cast<uint8_t>(top + 1)};

    // Capped at 254 so that the right and bottom sides, one larger, still fit in a byte.
    const auto viewportLeft = static_cast<uint8_t>(std::min(drawDimension.width() / 2, 254));
    const auto viewportTop = static_cast<uint8_t>(std::min(drawDimension.height() / 2, 254));
    m_viewport = {viewportLeft, viewportTop, static_cast<uint8_t>(viewportLeft + 1),
                  static_cast<uint8_t>(viewportTop + 1)};

    m_visibleTilesDirty = true;
    m_drawingFrameDirty = true;
}

Size MapView::lightViewSize() const
{
    const AwareArea area = g_map.getAwareArea();
    const Size aware(2 * area.left + 1, 2 * area.top + 1);
    // One axis beyond the aware area is enough to take the drawn size; otherwise the aware size
    // covers both axes.
    if (m_drawDimension.width() > aware.width() || m_drawDimension.height() > aware.height())
        return m_drawDimension;
    return aware;
}

void MapView::setAntiAliasingMode(Zrc::AntialiasingMode mode)
{
    m_antiAliasingMode = mode;
    const bool smooth = mode != Zrc::AntialiasingDisabled;
    g_mainDispatcher.addEvent([smooth] {
        if (DrawPool* map = mapPool(); map && map->hasFrameBuffer())
            map->getFrameBuffer()->setSmooth(smooth);
    });
    // Called directly because the dimension is unchanged and setVisibleDimension would return
    // early, though the scale may differ.
    updateGeometry(m_visibleDimension);
}

// Camera

Position MapView::getCameraPosition() const
{
    return isFollowingCreature() ? m_followingCreature->getPosition() : m_customCameraPosition;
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
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
    m_followingCreature = creature;
    m_followingCreature->setCameraFollowing(true);
    m_lastCameraPosition = Position();
    m_follow = true;
    m_visibleTilesDirty = true;
}

void MapView::setCameraPosition(const Position& position)
{
    if (m_followingCreature) {
        m_followingCreature->setCameraFollowing(false);
        m_followingCreature = nullptr;
    }
    m_follow = false;
    m_customCameraPosition = position;
    m_visibleTilesDirty = true;
}

void MapView::movePixels(int dx, int dy)
{
    // Pixels short of a whole tile are carried to the next call. With 32-pixel sprites an offset
    // of 70 moves 2 tiles and keeps 6; -40 moves -1 and keeps -8, as division and remainder both
    // truncate toward zero.
    m_moveOffset += Point(dx, dy);
    const int spriteSize = g_gameConfig.getSpriteSize();
    bool moved = false;
    if (const int tiles = m_moveOffset.x / spriteSize; tiles != 0) {
        m_customCameraPosition.x += tiles;
        m_moveOffset.x %= spriteSize;
        moved = true;
    }
    if (const int tiles = m_moveOffset.y / spriteSize; tiles != 0) {
        m_customCameraPosition.y += tiles;
        m_moveOffset.y %= spriteSize;
        moved = true;
    }
    m_drawingFrameDirty = true;
    if (moved)
        m_visibleTilesDirty = true;
    onCameraMove(m_moveOffset);
}

// Per frame

void MapView::updateRect(const Rect& rect)
{
    const Position camera = getCameraPosition();
    if (m_drawInfo.camera != camera) {
        m_drawInfo.camera = camera;
        m_visibleTilesDirty = true;
        m_drawingFrameDirty = true;
    }
    // The pointer's tile is not recomputed on this path either, since the same rectangle and
    // camera give it no new mapping.
    if (rect == m_drawInfo.rect && !m_drawingFrameDirty)
        return;

    m_drawingFrameDirty = false;
    m_drawInfo.rect = rect;
    m_drawInfo.srcRect = calcFramebufferSource(rect.getSize());
    m_drawInfo.drawOffset = m_drawInfo.srcRect.getTopLeft();
    m_drawInfo.horizontalStretchFactor =
        static_cast<float>(rect.getWidth()) / static_cast<float>(m_drawInfo.srcRect.getWidth());
    m_drawInfo.verticalStretchFactor =
        static_cast<float>(rect.getHeight()) / static_cast<float>(m_drawInfo.srcRect.getHeight());

    // Must follow the assignment of m_drawInfo.rect, which getPosition reads to place the pointer.
    // A still mouse can land on another tile when the camera moves.
    const Position pointer = getPosition(g_window.getMousePosition());
    if (pointer != m_mousePosition) {
        m_mousePosition = pointer;
        updateSelectedTile(pointer);
    }
}

void MapView::prepareFrame()
{
    if (m_visibleTilesDirty)
        updateVisibleTiles();
    // m_fadeFinished makes this happen once per fade. The tiles are marked dirty after this
    // frame's collection, so they are collected again on the next call.
    if (isFading() && !m_fadeFinished && getFadeLevel(m_cachedFirstVisibleFloor) == 1.0f) {
        onFadeInFinished();
        m_fadeFinished = true;
    }
    g_map.updateAttachedWidgets(*this);
}

// Transforms

float MapView::windowDensity()
{
    return g_window.getDisplayDensity();
}

Rect MapView::calcFramebufferSource(const Size& destSize) const
{
    const Size margin = m_drawDimension - m_visibleDimension - Size(1, 1);
    Point offset(static_cast<int>(margin.width() / 2.0) * m_tileSize,
                 static_cast<int>(margin.height() / 2.0) * m_tileSize);

    if (isFollowingCreature())
        offset += m_followingCreature->getWalkOffset() * m_drawInfo.scaleFactor;
    else if (!m_moveOffset.isNull())
        offset += m_moveOffset * m_drawInfo.scaleFactor;

    const Size visible(m_visibleDimension.width() * m_tileSize, m_visibleDimension.height() * m_tileSize);
    Size size = visible;
    if (destSize.width() != 0 && destSize.height() != 0) {
        // Crops the visible area to the widget's proportions, in 64 bits so the product cannot
        // overflow. For 480x352 visible, an 800x800 widget gives 352 and a 352x352 source;
        // 1600x800 gives 704, too wide, so the source becomes 480x240.
        const int64_t fitted = int64_t{visible.height()} * destSize.width() / destSize.height();
        if (visible.width() >= fitted)
            size = Size(static_cast<int>(fitted), visible.height());
        else
            size = Size(visible.width(),
                        static_cast<int>(int64_t{visible.width()} * destSize.height() / destSize.width()));
    }
    // Centres the crop: 352 of 480 pixels wide shifts the source right by 64.
    offset.x += (visible.width() - size.width()) / 2;
    offset.y += (visible.height() - size.height()) / 2;
    return {offset, size};
}

// Notifications

void MapView::onCameraMove(const Point&)
{
    m_drawingFrameDirty = true;
}

void MapView::onMapCenterChange(const Position&, const Position&)
{
    m_visibleTilesDirty = true;
}

void MapView::onTileUpdate(const Position& position, const ThingPtr& thing, int operation)
{
    // A thing that hid what lies below may have uncovered tiles.
    if (operation == 1 && thing) {
        const ThingType* type = thing->getThingType();
        if (type && type->isOpaque())
            m_resetCoveredCache = true;
    }
    // Added and removed things show by themselves: the lists hold the live tiles.
    if (operation == 2) {
        // Lets go of the selected tile, so the view does not keep a cleaned one alive.
        if (m_selectedTile && m_selectedTile->getPosition() == position)
            m_selectedTile = nullptr;
        m_visibleTilesDirty = true;
    }
}

// The light passed in is not used directly, because the minimum ambient light has to be applied as
// well.
void MapView::onGlobalLightChange(const Light&)
{
    refreshAmbientLight();
}

void MapView::onFloorChange(uint8_t, uint8_t)
{
    refreshAmbientLight();
}
