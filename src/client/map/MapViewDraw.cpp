#include "client/map/MapView.h"

#include "client/assets/ThingType.h"
#include "client/core/GameConfig.h"
#include "client/map/LightView.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/map/TilePlainRecord.h"
#include "client/world/AnimatedText.h"
#include "client/world/Missile.h"
#include "client/world/StaticText.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/platform/PlatformWindow.h"

#include <utility>
#include <vector>

namespace {

// Fully faded-in floors are drawn opaque.
constexpr float OpaqueFadeLevel = 0.99f;
// Translucent upper floors near the camera and elsewhere.
constexpr float NearTranslucentOpacity = 0.16f;
constexpr float FarTranslucentOpacity = 0.7f;
// Foreground tile texts sit this far below the tile's point.
constexpr int TileTextOffset = 5;
// The last draw order: the shadow covers everything of its floor.
constexpr DrawOrder ShadowDrawOrder = MaxDrawOrder;

// The camera moved to floor z in perspective; false when it cannot get there.
bool cameraOnFloor(const Position& camera, int z, Position& onFloor)
{
    onFloor = camera;
    return onFloor.shiftFloor(static_cast<int8_t>(camera.z - z));
}

bool isNearCamera(const Position& cameraOnFloor, const Position& position)
{
    const uint8_t range = g_gameConfig.getTileTransparentFloorViewRange();
    return cameraOnFloor.isWithinRadius(position, range, range, true);
}

// A floor's tiles, and their things, lie wherever the heap put them: the
// loop asks for them a few tiles ahead, a stage of the chain per step, so
// that each load has arrived when the draw reaches it.
void prefetchAhead(const std::vector<TilePtr>& tiles, size_t index, uint64_t looks, uint64_t types)
{
    constexpr size_t TileAhead = 3;
    if (index + TileAhead < tiles.size())
        tiles[index + TileAhead]->prefetchSelf();
    if (index + 2 < tiles.size()) {
        const Tile& tile = *tiles[index + 2];
        tile.prefetchThingList();
        if (const TilePlainRecord* record = tile.getPlainRecord())
            record->prefetchSelf();
    }
    if (index + 1 < tiles.size()) {
        // A recorded tile whose things' looks are known to hold replays
        // without reading them; any other reads them.
        const Tile& tile = *tiles[index + 1];
        const TilePlainRecord* record = tile.getPlainRecord();
        if (record && record->valid && record->lookEpoch == looks && record->typeEpoch == types)
            record->prefetchLists();
        else
            for (const ThingPtr& thing : tile.getThings())
                thing->prefetchDrawFields();
    }
}

}

void MapView::drawFloors(bool pointerActive)
{
    const Point mouse = g_window.getMousePosition();
    const bool inside = m_drawInfo.rect.containsPoint(mouse * g_window.getDisplayDensity());
    if (inside) {
        const Position position = getPosition(mouse);
        if (m_crosshairTexture)
            m_mousePosition = position;
        if (pointerActive) {
            if (!m_lastPointerInside || position != m_selectedPosition) {
                clearSelectedTile();
                selectTileAt(position);
            }
        } else if (m_selectedTile || m_selectedPosition.isDefined()) {
            clearSelectedTile();
        }
        m_lastPointerInside = pointerActive;
    } else {
        m_mousePosition = Position();
        if (m_selectedTile || m_selectedPosition.isDefined())
            clearSelectedTile();
        m_lastPointerInside = false;
    }

    const uint32_t flags = getDrawFlags();
    const Position& camera = m_drawInfo.camera;
    // Tiles waiting for their north-east neighbour, reused for every floor.
    std::vector<std::pair<Tile*, uint32_t>> waiting;
    // Without a walker anywhere no tile waits: no neighbour is looked up.
    const bool walkers = Tile::anyHasWalkingCreatures();
    for (int z = m_floorMax; z >= m_floorMin; --z) {
        const float fade = getFadeLevel(static_cast<uint8_t>(z));
        if (fade == 0.0f)
            break;
        if (fade < OpaqueFadeLevel)
            g_drawPool.setOpacity(fade);

        Position onFloor;
        const bool translucent = m_floorViewMode == Zrc::FloorViewAlwaysTransparent &&
            z < m_cachedFirstVisibleFloor && cameraOnFloor(camera, z, onFloor);

        const auto drawTile = [&](Tile& tile, uint32_t tileFlags) {
            if (translucent) {
                g_drawPool.setOpacity(isNearCamera(onFloor, tile.getPosition()) ? NearTranslucentOpacity
                                                                                 : FarTranslucentOpacity);
            }
            tile.draw(transformPositionTo2D(tile.getPosition()), m_drawInfo, tileFlags, nullptr);
            if (translucent)
                g_drawPool.resetOpacity();
        };
        // A tile whose north-east neighbour has walking creatures waits for
        // it, so that it covers the creature walking there.
        const auto flush = [&] {
            for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
                drawTile(*it->first, it->second);
            waiting.clear();
        };
        const std::vector<TilePtr>& tiles = m_floors[z].tiles;
        const uint64_t looks = AttachableObject::lookEpoch();
        const uint64_t types = ThingType::plainDrawEpoch();
        for (size_t index = 0; index < tiles.size(); ++index) {
            prefetchAhead(tiles, index, looks, types);
            const TilePtr& tile = tiles[index];
            uint32_t tileFlags = flags;
            if (!m_forceDrawViewportEdge && !tile->filterDrawFlags(tileFlags, camera, m_viewport))
                continue;
            if (!walkers) {
                drawTile(*tile, tileFlags);
                continue;
            }
            waiting.emplace_back(tile.get(), tileFlags);
            const TilePtr& northEast = g_map.getTile(tile->getPosition().offsetBy(1, -1, 0));
            if (!northEast || !northEast->hasWalkingCreatures())
                flush();
        }
        flush();

        for (const MissilePtr& missile : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
            missile->draw(transformPositionTo2D(missile->getPosition()), true, nullptr);

        if (m_shadowFloorIntensity > 0.0f && z == camera.z + 1) {
            g_drawPool.setOpacity(m_shadowFloorIntensity, true);
            g_drawPool.setDrawOrder(ShadowDrawOrder);
            g_drawPool.addFilledRect(m_frameRect, Color::black);
            g_drawPool.resetDrawOrder();
        }
        if (isFading())
            g_drawPool.resetOpacity();
        // Everything of this floor lies below the floors drawn after it.
        g_drawPool.flush();
    }

    if (inside && m_crosshairTexture && m_mousePosition.isDefined()) {
        g_drawPool.addTexture(Rect(transformPositionTo2D(m_mousePosition), m_tileSize, m_tileSize),
                              m_crosshairTexture, Color::white);
    }
}

void MapView::drawLights()
{
    const Position& camera = m_drawInfo.camera;
    for (int z = m_floorMax; z >= m_floorMin; --z) {
        const float fade = getFadeLevel(static_cast<uint8_t>(z));
        if (fade == 0.0f)
            break;
        Position onFloor;
        const bool translucent = m_floorViewMode == Zrc::FloorViewAlwaysTransparent &&
            z < m_cachedFirstVisibleFloor && cameraOnFloor(camera, z, onFloor);

        const VisibleFloor& floor = m_floors[z];
        // A disappearing floor blocks no light of the floors below it.
        if (m_fadeType != FadeOut || fade == 1.0f) {
            for (const TilePtr& tile : floor.shades) {
                if (translucent && isNearCamera(onFloor, tile->getPosition()))
                    continue;
                m_lightView->setShade(transformPositionTo2D(tile->getPosition()));
            }
        }
        for (const TilePtr& tile : floor.tiles)
            tile->drawLight(m_drawInfo, transformPositionTo2D(tile->getPosition()), m_lightView.get());
        for (const MissilePtr& missile : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
            missile->draw(transformPositionTo2D(missile->getPosition()), false, m_lightView.get());
    }
}

void MapView::drawForeground(const Rect& rect)
{
    // The window point of a map position inside rect.
    const auto screenPoint = [this, &rect](const Position& position) {
        Point point = transformPositionTo2D(position) - m_drawInfo.drawOffset;
        point.x = static_cast<int>(static_cast<float>(point.x) * m_drawInfo.horizontalStretchFactor);
        point.y = static_cast<int>(static_cast<float>(point.y) * m_drawInfo.verticalStretchFactor);
        return point + rect.getTopLeft();
    };

    // Static texts of every floor: the message-mode test is the only filter.
    const float staticScale = g_app.getStaticTextScale();
    g_drawPool.scale(staticScale);
    for (const StaticTextPtr& text : g_map.listStaticTexts()) {
        if (text->getMessageMode() == 0)
            continue;
        Point point = screenPoint(text->getPosition());
        text->drawAbove(point.scale(staticScale), rect);
    }

    g_drawPool.scale(g_app.getAnimatedTextScale());
    for (const AnimatedTextPtr& text : g_map.listAnimatedTexts()) {
        if (text->getPosition().z != m_drawInfo.camera.z)
            continue;
        text->drawText(screenPoint(text->getPosition()), rect);
    }

    g_drawPool.scale(1.0f);
    for (const TilePtr& tile : m_foregroundTiles) {
        Point point = screenPoint(tile->getPosition());
        point.y += TileTextOffset;
        tile->drawTexts(point);
    }
}
