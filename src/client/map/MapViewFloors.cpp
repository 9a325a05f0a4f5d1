#include "client/map/MapView.h"

#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "framework/core/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>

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

    // The parallel collection lets its workers release the last lists.
    if (!m_multithreading)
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
        collectVisibleTiles(m_floors, 0, diagonals, collectFirst, checkCovered, nullptr, m_floorMin, m_floorMax);

    m_visibleTilesDirty = false;
    m_resetCoveredCache = false;
    selectTileAt(m_mousePosition);
}

void MapView::collectVisibleTiles(std::vector<VisibleFloor>& floors, int firstDiagonal, int endDiagonal,
                                  uint8_t collectFirst, bool checkCovered, std::vector<TilePtr>* linking,
                                  uint8_t& floorMin, uint8_t& floorMax)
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
                    // Linking reaches into neighbours: the workers only unlink,
                    // and the tiles that link wait for the merge.
                    if (!linking) {
                        tile->refreshLinkedTiles();
                    } else {
                        tile->unlinkTiles();
                        if (tile->isLinkingTiles())
                            linking->push_back(tile);
                    }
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

namespace {

// Ranges taken in turn: a thread keeps taking the next until none is left, so
// a worker the system has not woken yet leaves its share to the others. The
// job lives on in the tasks that hold it; a task that starts after every range
// is taken returns without touching the view.
class RangeClaims
{
public:
    RangeClaims(int count, std::function<void(int)> collect) : m_count(count), m_collect(std::move(collect)) {}

    void work()
    {
        for (int range = m_next.fetch_add(1); range < m_count; range = m_next.fetch_add(1)) {
            try {
                m_collect(range);
            } catch (...) {
                std::lock_guard lock(m_errorMutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            if (m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == m_count)
                m_finished.notify_all();
        }
    }

    bool allTaken() const { return m_next.load() >= m_count; }

    // Waits for the ranges others are still collecting; rethrows what one threw.
    void wait()
    {
        for (int finished = m_finished.load(std::memory_order_acquire); finished < m_count;
             finished = m_finished.load(std::memory_order_acquire))
            m_finished.wait(finished, std::memory_order_acquire);
        std::lock_guard lock(m_errorMutex);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    const int m_count;
    const std::function<void(int)> m_collect;
    std::atomic<int> m_next{0};
    std::atomic<int> m_finished{0};
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

// Ranges a worker: enough that the ranges of a slow worker can be taken over.
constexpr size_t RangesPerWorker = 4;

// Releases range index's share of a list the collection replaces.
void releaseShare(std::vector<TilePtr>& tiles, size_t index, size_t ranges)
{
    const size_t begin = tiles.size() * index / ranges;
    const size_t end = tiles.size() * (index + 1) / ranges;
    for (size_t i = begin; i < end; ++i)
        tiles[i].reset();
}

}

void MapView::collectInParallel(int diagonals, uint8_t collectFirst, bool checkCovered)
{
    const size_t workers = g_threadPool ? g_threadPool->threadCount() : 1;
    const size_t ranges = std::min<size_t>(workers * RangesPerWorker, static_cast<size_t>(std::max(diagonals, 1)));
    if (m_collectedRanges.size() != ranges) {
        m_collectedRanges.resize(ranges);
        for (CollectedRange& range : m_collectedRanges)
            range.floors.resize(m_floors.size());
    }

    // Contiguous ranges of diagonals holding about as many squares each: the
    // diagonals near the corners are short, those across the middle long.
    m_rangeStarts.assign(ranges + 1, diagonals);
    m_rangeStarts[0] = 0;
    const int width = m_drawDimension.width();
    const int height = m_drawDimension.height();
    const int64_t squares = int64_t{width} * height;
    int64_t counted = 0;
    size_t next = 1;
    for (int diagonal = 0; diagonal < diagonals && next < ranges; ++diagonal) {
        counted += std::min({diagonal + 1, width, height, diagonals - diagonal});
        if (counted * static_cast<int64_t>(ranges) >= squares * static_cast<int64_t>(next))
            m_rangeStarts[next++] = diagonal + 1;
    }

    const uint8_t startMin = m_floorMin;
    const uint8_t startMax = m_floorMax;
    const auto claims = std::make_shared<RangeClaims>(
        static_cast<int>(ranges), [this, ranges, collectFirst, checkCovered, startMin, startMax](int claimed) {
            const auto index = static_cast<size_t>(claimed);
            // The last lists' tiles are let go in shares too: each is one
            // atomic count, a lot of them across a large view.
            for (VisibleFloor& floor : m_floors) {
                releaseShare(floor.tiles, index, ranges);
                releaseShare(floor.shades, index, ranges);
            }
            CollectedRange& range = m_collectedRanges[index];
            for (VisibleFloor& floor : range.floors)
                floor.clear();
            range.linking.clear();
            range.floorMin = startMin;
            range.floorMax = startMax;
            collectVisibleTiles(range.floors, m_rangeStarts[index], m_rangeStarts[index + 1], collectFirst,
                                checkCovered, &range.linking, range.floorMin, range.floorMax);
        });
    // One worker is woken here and wakes the others: a thread that queues
    // tasks for sleeping workers meets them at the queue's lock as they wake,
    // and on a busy machine each such meeting costs it its turn on the CPU.
    // The waiting thread collects meanwhile.
    if (workers > 1) {
        WorkerPool* pool = g_threadPool.get();
        pool->detach([pool, claims, helpers = workers - 2] {
            for (size_t helper = 0; helper < helpers && !claims->allTaken(); ++helper)
                pool->detach([claims] { claims->work(); });
            claims->work();
        });
    }
    claims->work();
    claims->wait();

    // Merged in range order, the lists read as a serial collection would.
    for (size_t z = 0; z < m_floors.size(); ++z) {
        VisibleFloor& floor = m_floors[z];
        floor.clear();
        for (CollectedRange& range : m_collectedRanges) {
            std::move(range.floors[z].tiles.begin(), range.floors[z].tiles.end(), std::back_inserter(floor.tiles));
            std::move(range.floors[z].shades.begin(), range.floors[z].shades.end(), std::back_inserter(floor.shades));
        }
    }
    for (const CollectedRange& range : m_collectedRanges) {
        m_floorMin = std::min(m_floorMin, range.floorMin);
        m_floorMax = std::max(m_floorMax, range.floorMax);
        // Every collected tile is unlinked by now.
        for (const TilePtr& tile : range.linking)
            tile->linkTiles();
    }
}
