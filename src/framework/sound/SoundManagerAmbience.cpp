// The sound manager's ambience: the items of the catalog's ambience streams
// counted around the local player, and one loop per stream on the "Ambient"
// channel whose loudness and side follow the nearest counted tile.
#include "framework/sound/SoundManager.h"

#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundSource.h"

#include <algorithm>
#include <cmath>

namespace {

// A step to any of the eight neighbouring squares; anything longer is a jump.
constexpr double LongestStep = 1.5;
// The nearest counted item at a stream's full reach still sounds this loud.
constexpr double FaintestAmbience = 0.1;

// In 64 bits: two 32-bit coordinates may lie farther apart than 32 bits hold.
int64_t squaredDistance(const MapPosition& a, const MapPosition& b)
{
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    return dx * dx + dy * dy;
}

// The largest h with dx² + h² ≤ radius², -1 when the column lies beyond it:
// the rows a circle covers in a column, either side of its centre.
int64_t halfChord(int64_t radius, int64_t dx)
{
    const int64_t rest = radius * radius - dx * dx;
    if (rest < 0)
        return -1;
    auto half = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
    while (half * half > rest)
        --half;
    while ((half + 1) * (half + 1) <= rest)
        ++half;
    return half;
}

// The tally of a tile holding an item some stream counts.
[[gnu::noinline]] void tallyCountedItems(const SoundCatalog& catalog, const std::vector<uint32_t>& itemIds,
                                         int64_t squaredDistance, AmbienceTileTally& tally)
{
    const auto& appearanceStreams = catalog.getAppearanceStreams();
    const auto& objectStreams = catalog.getObjectStreams();
    // The same as the distance between the positions, taken only when needed.
    double distance = -1;
    // Each item once, whatever its stack amount.
    for (const uint32_t itemId : itemIds) {
        if (!catalog.isCountedAppearance(itemId))
            continue;
        const auto streams = appearanceStreams.find(itemId);
        if (streams == appearanceStreams.end())
            continue;
        tally.hasCountedItems = true;
        if (distance < 0)
            distance = std::sqrt(static_cast<double>(squaredDistance));
        for (const uint32_t streamId : streams->second) {
            const auto stream = objectStreams.find(streamId);
            if (stream == objectStreams.end())
                continue;
            const uint32_t reach = stream->second.maxSoundDistance;
            tally.smallestDistance = std::min(tally.smallestDistance, reach);
            tally.largestDistance = std::max(tally.largestDistance, reach);
            if (distance <= reach)
                tally.addItemOf(streamId);
        }
    }
}

// The tally of the tile at the position. Most tiles hold nothing a stream
// counts: those cost a bit test an item, in a step small enough to sit in the
// loop over the squares.
inline void countItemsAt(const SoundGameHook* hook, const SoundCatalog& catalog, std::vector<uint32_t>& itemIds,
                         const MapPosition& position, int64_t squaredDistance, AmbienceTileTally& tally)
{
    tally.reset();
    if (!hook || !hook->getTileItemIds(position, itemIds))
        return;
    for (const uint32_t itemId : itemIds) {
        if (catalog.isCountedAppearance(itemId)) {
            tallyCountedItems(catalog, itemIds, squaredDistance, tally);
            return;
        }
    }
}

}

std::optional<MapPosition> SoundManager::getAmbienceCenter() const
{
    if (!m_ambience.centerValid)
        return std::nullopt;
    return m_ambience.center;
}

bool SoundManager::hasAmbienceStreams() const
{
    return !m_catalog.getObjectStreams().empty() && !m_catalog.getAppearanceStreams().empty();
}

uint32_t SoundManager::getAmbienceRadius() const
{
    return std::clamp(m_catalog.getMaxStreamDistance(), MinAmbienceRadius, MaxAmbienceRadius);
}

bool SoundManager::isInAmbienceRange(const MapPosition& center, const MapPosition& position) const
{
    const uint8_t maxZ = getMapMaxZ();
    return center.isWithinMapBounds(maxZ) && position.isWithinMapBounds(maxZ) && center.z == position.z &&
           center.distance(position) <= getAmbienceRadius();
}

uint32_t SoundManager::pickLoopingSound(const AmbienceObjectStream& stream, int count)
{
    uint32_t best = 0;
    uint32_t result = 0;
    for (const AmbienceObjectStream::LoopingSound& loop : stream.soundEffects) {
        if (static_cast<int64_t>(loop.countThreshold) <= count && loop.countThreshold >= best) {
            best = loop.countThreshold;
            result = loop.soundId;
        }
    }
    return result;
}

// Requests

void SoundManager::invalidateAmbienceAt(const MapPosition& position)
{
    if (m_ambienceRefreshPending || !m_ambience.centerValid || !m_audioEnabled)
        return;
    if (!position.isWithinMapBounds(getMapMaxZ()))
        return;
    m_ambience.dirtyTiles.insert(position);
    m_ambienceDirty = true;
}

void SoundManager::onLocalPlayerMoved(const MapPosition& newPosition, const MapPosition& oldPosition)
{
    if (m_ambienceRefreshPending || !m_audioEnabled || !hasAmbienceStreams())
        return;
    const uint8_t maxZ = getMapMaxZ();
    if (!newPosition.isWithinMapBounds(maxZ)) {
        resetAmbience();
        return;
    }
    // A centre that is not where the player was cannot be moved by one step.
    if (!m_ambience.centerValid || !m_ambience.center.isWithinMapBounds(maxZ) || m_ambience.center != oldPosition) {
        m_ambienceRefreshPending = true;
        return;
    }
    if (newPosition == oldPosition)
        return;
    if (newPosition.z != oldPosition.z || newPosition.distance(oldPosition) > LongestStep) {
        m_ambienceRefreshPending = true;
        return;
    }

    const MapPosition oldCenter = m_ambience.center;
    m_ambience.center = newPosition;
    // Both centres lie on the map, on one floor, as do the counted tiles: a
    // tile is in range when its squared distance is within the radius's square.
    const int64_t radius = getAmbienceRadius();
    // The tiles that leave the range or cross a reach, gathered first: each
    // recount changes the table, and decides nothing for another tile.
    m_ambienceWalk.clear();
    for (const auto& [position, tally] : m_ambience.tileTallies) {
        const bool leaving = position.z != newPosition.z || squaredDistance(newPosition, position) > radius * radius;
        if (leaving || tallyNeedsRecount(tally, oldCenter.distance(position), newPosition.distance(position)))
            m_ambienceWalk.push_back(position);
    }
    // A tile out of range counts nothing.
    for (const MapPosition& position : m_ambienceWalk)
        refreshAmbienceTile(position);
    m_ambienceWalk.clear();
    refreshAmbienceSquares(&oldCenter);
    recomputeAllNearest();
    applyAmbience();
}

void SoundManager::resetAmbience()
{
    stopAllAmbientSources();
    m_ambience = {};
    m_ambienceRefreshPending = false;
    m_ambienceDirty = false;
}

// The poll's step

void SoundManager::updateAmbience()
{
    if (m_ambienceRefreshPending) {
        rebuildAmbience();
        m_ambienceRefreshPending = false;
        m_ambienceDirty = false;
        m_ambience.dirtyTiles.clear();
    } else if (m_ambienceDirty) {
        m_ambienceWalk.assign(m_ambience.dirtyTiles.begin(), m_ambience.dirtyTiles.end());
        for (const MapPosition& position : m_ambienceWalk)
            refreshAmbienceTile(position);
        m_ambienceWalk.clear();
        m_ambience.dirtyTiles.clear();
        m_ambienceDirty = false;
        applyAmbience();
    }
}

void SoundManager::rebuildAmbience()
{
    clearAmbienceState();
    if (!m_audioEnabled || !hasAmbienceStreams()) {
        stopAllAmbientSources();
        return;
    }
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    if (!player || !player->isWithinMapBounds(getMapMaxZ())) {
        stopAllAmbientSources();
        return;
    }
    m_ambience.center = *player;
    m_ambience.centerValid = true;
    refreshAmbienceSquares(nullptr);
    applyAmbience();
}

void SoundManager::refreshAmbienceSquares(const MapPosition* countedBefore)
{
    // Around the centre, which lies on the map: in 64 bits and only over
    // squares on the map, so no coordinate wraps and none off it is visited.
    // Each column is walked over the rows the circle covers.
    const MapPosition& center = m_ambience.center;
    const int64_t radius = getAmbienceRadius();
    const int64_t lastCoordinate = MapPosition::InvalidCoordinate - 1;
    const int64_t firstX = std::max<int64_t>(0, int64_t{center.x} - radius);
    const int64_t lastX = std::min(lastCoordinate, int64_t{center.x} + radius);
    for (int64_t x = firstX; x <= lastX; ++x) {
        const int64_t dx = x - center.x;
        const int64_t half = halfChord(radius, dx);
        const int64_t firstY = std::max<int64_t>(0, int64_t{center.y} - half);
        const int64_t lastY = std::min(lastCoordinate, int64_t{center.y} + half);
        // The rows of this column within reach of the earlier centre.
        int64_t skippedFirst = 1;
        int64_t skippedLast = 0;
        if (countedBefore) {
            const int64_t before = halfChord(radius, x - countedBefore->x);
            if (before >= 0) {
                skippedFirst = int64_t{countedBefore->y} - before;
                skippedLast = int64_t{countedBefore->y} + before;
            }
        }
        for (int64_t y = firstY; y <= lastY; ++y) {
            if (y >= skippedFirst && y <= skippedLast) {
                y = skippedLast;
                continue;
            }
            const int64_t dy = y - center.y;
            const MapPosition position{static_cast<int32_t>(x), static_cast<int32_t>(y), center.z};
            countItemsAt(m_gameHook, m_catalog, m_tileItemIds, position, dx * dx + dy * dy, m_tileTally);
            // Nothing to store and nothing stored: a rebuild starts from an
            // empty table and meets each square once, so a square where nothing
            // counts (most of them) needs no lookup; after a step, one may.
            if (m_tileTally.hasCountedItems || (countedBefore && !m_ambience.tileTallies.empty()))
                mergeTileTally(position, m_tileTally);
        }
    }
}

void SoundManager::clearAmbienceState()
{
    m_ambience.tileTallies.clear();
    for (auto& [streamId, tiles] : m_ambience.streamTiles) {
        tiles.clear();
        m_spareStreamTiles.push_back(std::move(tiles));
    }
    m_ambience.streamTiles.clear();
    m_ambience.streamStates.clear();
    m_ambience.center = {};
    m_ambience.centerValid = false;
}

// Counting

void SoundManager::refreshAmbienceTile(const MapPosition& position)
{
    mergeTileTally(position, countTileAmbience(position));
}

AmbienceTileTally SoundManager::countTileAmbience(const MapPosition& position)
{
    if (!m_ambience.centerValid || !isInAmbienceRange(m_ambience.center, position))
        return {};
    AmbienceTileTally tally;
    countTileItems(position, squaredDistance(m_ambience.center, position), tally);
    return tally;
}

void SoundManager::countTileItems(const MapPosition& position, int64_t squaredDistance, AmbienceTileTally& tally)
{
    countItemsAt(m_gameHook, m_catalog, m_tileItemIds, position, squaredDistance, tally);
}

void SoundManager::mergeTileTally(const MapPosition& position, const AmbienceTileTally& tally)
{
    // One lookup: the stream tables change below, the tallies only at the end.
    auto stored = m_ambience.tileTallies.end();
    if (tally.hasCountedItems)
        stored = m_ambience.tileTallies.try_emplace(position).first;
    else if (stored = m_ambience.tileTallies.find(position); stored == m_ambience.tileTallies.end())
        return;
    const AmbienceTileTally& old = stored->second;
    for (const auto& [streamId, oldCount] : old.counts)
        updateStreamCount(streamId, position, oldCount, tally.countOf(streamId));
    for (const auto& [streamId, newCount] : tally.counts)
        if (old.countOf(streamId) == 0)
            updateStreamCount(streamId, position, 0, newCount);

    if (tally.hasCountedItems)
        stored->second = tally;
    else
        m_ambience.tileTallies.erase(stored);
}

void SoundManager::updateStreamCount(uint32_t streamId, const MapPosition& position, int oldCount, int newCount)
{
    if (oldCount == newCount)
        return;
    auto state = m_ambience.streamStates.find(streamId);
    if (state == m_ambience.streamStates.end() && newCount != 0)
        state = m_ambience.streamStates.emplace(streamId, AmbienceStreamState{}).first;

    auto tiles = m_ambience.streamTiles.find(streamId);
    if (newCount != 0) {
        if (tiles == m_ambience.streamTiles.end())
            tiles = m_ambience.streamTiles.emplace(streamId, takeSpareStreamTiles()).first;
        tiles->second[position] = newCount;
    } else if (tiles != m_ambience.streamTiles.end()) {
        tiles->second.erase(position);
        if (tiles->second.empty()) {
            m_spareStreamTiles.push_back(std::move(tiles->second));
            m_ambience.streamTiles.erase(tiles);
        }
    }

    if (state == m_ambience.streamStates.end())
        return;
    AmbienceStreamState& stream = state->second;
    stream.count += newCount - oldCount;
    if (stream.count == 0) {
        m_ambience.streamStates.erase(state);
        return;
    }
    if (newCount == 0) {
        if (stream.nearestPosition == position)
            recomputeNearest(streamId);
        return;
    }
    const double distance = m_ambience.center.distance(position);
    if (stream.nearestDistance != AmbienceStreamState::UnknownDistance && stream.nearestDistance <= distance &&
        stream.nearestPosition != position)
        return;
    stream.nearestDistance = distance;
    stream.nearestPosition = position;
}

absl::flat_hash_map<MapPosition, int> SoundManager::takeSpareStreamTiles()
{
    if (m_spareStreamTiles.empty())
        return {};
    absl::flat_hash_map<MapPosition, int> tiles = std::move(m_spareStreamTiles.back());
    m_spareStreamTiles.pop_back();
    tiles.clear();
    return tiles;
}

void SoundManager::recomputeNearest(uint32_t streamId)
{
    const auto state = m_ambience.streamStates.find(streamId);
    if (state == m_ambience.streamStates.end())
        return;
    AmbienceStreamState& stream = state->second;
    stream.nearestDistance = AmbienceStreamState::UnknownDistance;
    stream.nearestPosition = {};
    const auto tiles = m_ambience.streamTiles.find(streamId);
    if (tiles == m_ambience.streamTiles.end())
        return;
    // Of equally near tiles the first met stays. Squared distances order
    // the tiles as their distances do.
    int64_t nearest = -1;
    for (const auto& [position, count] : tiles->second) {
        const int64_t distance = squaredDistance(m_ambience.center, position);
        if (count != 0 && (nearest < 0 || distance < nearest)) {
            nearest = distance;
            stream.nearestPosition = position;
        }
    }
    if (nearest >= 0)
        stream.nearestDistance = std::sqrt(static_cast<double>(nearest));
}

void SoundManager::recomputeAllNearest()
{
    for (auto& [streamId, stream] : m_ambience.streamStates) {
        stream.nearestDistance = AmbienceStreamState::UnknownDistance;
        stream.nearestPosition = {};
    }
    for (const auto& [streamId, stream] : m_ambience.streamStates)
        recomputeNearest(streamId);
}

bool SoundManager::tallyNeedsRecount(const AmbienceTileTally& tally, double oldDistance, double newDistance)
{
    if (!tally.hasCountedItems || tally.smallestDistance == AmbienceTileTally::NoDistance)
        return false;
    const bool withinEveryReach = oldDistance <= tally.smallestDistance && newDistance <= tally.smallestDistance;
    const bool beyondEveryReach = oldDistance > tally.largestDistance && newDistance > tally.largestDistance;
    return !withinEveryReach && !beyondEveryReach;
}

// Loops

void SoundManager::applyAmbience()
{
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    if (!m_audioEnabled || !m_ambience.centerValid || !player || !m_ambience.center.isWithinMapBounds(getMapMaxZ())) {
        stopAllAmbientSources();
        return;
    }
    // Made on first use; the lookup spares a moving step the context switch.
    const auto ambient = m_channels.find(static_cast<int>(SoundChannelId::Ambient));
    const SoundChannelPtr channel =
        ambient != m_channels.end() ? ambient->second : getChannel(static_cast<int>(SoundChannelId::Ambient));
    if (!channel->isEnabled()) {
        stopAllAmbientSources();
        return;
    }
    // A channel at gain 0 keeps every loop silent, the new ones too.
    const double channelGain = channel->getGain();
    const auto channelId = static_cast<uint8_t>(SoundChannelId::Ambient);

    for (auto& [streamId, state] : m_ambience.streamStates)
        state.touched = false;
    const auto& objectStreams = m_catalog.getObjectStreams();
    for (auto& [streamId, state] : m_ambience.streamStates) {
        const auto stream = objectStreams.find(streamId);
        const uint32_t soundId = stream == objectStreams.end() ? 0 : pickLoopingSound(stream->second, state.count);
        const std::string* file = soundId == 0 ? nullptr : m_catalog.findSoundFile(soundId);
        if (state.count == 0 || !file || file->empty()) {
            stopAmbientSource(streamId);
            continue;
        }
        const double reach = stream->second.maxSoundDistance == 0 ? SoundCatalog::DefaultMaxSoundDistance
                                                                  : stream->second.maxSoundDistance;
        const auto gain =
            static_cast<float>(std::max(FaintestAmbience, 1 - state.nearestDistance / reach) * channelGain);
        const double pan = std::clamp(
            (static_cast<double>(state.nearestPosition.x) - m_ambience.center.x) / reach, -1.0, 1.0);
        // Relative to the listener: at its place, unless the nearest tile is
        // the full reach away on the same row.
        const Point place(static_cast<int>(pan), 0);

        AmbientSound& sound = m_ambience.ambientSounds[streamId];
        if (sound.source && sound.source->isPlaying() && sound.loopingSoundId == static_cast<int>(soundId)) {
            sound.source->setChannelId(channelId);
            sound.source->setGain(gain);
            sound.source->setPosition(place);
            state.touched = true;
            continue;
        }
        if (sound.source)
            sound.source->stop();
        SoundSourcePtr source = playAsGiven(getSoundFilePath(*file), 0, gain, 1.0f);
        if (!source) {
            m_ambience.ambientSounds.erase(streamId);
            continue;
        }
        source->setLooping(true);
        source->setRelative(true);
        source->setChannelId(channelId);
        source->setPosition(place);
        sound = {static_cast<int>(soundId), std::move(source)};
        state.touched = true;
    }

    absl::erase_if(m_ambience.ambientSounds, [this](auto& entry) {
        const auto state = m_ambience.streamStates.find(entry.first);
        if (state != m_ambience.streamStates.end() && state->second.touched)
            return false;
        if (entry.second.source)
            entry.second.source->stop();
        return true;
    });
}

void SoundManager::stopAllAmbientSources()
{
    for (const auto& [streamId, sound] : m_ambience.ambientSounds)
        if (sound.source)
            sound.source->stop();
    m_ambience.ambientSounds.clear();
}

void SoundManager::stopAmbientSource(uint32_t streamId)
{
    const auto it = m_ambience.ambientSounds.find(streamId);
    if (it == m_ambience.ambientSounds.end())
        return;
    if (it->second.source)
        it->second.source->stop();
    m_ambience.ambientSounds.erase(it);
}
