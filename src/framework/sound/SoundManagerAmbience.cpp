#include "framework/sound/SoundManager.h"

namespace {

uint64_t packPosition(const MapPosition& position)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(position.x)) << 24 |
           static_cast<uint64_t>(static_cast<uint16_t>(position.y)) << 8 | position.z;
}

// A step to any of the eight neighbouring squares; anything longer is a jump.
constexpr double LongestStep = 1.5;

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

void SoundManager::invalidateAmbienceAt(const MapPosition& position)
{
    if (m_ambienceRefreshPending || !m_ambience.centerValid || !m_audioEnabled)
        return;
    if (!position.isWithinMapBounds(getMapMaxZ()))
        return;
    m_ambience.dirtyTiles.insert(packPosition(position));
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
    m_ambience.center = newPosition;
    // Here: the tiles leaving and entering the reach are recounted and the loops follow.
}

void SoundManager::rebuildAmbience()
{
    m_ambience.center = {};
    m_ambience.centerValid = false;
    if (!m_audioEnabled || !hasAmbienceStreams())
        return;
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    if (!player || !player->isWithinMapBounds(getMapMaxZ()))
        return;
    m_ambience.center = *player;
    m_ambience.centerValid = true;
    // Here: the tiles within reach are counted and the loops started.
}

void SoundManager::updateAmbience()
{
    if (m_ambienceRefreshPending) {
        rebuildAmbience();
        m_ambienceRefreshPending = false;
        m_ambienceDirty = false;
        m_ambience.dirtyTiles.clear();
    } else if (m_ambienceDirty) {
        // Here: the changed tiles are recounted, then the loops follow.
        m_ambience.dirtyTiles.clear();
        m_ambienceDirty = false;
    }
}

void SoundManager::resetAmbience()
{
    // Here: the ambience's sources stop.
    m_ambience = {};
    m_ambienceRefreshPending = false;
    m_ambienceDirty = false;
}
