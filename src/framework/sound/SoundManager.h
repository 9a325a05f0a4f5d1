#pragma once

#include "framework/core/Point.h"
#include "framework/sound/AmbienceState.h"
#include "framework/sound/MapPosition.h"
#include "framework/sound/ProtocolSoundHistory.h"
#include "framework/sound/ProtocolSoundSettings.h"
#include "framework/sound/SoundCatalog.h"
#include "framework/sound/SoundDebugSnapshot.h"

#include <absl/container/flat_hash_map.h>

#include <AL/alc.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SoundBuffer;
class SoundChannel;
class SoundDeviceApi;
class SoundEffect;
class SoundFile;
class SoundGameHook;
class SoundSource;
class StreamSoundSource;
enum class SoundChannelId : int;
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;
using SoundChannelPtr = std::shared_ptr<SoundChannel>;
using SoundEffectPtr = std::shared_ptr<SoundEffect>;
using SoundFilePtr = std::shared_ptr<SoundFile>;
using SoundSourcePtr = std::shared_ptr<SoundSource>;
using StreamSoundSourcePtr = std::shared_ptr<StreamSoundSource>;

namespace sound {

// A gain, pitch or factor that a caller gave as 0 stands for 1.
inline float oneForZero(float value)
{
    return value == 0.0f ? 1.0f : value;
}

}

// The single owner of audio output: the OpenAL device and context, the
// sources it started, the cache of preloaded buffers, the channels, and the
// files being opened on the worker pool. It has no thread of its own: the
// application opens the device at start-up and releases it at shutdown on the
// main thread, and everything else (scripts, the poll) runs on the logic
// thread, so nothing here is locked. A load task shares nothing with it but
// the future of its file.
class SoundManager
{
public:
    // The poll works at most this often, in frame-clock milliseconds.
    static constexpr int64_t PollInterval = 100;
    // A lost device is tried again at most this often.
    static constexpr int64_t DeviceRetryInterval = 5000;
    // Decoded bytes of the largest file a preload keeps as a buffer.
    static constexpr int64_t MaxPreloadSize = 100000;
    // Finished sources between two full script garbage collections.
    static constexpr uint8_t FinishedSourcesPerCollection = 25;
    // The deepest floor while no game is installed.
    static constexpr uint8_t DefaultMapMaxZ = 15;

    // Milliseconds of the frame clock.
    using FrameClock = int64_t (*)();

    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Application start-up and shutdown, on the main thread.
    void openDevice();
    void release();
    // Every pass of the logic loop; works at most once per PollInterval.
    void poll();
    // The frame-clock time at which the next poll has work, none while there
    // is nothing to play, load, retry or advance.
    std::optional<int64_t> nextPollTime() const;
    // The device rests while nothing can play: the library's mixer otherwise
    // wakes many times a second to mix silence. A source about to play wakes
    // it again.
    bool isOutputResting() const { return m_outputResting; }
    void wakeOutput();

    void ensureContext();
    // The name with ".ogg" when it lacks it, resolved against the calling script.
    std::string resolveSoundPath(const std::string& name);
    // A plain source over the preloaded buffer, or a stream whose file opens
    // on the worker pool; empty (and logged) when none can be made.
    SoundSourcePtr createSoundSource(const std::string& name);
    // Decodes a short file into a cached buffer, on this thread. A file that
    // cannot be read throws; a long one is left to stream.
    void preload(const std::string& name);
    // Starts a sound relative to the listener; a gain or pitch of 0 stands for 1.
    SoundSourcePtr play(const std::string& name, float fadeTime, float gain, float pitch);
    // The same at exactly the gain and pitch given.
    SoundSourcePtr playAsGiven(const std::string& name, float fadeTime, float gain, float pitch);
    // Plays on the channel at its gain and pitch times the factors (0 stands
    // for 1); empty while the channel is off.
    SoundSourcePtr playOnChannel(int channelId, const std::string& name, float fadeTime, float gainFactor,
                                 float pitchFactor);
    void stopAll();
    // Stops every channel and source but the kept channel's (sources of no
    // channel stop too).
    void stopAllExceptChannel(int keptChannelId);
    // Stops the sources of the channel (its low 8 bits), the spared one excepted.
    void stopChannelSources(int channelId, const SoundSourcePtr& spared);
    // Made on first request, the same object afterwards.
    SoundChannelPtr getChannel(int channelId);

    void setAudioEnabled(bool enabled);
    void enableAudio() { setAudioEnabled(true); }
    void disableAudio() { setAudioEnabled(false); }
    // A device and a context are open, not lost, and audio is on.
    bool isAudioEnabled() const;
    std::vector<std::string> getAudioDevices();
    // Empty: the default device.
    const std::string& getAudioDevice() const { return m_audioDevice; }
    // "auto" and "(auto-select)" name the default device. True when a device
    // and a context are open afterwards.
    bool setAudioDevice(const std::string& name);
    // The listener at (x, y, 0).
    void setPosition(const Point& position);
    SoundEffectPtr createSoundEffect();
    bool isEaxEnabled();

    // The game's sound catalog (SoundManagerCatalog.cpp). Scripts load it
    // from a directory holding "catalog-sound.json" and the soundbanks it
    // names; false, and a warning from client version 1300, when the catalog
    // cannot be read. Soundbanks that fail are logged and skipped.
    bool loadClientFiles(const std::string& directory);
    bool loadSoundbank(const std::string& directory, const std::string& file);
    // Empty for an unknown or negative id.
    std::string getAudioFileNameById(int soundId) const;
    std::vector<uint32_t> getRandomSoundIds(uint32_t effectId) const;
    ClientSoundType getSoundEffectType(uint32_t effectId) const;
    const ClientSoundEffect* findSoundEffect(uint32_t effectId) const;
    std::optional<uint32_t> pickAudioFileId(uint32_t effectId);
    // Where a catalog file name plays from, for the game's protocol version.
    std::string getSoundFilePath(const std::string& fileName);
    void refreshSoundsDirectory();
    const SoundCatalog& getCatalog() const { return m_catalog; }

    // The sound effects the game server announces and the interface's sounds
    // (SoundManagerProtocol.cpp). Sound sources: 1 the player's own battle,
    // 2 other players, 3 creatures.
    void playProtocolSound(uint8_t soundSource, uint16_t effectId, const MapPosition& position);
    // The first byte is not used.
    void playProtocolSecondarySound(uint8_t first, uint8_t soundSource, uint16_t effectId, const MapPosition& position);
    // Re-reads the volumes and switches of the game's sound kinds.
    void refreshProtocolSoundSettings();
    bool isProtocolSoundEnabled(uint8_t soundSource, uint16_t effectId) const;
    bool isSoundKindEnabled(uint8_t soundSource, ClientSoundType kind) const;
    int getSoundKindVolume(uint8_t soundSource, ClientSoundType kind) const;
    // The effect played less than a second ago.
    bool isSoundThrottled(uint16_t effectId);
    // Plays a catalog sound on a channel, fainter with the distance to the
    // local player and on the right or left at the edge of hearing; false
    // when it does not play.
    bool playPositionalSound(uint16_t effectId, uint32_t soundId, const MapPosition& position, int channelId,
                             float gain);
    // A widget's click or display sound: a sound id, or an effect id whose
    // first sound plays. Ids of 0 or less play nothing.
    void playUiSound(int soundId);

    // Debugging the game's sounds.
    void toggleDebugMode() { m_debugMode = !m_debugMode; }
    bool isDebugMode() const { return m_debugMode; }
    void recordSoundEvent(uint8_t soundSource, uint16_t effectId, uint32_t soundId, const MapPosition& position,
                          int channelId, float gain, double distance, bool secondary);
    // Six warning lines about a play, in debug mode with a local player.
    void logDebugPlayback(uint8_t soundSource, uint16_t effectId, uint32_t soundId, const MapPosition& position,
                          int channelId, float gain);
    void trimSoundEvents(int64_t now);
    const ProtocolSoundHistory& getProtocolSoundHistory() const { return m_protocolSoundHistory; }
    // The channels, playing sources, ambience streams and recent game sounds
    // as they are now (SoundManagerDebug.cpp); trims the recent sounds.
    SoundDebugSnapshot getDebugSnapshot();

    // Loops of the items around the local player on the "Ambient" channel
    // (SoundManagerAmbience.cpp). Requests of the map and the local player:
    // a changed tile is remembered only while the ambience has a centre and
    // no whole rebuild is pending, and recounted at the next poll; a step to
    // a neighbouring square is followed at once.
    void invalidateAmbienceAt(const MapPosition& position);
    void onLocalPlayerMoved(const MapPosition& newPosition, const MapPosition& oldPosition);
    void requestAmbienceRebuild() { m_ambienceRefreshPending = true; }
    // Stops the ambience and forgets its centre, its changed tiles and both requests.
    void resetAmbience();
    bool isAmbienceRefreshPending() const { return m_ambienceRefreshPending; }
    bool isAmbienceDirty() const { return m_ambienceDirty; }
    // The position the ambience is counted around; none before a rebuild.
    std::optional<MapPosition> getAmbienceCenter() const;
    size_t getDirtyAmbienceTileCount() const { return m_ambience.dirtyTiles.size(); }
    const AmbienceState& getAmbienceState() const { return m_ambience; }
    // The ambience reaches max(the farthest stream's reach, 8) squares, at most
    // MaxAmbienceRadius: a soundbank cannot make a rebuild visit billions.
    static constexpr uint32_t MinAmbienceRadius = 8;
    static constexpr uint32_t MaxAmbienceRadius = 256;
    uint32_t getAmbienceRadius() const;
    // The sound of the largest threshold not above the count (of equal ones
    // the later); 0 for none.
    static uint32_t pickLoopingSound(const AmbienceObjectStream& stream, int count);

    // The client installs what the sound logic reads of the game; null removes it.
    void setGameHook(const SoundGameHook* hook) { m_gameHook = hook; }

    // The sources started and not yet found finished, in starting order.
    const std::vector<SoundSourcePtr>& getSources() const { return m_sources; }

    // Tests drive the poll by a clock of their own (null: the frame clock)
    // and stand a double in for OpenAL's device calls (null: the library).
    void setFrameClock(FrameClock clock);
    void setDeviceApi(SoundDeviceApi* api);

private:
    struct PendingLoad
    {
        StreamSoundSourcePtr source;
        std::future<SoundFilePtr> file;
    };

    // How an open reports failures.
    enum class OpenReport : uint8_t {
        Startup,
        Reopen,
        // Retries of a lost device: the loss was reported once.
        Quiet,
    };

    void reopenDevice(const std::string& name);
    // Opens the configured device, else the default one, with a current context.
    void openOutput(OpenReport report);
    // Closes context and device; every sound object of theirs goes out of use.
    void closeOutput();
    std::string deviceErrorText();
    // False while the device is lost; tries it again when that is due.
    bool checkDevice(int64_t now);
    void reopenLostDevice();
    void waitForLoads();

    // The game as the installed hook answers.
    uint16_t getClientVersion() const;
    uint16_t getProtocolVersion() const;
    uint8_t getMapMaxZ() const;
    std::optional<MapPosition> getLocalPlayerPosition() const;
    // The common part of the main and secondary protocol sounds.
    void playProtocolEffect(uint8_t soundSource, uint16_t effectId, const MapPosition& position,
                            SoundChannelId channel);

    // Poll steps.
    void collectLoads();
    void updateSources();
    void updateChannels();

    // The ambience and the game's recent sounds, which the client's sound
    // logic keeps in this object.
    void updateAmbience();
    void rebuildAmbience();
    // Starts, adjusts and stops the loops after the counts.
    void applyAmbience();
    bool hasAmbienceStreams() const;
    void clearAmbienceState();
    bool isInAmbienceRange(const MapPosition& center, const MapPosition& position) const;
    void refreshAmbienceTile(const MapPosition& position);
    AmbienceTileTally countTileAmbience(const MapPosition& position);
    // The same into the given tally, for a square known to be within reach,
    // at the square root of that squared distance from the centre.
    void countTileItems(const MapPosition& position, int64_t squaredDistance, AmbienceTileTally& tally);
    void mergeTileTally(const MapPosition& position, const AmbienceTileTally& tally);
    void updateStreamCount(uint32_t streamId, const MapPosition& position, int oldCount, int newCount);
    // An empty table for a stream's tiles, with the memory of one a stream left.
    absl::flat_hash_map<MapPosition, int> takeSpareStreamTiles();
    void recomputeNearest(uint32_t streamId);
    void recomputeAllNearest();
    static bool tallyNeedsRecount(const AmbienceTileTally& tally, double oldDistance, double newDistance);
    // Counts the squares within reach of the centre, on its floor, but for
    // those within reach of the earlier centre when one is given.
    void refreshAmbienceSquares(const MapPosition* countedBefore);
    void stopAllAmbientSources();
    void stopAmbientSource(uint32_t streamId);
    void forgetRecentSounds();
    void releaseClientSounds();

    SoundDeviceApi* m_api;
    FrameClock m_frameClock;

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::string m_audioDevice;
    // The device reports its loss (ALC_EXT_disconnect), and has lost it.
    bool m_canReportLoss = false;
    bool m_deviceLost = false;
    bool m_outputResting = false;
    int64_t m_lastDeviceRetry = 0;

    std::vector<PendingLoad> m_pendingLoads;
    absl::flat_hash_map<std::string, SoundBufferPtr> m_buffers;
    absl::flat_hash_map<int, SoundChannelPtr> m_channels;
    std::vector<SoundSourcePtr> m_sources;
    // The poll walks the channels over this copy; kept to reuse its memory.
    std::vector<SoundChannelPtr> m_channelWalk;
    bool m_audioEnabled = true;
    bool m_ambienceRefreshPending = false;
    bool m_ambienceDirty = false;
    AmbienceState m_ambience;
    // Reused by the ambience's walks: the items of a tile, its tally, the
    // keys of a table.
    std::vector<uint32_t> m_tileItemIds;
    AmbienceTileTally m_tileTally;
    std::vector<absl::flat_hash_map<MapPosition, int>> m_spareStreamTiles;
    std::vector<MapPosition> m_ambienceWalk;

    int64_t m_lastPollTime = 0;
    uint8_t m_finishedSources = 0;

    // The client's sound logic.
    const SoundGameHook* m_gameHook = nullptr;
    SoundCatalog m_catalog;
    ProtocolSoundSettings m_protocolSoundSettings;
    ProtocolSoundHistory m_protocolSoundHistory;
    bool m_debugMode = false;
};

extern SoundManager g_sounds;
