// The parts of the sound manager that play the sound effects the game server
// announces, the interface's sounds, and keep their debugging record.
#include "framework/sound/SoundManager.h"

#include "framework/core/Logger.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundSource.h"

#include <algorithm>

namespace {

// Squares at which a sound fades to nothing, and where it is placed fully
// to one side.
constexpr double HearingDistance = 8;
// Sounds at the edge of hearing keep this much gain.
constexpr float FaintestGain = 0.001f;

float heardGain(double distance, float gain)
{
    return std::max(FaintestGain, static_cast<float>((1 - distance / HearingDistance) * gain));
}

}

void SoundManager::playProtocolSound(uint8_t soundSource, uint16_t effectId, const MapPosition& position)
{
    playProtocolEffect(soundSource, effectId, position, SoundChannelId::Effect);
}

// The first byte is accepted but not used. Apart from the channel, the sound takes the same path
// as a main one.
void SoundManager::playProtocolSecondarySound(uint8_t /*first*/, uint8_t soundSource, uint16_t effectId,
                                              const MapPosition& position)
{
    playProtocolEffect(soundSource, effectId, position, SoundChannelId::Secondary);
}

// Runs the whole chain for one announced effect: settings and throttle, choice of a sound file,
// volume, playback, and then the debug record. Each step that fails ends it quietly, so only
// sounds that really started are recorded.
void SoundManager::playProtocolEffect(uint8_t soundSource, uint16_t effectId, const MapPosition& position,
                                      SoundChannelId channel)
{
    // The throttle is asked only for effects that the settings let through.
    if (!isProtocolSoundEnabled(soundSource, effectId) || isSoundThrottled(effectId))
        return;
    const std::optional<uint32_t> soundId = pickAudioFileId(effectId);
    if (!soundId)
        return;
    const int volume = getSoundKindVolume(soundSource, getSoundEffectType(effectId));
    // The volume is a percentage: 50 becomes a gain of 0.5, and values outside 0 to 100 are held
    // at the ends.
    const float gain = std::clamp(static_cast<float>(volume) / 100.0f, 0.0f, 1.0f);
    const int channelId = static_cast<int>(channel);
    if (!playPositionalSound(effectId, *soundId, position, channelId, gain))
        return;

    // The player's position is fetched again because playPositionalSound returns only success or
    // failure. It must be tested again before it is dereferenced for the distance.
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    const uint8_t maxZ = getMapMaxZ();
    if (!player || !player->isWithinMapBounds(maxZ) || !position.isWithinMapBounds(maxZ))
        return;
    const double distance = player->distance(position);
    // Uses the same formula and inputs as playPositionalSound, so the record shows the gain after
    // distance and not the plain volume.
    const float heard = heardGain(distance, gain);
    recordSoundEvent(soundSource, effectId, *soundId, position, channelId, heard, distance,
                     channel == SoundChannelId::Secondary);
    if (m_debugMode)
        logDebugPlayback(soundSource, effectId, *soundId, position, channelId, heard);
}

void SoundManager::refreshProtocolSoundSettings()
{
    m_protocolSoundSettings.refresh();
}

// Three conditions must hold: audio is on, the volume for this source and kind is at least 2, and
// the kind is enabled. The kind comes from the catalog entry of the effect.
bool SoundManager::isProtocolSoundEnabled(uint8_t soundSource, uint16_t effectId) const
{
    const ClientSoundType kind = getSoundEffectType(effectId);
    // A volume of 1 is as good as silence.
    return isAudioEnabled() && getSoundKindVolume(soundSource, kind) > 1 && isSoundKindEnabled(soundSource, kind);
}

bool SoundManager::isSoundKindEnabled(uint8_t soundSource, ClientSoundType kind) const
{
    return m_protocolSoundSettings.isKindEnabled(soundSource, kind);
}

int SoundManager::getSoundKindVolume(uint8_t soundSource, ClientSoundType kind) const
{
    return m_protocolSoundSettings.getKindVolume(soundSource, kind);
}

// Reads the same clock that playPositionalSound passes to notePlayed, so the two times can be
// compared. Asking does not itself note a playback.
bool SoundManager::isSoundThrottled(uint16_t effectId)
{
    return m_protocolSoundHistory.isThrottled(effectId, m_frameClock());
}

// Returns true only when a source was really started. It gives false when there is no player, when
// either position is off the map, when the sound has no file, when it is out of hearing, or when
// the channel yields no source.
bool SoundManager::playPositionalSound(uint16_t effectId, uint32_t soundId, const MapPosition& position, int channelId,
                                       float gain)
{
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    const uint8_t maxZ = getMapMaxZ();
    if (!player || !position.isWithinMapBounds(maxZ) || !player->isWithinMapBounds(maxZ))
        return false;
    const std::string* file = m_catalog.findSoundFile(soundId);
    if (!file || file->empty())
        return false;
    // On the plane: a sound on another floor above or below is as near as
    // its square.
    const double distance = player->distance(position);
    // Exactly 8 squares still plays, at the faintest gain; anything beyond is dropped before a
    // source is made.
    if (distance > HearingDistance)
        return false;
    // Negative is to the player's left and positive to the right. A sound 4 squares to the right
    // gives 0.5, which the conversion to int below turns into 0, the centre; only a full 8 squares
    // gives 1 or -1.
    const float pan =
        std::clamp(static_cast<float>(static_cast<double>(position.x - player->x) / HearingDistance), -1.0f, 1.0f);

    const SoundSourcePtr source = playOnChannel(channelId, getSoundFilePath(*file), 0, heardGain(distance, gain), 1.0f);
    if (!source)
        return false;
    // Relative to the listener: at its place, unless the sound is the whole
    // hearing distance to one side.
    source->setPosition(Point(static_cast<int>(pan), 0));
    // Noted only after the source exists, so an effect that was out of hearing or failed to start
    // does not hold back the next one.
    m_protocolSoundHistory.notePlayed(effectId, m_frameClock());
    return true;
}

// Accepts either kind of id: it is looked up as an audio file first and as an effect second, so a
// number that is valid as both plays the file. The sound has no place on the map and plays at gain
// 1.0.
void SoundManager::playUiSound(int soundId)
{
    // Zero and negative ids play nothing, and this also keeps the cast to unsigned from turning a
    // negative id into a large one.
    if (soundId <= 0)
        return;
    const auto id = static_cast<uint32_t>(soundId);
    const std::string* file = m_catalog.findSoundFile(id);
    if (!file || file->empty()) {
        // An effect id: its first sound, always the same one for a widget.
        const std::vector<uint32_t> ids = m_catalog.getRandomSoundIds(id);
        // An empty list must be caught here, because front() on an empty vector is undefined.
        file = ids.empty() ? nullptr : m_catalog.findSoundFile(ids.front());
    }
    // Tested again because the effect lookup may also have ended without a file or with an empty
    // name.
    if (file && !file->empty())
        playOnChannel(static_cast<int>(SoundChannelId::UI), getSoundFilePath(*file), 0, 1.0f, 1.0f);
}

// Debugging

void SoundManager::recordSoundEvent(uint8_t soundSource, uint16_t effectId, uint32_t soundId,
                                    const MapPosition& position, int channelId, float gain, double distance,
                                    bool secondary)
{
    if (!position.isWithinMapBounds(getMapMaxZ()))
        return;
    const int64_t now = m_frameClock();
    const std::string* file = m_catalog.findSoundFile(soundId);
    // The file name is copied into the event, so the record does not depend on the catalog keeping
    // that entry. The age is not set here; getDebugSnapshot works it out when the history is read.
    m_protocolSoundHistory.recordEvent({.soundEffectId = effectId,
                                        .audioFileId = soundId,
                                        .soundSource = soundSource,
                                        .channelId = channelId,
                                        .gain = std::max(0.0f, gain),
                                        .distance = distance,
                                        .timestamp = now,
                                        .secondary = secondary,
                                        .position = position,
                                        .fileName = file ? *file : std::string()},
                                       now);
}

// Checks the debug mode itself, so it stays silent for a caller that did not. The player's
// position is fetched anew and the distance is computed from it, so without a player nothing is
// written.
void SoundManager::logDebugPlayback(uint8_t soundSource, uint16_t effectId, uint32_t soundId,
                                    const MapPosition& position, int channelId, float gain)
{
    if (!m_debugMode)
        return;
    const std::optional<MapPosition> player = getLocalPlayerPosition();
    if (!player)
        return;
    g_logger.warning("============================");
    g_logger.warning("=== Debug Sound Playback ===");
    g_logger.warning("============================");
    g_logger.warning("soundSource={}, soundEffectId={}, audioFileId={}, channelId={}", static_cast<int>(soundSource),
                     effectId, soundId, channelId);
    g_logger.warning("soundPos=({}, {}, {}), playerPos=({}, {}, {})", position.x, position.y,
                     static_cast<int>(position.z), player->x, player->y, static_cast<int>(player->z));
    // fmt writes the shortest text that reads back as the same number.
    g_logger.warning("distance={}, gain={}", player->distance(position), gain);
}

// getDebugSnapshot passes its own time here, so events are trimmed and aged by one clock reading.
void SoundManager::trimSoundEvents(int64_t now)
{
    m_protocolSoundHistory.trimEvents(now);
}
