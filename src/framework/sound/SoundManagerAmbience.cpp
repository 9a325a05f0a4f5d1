// The sound manager's ambience: the items of the catalog's ambience streams
// counted around the local player, and one loop per stream on the "Ambient"
// channel whose loudness and side follow the nearest counted tile.
#include "framework/sound/SoundManager.h"

#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/SoundSource.h"

#include <algorithm>

namespace {

// A step to any of the eight neighbouring squares; anything longer is a jump.
constexpr double LongestStep = 1.5;
// The nearest counted item at a stream's full reach still sounds this loud.
constexpr double FaintestAmbience = 0.1;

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
    // Over a copy of the keys: a merge may drop the tile it merges.
    m_ambienceWalk.clear();
    for (const auto& [position, tally] : m_ambience.tileTallies)
        m_ambienceWalk.push_back(position);
    for (const MapPosition& position : m_ambienceWalk) {
        if (!isInAmbienceRange(newPosition, position)) {
            mergeTileTally(position, {});
            continue;
        }
        const auto it = m_ambience.tileTallies.find(position);
        if (it != m_ambience.tileTallies.end() &&
            tallyNeedsRecount(it->second, oldCenter.distance(position), newPosition.distance(position)))
            refreshAmbienceTile(position);
    }
    m_ambienceWalk.clear();
    refreshAmbienceSquares(newPosition,
                           [&](const MapPosition& position) { return !isInAmbienceRange(oldCenter, position); });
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
    refreshAmbienceSquares(*player, [](const MapPosition&) { return true; });
    applyAmbience();
}

template<typename Filter>
void SoundManager::refreshAmbienceSquares(const MapPosition& center, Filter&& filter)
{
    // In 64 bits and within the map: no square off it is visited, and no
    // coordinate wraps.
    const int64_t radius = getAmbienceRadius();
    const int64_t lastCoordinate = MapPosition::InvalidCoordinate - 1;
    const int64_t firstX = std::max<int64_t>(0, int64_t{center.x} - radius);
    const int64_t lastX = std::min(lastCoordinate, int64_t{center.x} + radius);
    const int64_t firstY = std::max<int64_t>(0, int64_t{center.y} - radius);
    const int64_t lastY = std::min(lastCoordinate, int64_t{center.y} + radius);
    for (int64_t x = firstX; x <= lastX; ++x) {
        for (int64_t y = firstY; y <= lastY; ++y) {
            const MapPosition position{static_cast<int32_t>(x), static_cast<int32_t>(y), center.z};
            if (isInAmbienceRange(center, position) && filter(position))
                refreshAmbienceTile(position);
        }
    }
}

void SoundManager::clearAmbienceState()
{
    m_ambience.tileTallies.clear();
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
    AmbienceTileTally tally;
    if (!m_ambience.centerValid || !isInAmbienceRange(m_ambience.center, position) || !m_gameHook ||
        !m_gameHook->getTileItemIds(position, m_tileItemIds))
        return tally;
    const double distance = m_ambience.center.distance(position);
    const auto& appearanceStreams = m_catalog.getAppearanceStreams();
    const auto& objectStreams = m_catalog.getObjectStreams();
    // Each item once, whatever its stack amount.
    for (const uint32_t itemId : m_tileItemIds) {
        const auto streams = appearanceStreams.find(itemId);
        if (streams == appearanceStreams.end())
            continue;
        tally.hasCountedItems = true;
        for (const uint32_t streamId : streams->second) {
            const auto stream = objectStreams.find(streamId);
            if (stream == objectStreams.end())
                continue;
            const uint32_t reach = stream->second.maxSoundDistance;
            tally.smallestDistance = std::min(tally.smallestDistance, reach);
            tally.largestDistance = std::max(tally.largestDistance, reach);
            if (distance <= reach)
                ++tally.counts[streamId];
        }
    }
    return tally;
}

void SoundManager::mergeTileTally(const MapPosition& position, AmbienceTileTally tally)
{
    // The stream tables change below, the tallies only at the end.
    const auto stored = m_ambience.tileTallies.find(position);
    if (stored != m_ambience.tileTallies.end()) {
        for (const auto& [streamId, oldCount] : stored->second.counts) {
            const auto now = tally.counts.find(streamId);
            updateStreamCount(streamId, position, oldCount, now == tally.counts.end() ? 0 : now->second);
        }
    }
    for (const auto& [streamId, newCount] : tally.counts)
        if (stored == m_ambience.tileTallies.end() || !stored->second.counts.contains(streamId))
            updateStreamCount(streamId, position, 0, newCount);

    if (tally.hasCountedItems) {
        if (stored != m_ambience.tileTallies.end())
            stored->second = std::move(tally);
        else
            m_ambience.tileTallies.emplace(position, std::move(tally));
    } else if (stored != m_ambience.tileTallies.end()) {
        m_ambience.tileTallies.erase(stored);
    }
}

void SoundManager::updateStreamCount(uint32_t streamId, const MapPosition& position, int oldCount, int newCount)
{
    if (oldCount == newCount)
        return;
    auto state = m_ambience.streamStates.find(streamId);
    if (state == m_ambience.streamStates.end() && newCount != 0)
        state = m_ambience.streamStates.emplace(streamId, AmbienceStreamState{}).first;

    if (oldCount != 0) {
        if (const auto tiles = m_ambience.streamTiles.find(streamId); tiles != m_ambience.streamTiles.end()) {
            if (newCount != 0)
                tiles->second[position] = newCount;
            else
                tiles->second.erase(position);
            if (tiles->second.empty())
                m_ambience.streamTiles.erase(tiles);
        }
    }
    if (newCount != 0)
        m_ambience.streamTiles[streamId][position] = newCount;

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
    // Of equally near tiles the first met stays.
    for (const auto& [position, count] : tiles->second) {
        const double distance = m_ambience.center.distance(position);
        if (count != 0 && distance < stream.nearestDistance) {
            stream.nearestDistance = distance;
            stream.nearestPosition = position;
        }
    }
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
    const SoundChannelPtr channel = getChannel(static_cast<int>(SoundChannelId::Ambient));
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
        const std::string file = soundId == 0 ? std::string() : getAudioFileNameById(static_cast<int>(soundId));
        if (state.count == 0 || file.empty()) {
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
        SoundSourcePtr source = playAsGiven(getSoundFilePath(file), 0, gain, 1.0f);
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
