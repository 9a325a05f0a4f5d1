/*
 * Decides which part of the world the client keeps around the central position, and drops what
 * falls outside it. A change of centre or area runs the cleanup at once, which removes creatures
 * first, then texts, then tiles and emptied sectors. A change of centre also queues a check that
 * puts the local player back on the centre if the map has lost track of them. The range tests read
 * the stored centre and area, so both must be updated before the cleanup starts.
 */
#include "client/core/GameConfig.h"
#include "client/core/SessionProfile.h"
#include "client/map/Map.h"
#include "client/world/WorldSession.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"
#include "client/world/LocalPlayer.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/sound/SoundManager.h"

namespace {

// One step to any neighbour; anything longer moves the whole ambience.
constexpr double LongestStep = 1.5;

}

void Map::setAwareArea(const AwareArea& area)
{
    m_awareArea = area;
    removeUnawareThings();
}

void Map::resetAwareArea()
{
    const Size viewport = g_gameConfig.getMapViewport();
    const auto width = static_cast<uint8_t>(viewport.width());
    const auto height = static_cast<uint8_t>(viewport.height());
    // The right and bottom sides reach one square further: a viewport of 8 by 6 gives 8 left, 6
    // up, 9 right and 7 down, or 18 by 14 squares with the centre.
    setAwareArea({width, height, static_cast<uint8_t>(width + 1), static_cast<uint8_t>(height + 1)});
}

uint8_t Map::getFirstAwareFloor() const
{
    const uint8_t z = m_centralPosition.z;
    const uint8_t range = g_gameConfig.getMapAwareUndergroundFloorRange();
    // Down to the sea floor the band starts at 0. Deeper centres count the range both ways: with
    // range 2, a centre on floor 9 covers 7 to 11, cut to the deepest floor.
    if (z <= g_gameConfig.getMapSeaFloor())
        return 0;
    // A range deeper than the centre stops at the top floor.
    return z > range ? static_cast<uint8_t>(z - range) : 0;
}

uint8_t Map::getLastAwareFloor() const
{
    const uint8_t z = m_centralPosition.z;
    if (z <= g_gameConfig.getMapSeaFloor())
        return g_gameConfig.getMapSeaFloor();
    return std::min(static_cast<uint8_t>(z + g_gameConfig.getMapAwareUndergroundFloorRange()),
                    g_gameConfig.getMapMaxZ());
}

bool Map::isAwareOfPosition(const Position& position, const AwareArea& area) const
{
    // The floor band applies only to the current area; a different one, such as the enlarged area
    // of the tile cleanup, is tested by its box alone.
    if (area == m_awareArea && (position.z < getFirstAwareFloor() || position.z > getLastAwareFloor()))
        return false;
    Position projected = position;
    // Brings the position to the centre's floor one step at a time, because each floor shifts x
    // and y as well. The walk stops at the map's edge, where another step would leave the
    // coordinate range.
    while (projected.z != m_centralPosition.z) {
        if (projected.z > m_centralPosition.z) {
            if (projected.x == Position::InvalidCoordinate || projected.y == Position::InvalidCoordinate ||
                !projected.shiftFloor(1))
                break;
        } else if (projected.x == 0 || projected.y == 0 || !projected.shiftFloorDown(1)) {
            break;
        }
    }
    return m_centralPosition.isWithinBox(projected, area.left, area.right, area.top, area.bottom, false);
}

void Map::setCentralPosition(const Position& position)
{
    if (position == m_centralPosition)
        return;
    const Position old = m_centralPosition;
    m_centralPosition = position;
    removeUnawareThings();
    if (!old.isWithinMapBounds() || old.z != position.z || old.distance(position) > LongestStep)
        g_sounds.requestAmbienceRebuild();
    // The check reads the centre when it runs, so after several moves in a row it compares the
    // player with the latest one.
    g_dispatcher.addEvent([this] { checkLocalPlayerPosition(); });
    for (const MapViewPtr& view : m_mapViews)
        view->onMapCenterChange(position, old);
}

void Map::checkLocalPlayerPosition()
{
    const LocalPlayerPtr player = WorldSession::installed().getLocalPlayer();
    if (!player || player->getPosition() == m_centralPosition)
        return;
    const TilePtr tile = player->getTile();
    // A player really listed on a tile is left there, even if that tile is not the centre.
    if (tile && tile->hasThing(player))
        return;
    if (!player->isRemoved())
        player->onDisappear();
    // The player leaves the old place before the position changes and appears only after it, so
    // both calls see the matching position.
    player->setPosition(m_centralPosition);
    player->onAppear();
    g_logger.debug("Forced player position update");
}

void Map::removeUnawareThings()
{
    // A script's "onRemoveThing" may add or forget creatures: the walk goes
    // over a copy of the table.
    const auto creatures = m_knownCreatures;
    for (const auto& [id, creature] : creatures)
        if (!isAwareOfPosition(creature->getPosition()))
            removeThing(creature);
    cleanMapTexts([&](const Position& at) { return !isAwareOfPosition(at); });
    // With this feature creatures and texts are still dropped, but tiles stay.
    if (Zrc::sessionProfile().has(Zrc::GameFeatureKeepUnawareTiles))
        return;

    AwareArea area = m_awareArea;
    if (Zrc::sessionProfile().has(Zrc::GameFeatureLargeAwareArea)) {
        // Each side is four times as long, so 8 becomes 32; the result must still fit in eight
        // bits.
        area = {static_cast<uint8_t>(area.left * 4), static_cast<uint8_t>(area.top * 4),
                static_cast<uint8_t>(area.right * 4), static_cast<uint8_t>(area.bottom * 4)};
    }
    bool removed = false;
    for (Floor& floor : m_floors) {
        for (auto it = floor.sectors.begin(); it != floor.sectors.end();) {
            bool inUse = false;
            for (int index = 0; index < MapSector::Side * MapSector::Side; ++index) {
                const TilePtr& tile = it->second.getTiles()[index];
                if (!tile)
                    continue;
                if (isAwareOfPosition(tile->getPosition(), area)) {
                    inUse = true;
                    continue;
                }
                // take empties the slot that tile refers to, so the rest of the step works on this
                // own reference.
                const TilePtr dropped = it->second.take(index);
                if (!dropped->isEmpty())
                    dropped->clean();
                broadcastTileChange(dropped->getPosition(), nullptr, 2);
                removed = true;
            }
            if (inUse) {
                ++it;
            } else {
                // The iterator moves on before the erase invalidates its old value. The version
                // changes for an erased sector, not for tiles dropped from one that stays.
                floor.sectors.erase(it++);
                ++m_sectorsVersion;
            }
        }
    }
    if (removed)
        g_sounds.requestAmbienceRebuild();
}
