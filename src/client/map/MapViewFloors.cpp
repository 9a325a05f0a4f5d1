#include "client/map/MapView.h"

#include "client/game/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "framework/core/WorkerPool.h"

#include <algorithm>
#include <iterator>

namespace {

// A refresh after a jump of this many squares or more shows the new floors at
// once.
constexpr double FadeDistance = 3.0;

uint8_t clampFloor(int floor)
{
    return static_cast<uint8_t>(std::clamp<int>(floor, 0, g_gameConfig.getMapMaxZ()));
}

}

void MapView::setFloorViewMode(Zrc::FloorViewMode mode)
{
    m_floorViewMode = mode;
    m_lastCameraPosition = Position();
    m_visibleTilesDirty = true;
}

// A script's lock lasts until the refresh it asks for, which sets the lock
// from the floor view mode again.
void MapView::lockVisibleFloor(int floor)
{
    m_lockedFirstVisibleFloor = static_cast<uint8_t>(floor);
    m_visibleTilesDirty = true;
}

void MapView::unlockVisibleFloor()
{
    m_lockedFirstVisibleFloor = 255;
    m_visibleTilesDirty = true;
}

uint8_t MapView::calcFirstVisibleFloor(bool checkLimitsFloorsView) const
{
    if (m_lockedFirstVisibleFloor != 255)
        return clampFloor(m_lockedFirstVisibleFloor);
    const Position& camera = m_drawInfo.camera;
    if (!camera.isDefined())
        return clampFloor(g_gameConfig.getMapSeaFloor());

    int first = 0;
    if (camera.z > g_gameConfig.getMapSeaFloor())
        first = std::max<int>(camera.z - g_gameConfig.getMapAwareUndergroundFloorRange(),
                              g_gameConfig.getMapUndergroundFloor());

    if (checkLimitsFloorsView) {
        for (int ix = -1; ix <= 1 && first < camera.z; ++ix) {
            for (int iy = -1; iy <= 1 && first < camera.z; ++iy) {
                // The camera square always, its straight neighbours when one
                // can look onto them, the diagonals never.
                if (ix != 0 && iy != 0)
                    continue;
                const Position position = camera.offsetBy(ix, iy, 0);
                const bool look = g_map.isLookPossible(position);
                if ((ix != 0 || iy != 0) && !look)
                    continue;

                Position covered = position;
                Position upper = position;
                while (covered.shiftFloor(1) && upper.raiseFloor(1) && upper.z >= first) {
                    if (const TilePtr& tile = g_map.getTile(upper); tile && tile->blocksFloorView(!look)) {
                        first = upper.z + 1;
                        break;
                    }
                    if (const TilePtr& tile = g_map.getTile(covered); tile && tile->blocksFloorView(look)) {
                        first = covered.z + 1;
                        break;
                    }
                }
            }
        }
    }
    return clampFloor(first);
}

uint8_t MapView::calcLastVisibleFloor() const
{
    const Position& camera = m_drawInfo.camera;
    int last = g_gameConfig.getMapSeaFloor();
    if (camera.isDefined() && camera.z > g_gameConfig.getMapSeaFloor())
        last = camera.z + g_gameConfig.getMapAwareUndergroundFloorRange();
    if (m_lockedFirstVisibleFloor != 255)
        last = std::max<int>(m_lockedFirstVisibleFloor, last);
    return clampFloor(last);
}

bool MapView::isFading() const
{
    return m_floorViewMode == Zrc::FloorViewFade && m_floorFading > 0;
}

float MapView::getFadeLevel(uint8_t z) const
{
    if (!isFading())
        return 1.0f;
    const auto elapsed = static_cast<float>(m_floors[z].fadingTimer.elapsedTicks());
    float fade = std::clamp(elapsed / static_cast<float>(m_floorFading), 0.0f, 1.0f);
    if (z < m_cachedFirstVisibleFloor)
        fade = 1.0f - fade;
    return fade;
}

void MapView::updateVisibleTiles()
{
    const Position camera = m_drawInfo.camera;
    if (!camera.isDefined())
        return;

    for (int z = m_floorMin; z <= m_floorMax && z < static_cast<int>(m_floors.size()); ++z)
        m_floors[z].clear();
    m_floorMin = static_cast<uint8_t>(m_floorMax + 1);

    m_lockedFirstVisibleFloor = m_floorViewMode == Zrc::FloorViewLocked ? camera.z : 255;
    const uint8_t previousFirst = m_cachedFirstVisibleFloor;

    if (m_lastCameraPosition != camera) {
        if (m_lastCameraPosition.z != camera.z)
            onFloorChange(camera.z, m_lastCameraPosition.z);
        m_cachedFirstVisibleFloor = calcFirstVisibleFloor(m_floorViewMode != Zrc::FloorViewAlways);
        m_cachedLastVisibleFloor = std::max(m_cachedFirstVisibleFloor, calcLastVisibleFloor());
        m_floorMin = m_floorMax = camera.z;
    }

    uint8_t collectFirst = m_cachedFirstVisibleFloor;
    if (m_floorViewMode == Zrc::FloorViewAlwaysTransparent || isFading())
        collectFirst = calcFirstVisibleFloor(false);

    const auto restartFading = [this](int from, int to) {
        for (int z = from; z < to; ++z) {
            Timer& timer = m_floors[z].fadingTimer;
            // A floor caught in mid-fade turns back from the level it had.
            timer.reset(static_cast<int>(std::max<int64_t>(0, m_floorFading - timer.elapsedTicks())));
        }
    };
    if (!m_lastCameraPosition.isDefined() || m_lastCameraPosition.z != camera.z ||
        m_lastCameraPosition.distance(camera) >= FadeDistance) {
        // Teleports and floor changes show the floors at once.
        m_fadeType = FadeNone;
        for (int z = m_cachedLastVisibleFloor; z >= collectFirst; --z)
            m_floors[z].fadingTimer.reset(m_floorFading);
    } else if (previousFirst < m_cachedFirstVisibleFloor) {
        m_fadeType = FadeOut;
        restartFading(previousFirst, m_cachedFirstVisibleFloor);
    } else if (previousFirst > m_cachedFirstVisibleFloor) {
        m_fadeType = FadeIn;
        m_fadeFinished = false;
        restartFading(m_cachedFirstVisibleFloor, previousFirst);
    }

    m_lastCameraPosition = camera;
    clearSelectedTile();

    // Covered tiles are culled only in large views, and only once the first
    // visible floor has fully faded in.
    const bool checkCovered = m_multithreading && getFadeLevel(m_cachedFirstVisibleFloor) == 1.0f;
    const int diagonals = m_drawDimension.width() + m_drawDimension.height() - 1;
    if (m_multithreading)
        collectInParallel(diagonals, collectFirst, checkCovered);
    else
        collectVisibleTiles(m_floors, 0, diagonals, collectFirst, checkCovered, true, m_floorMin, m_floorMax);

    m_visibleTilesDirty = false;
    m_resetCoveredCache = false;
    selectTileAt(m_mousePosition);
}

void MapView::collectVisibleTiles(std::vector<VisibleFloor>& floors, int firstDiagonal, int endDiagonal,
                                  uint8_t collectFirst, bool checkCovered, bool refreshLinks, uint8_t& floorMin,
                                  uint8_t& floorMax)
{
    const Position camera = m_drawInfo.camera;
    const int width = m_drawDimension.width();
    const int height = m_drawDimension.height();
    const bool drawingLights = isDrawingLights();
    const bool transparentFloors = m_floorViewMode == Zrc::FloorViewAlwaysTransparent;

    for (int z = m_cachedLastVisibleFloor; z >= collectFirst; --z) {
        VisibleFloor& floor = floors[z];
        const auto shift = static_cast<int8_t>(camera.z - z);
        for (int diagonal = firstDiagonal; diagonal < endDiagonal; ++diagonal) {
            // Each diagonal from south-west to north-east.
            const int first = diagonal >= height ? diagonal - height : 0;
            for (int ix = first, iy = diagonal - first; iy >= 0 && ix < width; ++ix, --iy) {
                Position position = camera.offsetBy(ix - m_virtualCenterOffset.x, iy - m_virtualCenterOffset.y, 0);
                if (!position.shiftFloor(shift))
                    continue;
                const TilePtr& tile = g_map.getTile(position);
                if (!tile || !tile->hasDrawables())
                    continue;

                bool add = true;
                if (checkCovered && tile->isCompletelyCovered(m_cachedFirstVisibleFloor, m_resetCoveredCache)) {
                    add = transparentFloors && !(position.z < camera.z && tile->isCovered(m_cachedFirstVisibleFloor));
                }
                if (add) {
                    floor.tiles.push_back(tile);
                    // Linking reaches into neighbours: the workers leave it to the merge.
                    if (refreshLinks)
                        tile->refreshLinkedTiles();
                }
                if (drawingLights && tile->isShading())
                    floor.shades.push_back(tile);
                if (add || !floor.shades.empty()) {
                    if (z < floorMin)
                        floorMin = static_cast<uint8_t>(z);
                    else if (z > floorMax)
                        floorMax = static_cast<uint8_t>(z);
                }
            }
        }
    }
}

void MapView::collectInParallel(int diagonals, uint8_t collectFirst, bool checkCovered)
{
    const size_t workers = g_threadPool ? g_threadPool->threadCount() : 1;
    if (m_workerFloors.size() != workers) {
        m_workerFloors.resize(workers);
        for (std::vector<VisibleFloor>& set : m_workerFloors)
            set.resize(m_floors.size());
    }

    // Contiguous ranges of diagonals holding about as many squares each: the
    // diagonals near the corners are short, those across the middle long.
    m_workerRanges.assign(workers + 1, diagonals);
    m_workerRanges[0] = 0;
    const int width = m_drawDimension.width();
    const int height = m_drawDimension.height();
    const int64_t squares = int64_t{width} * height;
    int64_t counted = 0;
    size_t range = 1;
    for (int diagonal = 0; diagonal < diagonals && range < workers; ++diagonal) {
        counted += std::min({diagonal + 1, width, height, diagonals - diagonal});
        if (counted * static_cast<int64_t>(workers) >= squares * static_cast<int64_t>(range))
            m_workerRanges[range++] = diagonal + 1;
    }

    const uint8_t startMin = m_floorMin;
    const uint8_t startMax = m_floorMax;
    const auto collect = [this, collectFirst, checkCovered, startMin, startMax](size_t index) {
        std::vector<VisibleFloor>& set = m_workerFloors[index];
        for (VisibleFloor& floor : set)
            floor.clear();
        const int first = m_workerRanges[index];
        const int end = m_workerRanges[index + 1];
        uint8_t floorMin = startMin;
        uint8_t floorMax = startMax;
        collectVisibleTiles(set, first, end, collectFirst, checkCovered, false, floorMin, floorMax);
        return std::make_pair(floorMin, floorMax);
    };

    // The waiting thread takes the last range itself: when it is one of the
    // pool's workers, a task queued for it would wait for the others.
    m_workerResults.clear();
    for (size_t index = 0; index + 1 < workers; ++index)
        m_workerResults.push_back(g_threadPool->submit([collect, index] { return collect(index); }));
    const std::pair<uint8_t, uint8_t> last = collect(workers - 1);
    for (size_t index = 0; index < workers; ++index) {
        const auto [floorMin, floorMax] = index + 1 < workers ? m_workerResults[index].get() : last;
        m_floorMin = std::min(m_floorMin, floorMin);
        m_floorMax = std::max(m_floorMax, floorMax);
    }

    // Merged in task order, the lists read as a serial collection would.
    for (size_t z = 0; z < m_floors.size(); ++z) {
        VisibleFloor& floor = m_floors[z];
        floor.clear();
        for (std::vector<VisibleFloor>& set : m_workerFloors) {
            std::move(set[z].tiles.begin(), set[z].tiles.end(), std::back_inserter(floor.tiles));
            std::move(set[z].shades.begin(), set[z].shades.end(), std::back_inserter(floor.shades));
        }
    }
    // In the order a serial collection links them.
    for (int z = m_cachedLastVisibleFloor; z >= collectFirst; --z)
        for (const TilePtr& tile : m_floors[z].tiles)
            tile->refreshLinkedTiles();
}
