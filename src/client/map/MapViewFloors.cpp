#include "client/map/MapView.h"

#include "client/core/GameConfig.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "framework/core/WorkerPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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

// A pause in a spin loop, kinder to the other hardware thread of the core.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long the waiting thread stays awake for a range another thread collects.
constexpr std::chrono::microseconds AwakeWait{500};

// Ranges taken in turn: a thread keeps taking the next until none is left, so
// a worker the system has not woken yet leaves its share to the others. The
// job lives on in the tasks that hold it; a task that starts after every range
// is taken returns without touching the view.
class RangeClaims
{
public:
    // More than any pool's workers times RangesPerWorker.
    static constexpr int MaxRanges = 64;

    RangeClaims(int count, std::function<void(int)> collect) : m_count(count), m_collect(std::move(collect)) {}

    // Collects ranges until none is left; afterEach runs after each one this
    // thread collected.
    template<typename AfterEach>
    void work(const AfterEach& afterEach)
    {
        for (int range = m_next.fetch_add(1); range < m_count; range = m_next.fetch_add(1)) {
            try {
                m_collect(range);
            } catch (...) {
                std::lock_guard lock(m_errorMutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
            m_done[range].store(true, std::memory_order_release);
            m_done[range].notify_all();
            afterEach();
        }
    }
    void work()
    {
        work([] {});
    }

    bool isDone(int range) const { return m_done[range].load(std::memory_order_acquire); }
    // Waits until the range is collected, by whichever thread took it. A
    // range is a small part of a frame's work, so the wait is spent awake at
    // first: a thread that sleeps here may wait far longer for the system to
    // wake it again on a busy machine than the range takes; yielding would
    // hand the CPU away just the same.
    void waitFor(int range)
    {
        std::atomic<bool>& done = m_done[range];
        const auto giveUp = std::chrono::steady_clock::now() + AwakeWait;
        for (int round = 1; !done.load(std::memory_order_acquire); ++round) {
            if (round % 64 == 0 && std::chrono::steady_clock::now() >= giveUp) {
                while (!done.load(std::memory_order_acquire))
                    done.wait(false, std::memory_order_acquire);
                return;
            }
            cpuRelax();
        }
    }
    // Once every range is done: rethrows what one threw.
    void rethrowFailure()
    {
        std::lock_guard lock(m_errorMutex);
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    const int m_count;
    const std::function<void(int)> m_collect;
    std::atomic<int> m_next{0};
    std::array<std::atomic<bool>, MaxRanges> m_done{};
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

// Ranges a worker: enough that the ranges of a slow worker can be taken over.
constexpr size_t RangesPerWorker = 8;

// Releases range index's share of a list the collection replaces.
void releaseShare(std::vector<TilePtr>& tiles, size_t index, size_t ranges)
{
    const size_t begin = tiles.size() * index / ranges;
    const size_t end = tiles.size() * (index + 1) / ranges;
    for (size_t i = begin; i < end; ++i)
        tiles[i].reset();
}

void appendMoved(std::vector<TilePtr>& to, std::vector<TilePtr>& from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}

void MapView::collectInParallel(int diagonals, uint8_t collectFirst, bool checkCovered)
{
    const size_t workers = g_threadPool ? g_threadPool->threadCount() : 1;
    const size_t ranges = std::min({workers * RangesPerWorker, static_cast<size_t>(std::max(diagonals, 1)),
                                    static_cast<size_t>(RangeClaims::MaxRanges)});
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

    // The last lists step aside, so that the merge can fill the view's lists
    // while the workers still let go of the tiles they held.
    m_releasedFloors.resize(m_floors.size());
    for (size_t z = 0; z < m_floors.size(); ++z) {
        VisibleFloor& released = m_releasedFloors[z];
        released.clear();
        std::swap(released.tiles, m_floors[z].tiles);
        std::swap(released.shades, m_floors[z].shades);
    }

    const uint8_t startMin = m_floorMin;
    const uint8_t startMax = m_floorMax;
    const auto claims = std::make_shared<RangeClaims>(
        static_cast<int>(ranges), [this, ranges, collectFirst, checkCovered, startMin, startMax](int claimed) {
            const auto index = static_cast<size_t>(claimed);
            // The last lists' tiles are let go in shares too: each is one
            // atomic count, a lot of them across a large view.
            for (VisibleFloor& floor : m_releasedFloors) {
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
    // Every helper is queued and woken at once: on a busy machine a worker
    // may wait long for its turn on a CPU, and one that has to wake the next
    // would hold up all after it. The waiting thread collects meanwhile.
    if (workers > 1)
        g_threadPool->detachCopies(workers - 1, [claims] { claims->work(); });

    // Merged in range order, the lists read as a serial collection would. A
    // range's corpses link once it and every range before it are collected:
    // the squares they cover lie on earlier diagonals, all unlinked by then.
    size_t merged = 0;
    const auto merge = [this, &merged] {
        CollectedRange& range = m_collectedRanges[merged++];
        for (size_t z = 0; z < m_floors.size(); ++z) {
            appendMoved(m_floors[z].tiles, range.floors[z].tiles);
            appendMoved(m_floors[z].shades, range.floors[z].shades);
        }
        m_floorMin = std::min(m_floorMin, range.floorMin);
        m_floorMax = std::max(m_floorMax, range.floorMax);
        for (const TilePtr& tile : range.linking)
            tile->linkTiles();
    };
    // The waiting thread merges what is ready between the ranges it collects.
    try {
        claims->work([&] {
            while (merged < ranges && claims->isDone(static_cast<int>(merged)))
                merge();
        });
        while (merged < ranges) {
            claims->waitFor(static_cast<int>(merged));
            merge();
        }
    } catch (...) {
        // The workers may still write into the view: every range is finished
        // before the failure leaves.
        claims->work();
        for (size_t range = 0; range < ranges; ++range)
            claims->waitFor(static_cast<int>(range));
        throw;
    }
    claims->rethrowFailure();
}
