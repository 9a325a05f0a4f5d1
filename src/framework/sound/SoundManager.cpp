/*
 * Plays sounds by name and manages the OpenAL device and context under them. A play makes a
 * source, from a cached buffer or as a stream whose file a worker loads, and puts it on the source
 * list. The poll then hands over finished loads, updates sources and channels and drops what has
 * ended; it also notices a lost device, retries it, and pauses the output once nothing is left to
 * do. Closing the output advances the device generation, so sources and buffers must be dropped
 * before that, while they can still free their OpenAL names.
 */
#include "framework/sound/SoundManager.h"

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundDeviceApi.h"
#include "framework/sound/SoundEffect.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundGameHook.h"
#include "framework/sound/StreamSoundSource.h"

#include <AL/al.h>

#include <chrono>

SoundManager g_sounds;

namespace {

int64_t frameClockMillis()
{
    return g_clock.millis();
}

// The body of a load task: it has the path and nothing else, never throws and
// never waits for the logic thread. A file that cannot be used gives nothing.
SoundFilePtr loadInBackground(const std::string& path) noexcept
{
    try {
        return SoundFile::loadSoundFile(path);
    } catch (const std::exception& e) {
        g_logger.error(e.what());
    } catch (...) {
        g_logger.error("Unable to load sound file '{}'", path);
    }
    return nullptr;
}

// The file of a finished load; a task that ended without one gives nothing.
SoundFilePtr takeLoadedFile(std::future<SoundFilePtr>& file) noexcept
{
    try {
        // Rethrows what the task threw, or reports a task dropped before it ran; both become no
        // file. A future can be asked this once.
        return file.get();
    } catch (...) {
        return nullptr;
    }
}

}

SoundManager::SoundManager() : m_api(&SoundDeviceApi::library()), m_frameClock(&frameClockMillis)
{}

SoundManager::~SoundManager() = default;

void SoundManager::setFrameClock(FrameClock clock)
{
    // Null brings back the default clock.
    m_frameClock = clock ? clock : &frameClockMillis;
}

void SoundManager::setDeviceApi(SoundDeviceApi* api)
{
    // The object is borrowed and must outlive its use here. Change it while no output is open, or
    // a device made through one object is closed through another.
    m_api = api ? api : &SoundDeviceApi::library();
}

// Sources

void SoundManager::ensureContext()
{
    // OpenAL calls act on the current context, so methods that touch sources or buffers run this
    // first. Without a context it does nothing.
    if (m_context)
        m_api->makeContextCurrent(m_context);
}

std::string SoundManager::resolveSoundPath(const std::string& name)
{
    // The result is the key of the buffer cache: preload and play meet at the same entry because
    // both resolve names here.
    return g_resources.resolvePath(g_resources.guessFilePath(name, "ogg"));
}

SoundSourcePtr SoundManager::createSoundSource(const std::string& name)
{
    try {
        const std::string path = resolveSoundPath(name);
        if (const auto cached = m_buffers.find(path); cached != m_buffers.end()) {
            auto source = std::make_shared<SoundSource>();
            // Sources of the same preloaded sound share one buffer.
            source->setBuffer(cached->second);
            return source;
        }
        if (!g_threadPool)
            throw stdext::exception("no worker pool to open {}", path);
        auto source = std::make_shared<StreamSoundSource>();
        // The source is returned before its file is there; the pending entry holds on to it until
        // collectLoads brings the two together.
        m_pendingLoads.push_back({source, g_threadPool->submit([path] { return loadInBackground(path); })});
        return source;
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sound source: '{}'", e.what());
        return nullptr;
    }
}

void SoundManager::preload(const std::string& name)
{
    const std::string path = resolveSoundPath(name);
    if (m_buffers.contains(path))
        return;
    ensureContext();
    // Unlike a play, this reads the file on the calling thread, and an exception for a bad file
    // goes through to the caller.
    const SoundFilePtr file = SoundFile::loadSoundFile(path);
    // A file of unknown length can only stream.
    if (!file || file->getSize() == SoundFile::UnknownSize || file->getSize() > MaxPreloadSize)
        return;
    auto buffer = std::make_shared<SoundBuffer>();
    // A buffer that could not be filled is not cached, so later plays stream the file.
    if (buffer->fillBuffer(file))
        m_buffers.emplace(path, std::move(buffer));
}

SoundSourcePtr SoundManager::play(const std::string& name, float fadeTime, float gain, float pitch)
{
    // The conversion happens here and not in playAsGiven, so that a channel's gain of 0 reaches
    // the source as 0 in playOnChannel.
    return playAsGiven(name, fadeTime, sound::oneForZero(gain), sound::oneForZero(pitch));
}

SoundSourcePtr SoundManager::playAsGiven(const std::string& name, float fadeTime, float gain, float pitch)
{
    if (!m_audioEnabled)
        return nullptr;
    ensureContext();
    const std::string path = resolveSoundPath(name);
    SoundSourcePtr source = createSoundSource(path);
    if (!source) {
        g_logger.error("Unable to play '{}'", path);
        return nullptr;
    }
    source->setName(path);
    source->setRelative(true);
    source->setGain(gain);
    source->setPitch(pitch);
    if (fadeTime > 0)
        source->setFading(SoundSource::FadeIn, fadeTime);
    source->play();
    // The list keeps the source alive, even if the caller drops it, until updateSources finds it
    // no longer playing.
    m_sources.push_back(source);
    return source;
}

SoundSourcePtr SoundManager::playOnChannel(int channelId, const std::string& name, float fadeTime, float gainFactor,
                                           float pitchFactor)
{
    const SoundChannelPtr channel = getChannel(channelId);
    if (!channel->isEnabled())
        return nullptr;
    // Channel and call multiply: a channel gain of 0.5 with a factor of 0.4 plays at 0.2.
    SoundSourcePtr source = playAsGiven(name, fadeTime, channel->getGain() * sound::oneForZero(gainFactor),
                                        channel->getPitch() * sound::oneForZero(pitchFactor));
    if (source) {
        // Narrowed just as the stop methods narrow their ids, so that both sides compare alike.
        source->setChannelId(static_cast<uint8_t>(channelId));
        source->setPosition(channel->getPosition());
    }
    return source;
}

void SoundManager::stopAll()
{
    ensureContext();
    resetAmbience();
    forgetRecentSounds();
    // Sources are stopped but stay on the list; updateSources takes them off at a later poll.
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
    // Stopping a channel also empties its playlist; otherwise it would start its next entry at the
    // following poll.
    for (const auto& [id, channel] : m_channels)
        channel->stop(0);
}

void SoundManager::stopAllExceptChannel(int keptChannelId)
{
    ensureContext();
    resetAmbience();
    forgetRecentSounds();
    for (const auto& [id, channel] : m_channels)
        if (id != keptChannelId)
            channel->stop(0);
    const auto kept = static_cast<uint8_t>(keptChannelId);
    for (const SoundSourcePtr& source : m_sources)
        if (source->getChannelId() != kept)
            source->stop();
}

void SoundManager::stopChannelSources(int channelId, const SoundSourcePtr& spared)
{
    ensureContext();
    const auto channel = static_cast<uint8_t>(channelId);
    // A null spared spares nothing.
    for (const SoundSourcePtr& source : m_sources)
        if (source->getChannelId() == channel && source != spared)
            source->stop();
}

SoundChannelPtr SoundManager::getChannel(int channelId)
{
    ensureContext();
    // The lookup inserts an empty pointer for a new id and the next lines fill it, so callers get
    // a channel for any id and need no null check.
    SoundChannelPtr& channel = m_channels[channelId];
    if (!channel)
        channel = std::make_shared<SoundChannel>(channelId);
    return channel;
}

void SoundManager::setAudioEnabled(bool enabled)
{
    if (enabled == m_audioEnabled)
        return;
    m_audioEnabled = enabled;
    if (enabled) {
        // Channels resume by themselves in the poll.
        m_ambienceRefreshPending = true;
        return;
    }
    ensureContext();
    // The channels are not stopped, which keeps their playlists for when sound is enabled again.
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
    resetAmbience();
    forgetRecentSounds();
}

bool SoundManager::isAudioEnabled() const
{
    // A lost device leaves m_audioEnabled as it was, so this turns false during the loss and true
    // again after a reopen.
    return m_device && m_context && m_audioEnabled && !m_deviceLost;
}

void SoundManager::setPosition(const Point& position)
{
    alListener3f(AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0.0f);
}

SoundEffectPtr SoundManager::createSoundEffect()
{
    return std::make_shared<SoundEffect>(m_device);
}

bool SoundManager::isEaxEnabled()
{
    // An unknown name reads 0.
    return alGetEnumValue("AL_EFFECT_EAXREVERB") != 0;
}

// Poll

void SoundManager::poll()
{
    const int64_t now = m_frameClock();
    // Calls that come sooner than PollInterval after the last poll that ran do nothing.
    if (now - m_lastPollTime < PollInterval)
        return;
    m_lastPollTime = now;

    ensureContext();
    // Comes before the other steps because a retry can replace the device and context and empty
    // the source list they work on.
    const bool deviceUsable = checkDevice(now);
    updateAmbience();
    // Runs ahead of updateSources, so that a source whose load failed is stopped and dropped in
    // the same poll.
    collectLoads();
    // A lost device has stopped every source: updating them would only
    // restart streams that cannot play.
    if (deviceUsable)
        updateSources();
    updateChannels();
    if (m_context)
        m_api->processContext(m_context);

    // Counting ended sources spreads the cost of a full collection over many sounds.
    if (m_finishedSources > FinishedSourcesPerCollection) {
        m_finishedSources = 0;
        // Lets go of the sources that scripts dropped, and of their OpenAL names.
        g_lua.fullGarbageCollect();
    }

    // A source held anywhere, a script's among them, may still play.
    if (m_device && !m_outputResting && !nextPollTime() && sound::liveSources() == 0)
        m_outputResting = m_api->pauseDevice(m_device);
}

void SoundManager::wakeOutput()
{
    // The flag is set by a pause that worked, so waking an output that is already mixing does
    // nothing.
    if (!m_outputResting)
        return;
    m_outputResting = false;
    if (m_device)
        m_api->resumeDevice(m_device);
}

std::optional<int64_t> SoundManager::nextPollTime() const
{
    // Until the next retry a poll could not make anything audible, so the retry time counts even
    // with channels busy.
    if (m_deviceLost)
        return m_lastDeviceRetry + DeviceRetryInterval;
    bool channelsBusy = false;
    for (const auto& [id, channel] : m_channels)
        channelsBusy = channelsBusy || channel->getCurrentSource() != nullptr;
    // No value means that nothing waits for a poll; poll() itself reads this answer before it
    // pauses the output.
    if (m_sources.empty() && m_pendingLoads.empty() && !m_ambienceRefreshPending && !m_ambienceDirty && !channelsBusy)
        return std::nullopt;
    return m_lastPollTime + PollInterval;
}

void SoundManager::collectLoads()
{
    for (size_t i = 0; i < m_pendingLoads.size();) {
        PendingLoad& load = m_pendingLoads[i];
        // A zero wait just asks whether the load is done, so a slow file does not hold up the
        // poll.
        if (load.file.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++i;
            continue;
        }
        // File and source are taken out first, because load refers to the slot that the last entry
        // is about to fill.
        const SoundFilePtr file = takeLoadedFile(load.file);
        const StreamSoundSourcePtr source = std::move(load.source);
        // Removes entry i by moving the last one into its place: with three entries and i at 0,
        // the third moves to 0 and two remain. i stays put, so the moved entry is looked at next.
        // The test keeps an entry from being moved onto itself.
        if (i + 1 != m_pendingLoads.size())
            load = std::move(m_pendingLoads.back());
        m_pendingLoads.pop_back();
        // A play asked for earlier starts now; without a file the source is
        // over and the source walk drops it.
        if (file)
            source->setSoundFile(file);
        else
            source->stop();
    }
}

void SoundManager::updateSources()
{
    // By index, each source held while it updates: nothing an update does to
    // the list breaks the walk.
    for (size_t i = 0; i < m_sources.size();) {
        const SoundSourcePtr source = m_sources[i];
        source->update();
        if (source->isPlaying()) {
            ++i;
            continue;
        }
        ++m_finishedSources;
        // The update may have changed the list, so the entry is erased only if it still stands at
        // i. i does not advance, since the next source has slid into its place.
        if (i < m_sources.size() && m_sources[i] == source)
            m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void SoundManager::updateChannels()
{
    m_channelWalk.clear();
    for (const auto& [id, channel] : m_channels)
        m_channelWalk.push_back(channel);
    // Over a copy: a channel that starts a sound may make another channel.
    for (const SoundChannelPtr& channel : m_channelWalk)
        channel->update();
    // Lets go of the channels, so that clearing m_channels later is not held up by references
    // here; the vector keeps its memory for the next poll.
    m_channelWalk.clear();
}

void SoundManager::waitForLoads()
{
    // Blocks until the workers are done; the files and the sources that waited for them are then
    // dropped unplayed.
    for (PendingLoad& load : m_pendingLoads)
        load.file.wait();
    m_pendingLoads.clear();
}

// Device

void SoundManager::openDevice()
{
    openOutput(OpenReport::Startup);
    if (!m_context)
        return;
    refreshProtocolSoundSettings();
    // This is a request that a poll carries out, and nextPollTime asks for a poll while it stands.
    m_ambienceRefreshPending = true;
}

void SoundManager::reopenDevice(const std::string& name)
{
    m_audioDevice = name;
    // Stopping and waiting come first, while the old context still exists.
    stopAll();
    waitForLoads();
    // Sources go before buffers, because OpenAL refuses to delete a buffer that is attached to a
    // source.
    m_sources.clear();
    m_buffers.clear();
    closeOutput();
    openOutput(OpenReport::Reopen);
    // The channels stay, their playlists emptied by the stop.
    if (m_context)
        refreshProtocolSoundSettings();
}

void SoundManager::release()
{
    ensureContext();
    resetAmbience();
    waitForLoads();
    // Every source, buffer and channel goes while its context still exists.
    m_sources.clear();
    m_buffers.clear();
    m_channels.clear();
    releaseClientSounds();
    m_audioEnabled = false;
    closeOutput();
    // A poll after a later open measures from 0 and not from the last poll of the old output.
    m_lastPollTime = 0;
    m_finishedSources = 0;
}

bool SoundManager::setAudioDevice(const std::string& name)
{
    // Both names stand for the default device, kept as an empty name that openOutput passes on as
    // null.
    const std::string device = name == "(auto-select)" || name == "auto" ? std::string() : name;
    // A lost device is reopened even under its own name.
    if (device == m_audioDevice && m_device && m_context && !m_deviceLost)
        return true;

    if (!m_device) {
        m_audioDevice = device;
        openDevice();
        return m_device && m_context;
    }

    // In place, when the library can: sources, buffers and channels stay.
    using ReopenDevice = ALCboolean (*)(ALCdevice*, const ALCchar*, const ALCint*);
    if (m_api->hasExtension(m_device, "ALC_SOFT_reopen_device")) {
        if (const auto reopen =
                reinterpret_cast<ReopenDevice>(m_api->getProcAddress(m_device, "alcReopenDeviceSOFT"))) {
            // The new output starts mixing as the old one did.
            wakeOutput();
            if (reopen(m_device, device.empty() ? nullptr : device.c_str(), nullptr)) {
                m_audioDevice = device;
                m_deviceLost = false;
                return true;
            }
            g_logger.warning("alcReopenDeviceSOFT failed for device '{}'", name);
        }
    }
    // Also reached when the reopen in place fails. This way costs more: sounds stop, playlists are
    // emptied and preloaded buffers are lost.
    reopenDevice(device);
    // True as well when the named device would not open and the default one took its place.
    return m_device && m_context;
}

// The library gives one block of characters: for A, 0, BC, 0, 0 the pointer moves on by 2, then by
// 3, and stops at the closing zero. With neither extension the result is empty.
std::vector<std::string> SoundManager::getAudioDevices()
{
    ALCenum list = 0;
    if (m_api->hasExtension(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        list = ALC_ALL_DEVICES_SPECIFIER;
    else if (m_api->hasExtension(nullptr, "ALC_ENUMERATION_EXT"))
        list = ALC_DEVICE_SPECIFIER;
    std::vector<std::string> names;
    if (list == 0)
        return names;
    // Names one after the other, each ended by a zero, the list by an empty one.
    for (const ALCchar* name = m_api->getString(nullptr, list); name && *name; name += names.back().size() + 1)
        names.emplace_back(name);
    return names;
}

void SoundManager::openOutput(OpenReport report)
{
    // Retries repeat for as long as the device is gone, so their failures stay out of the log.
    const bool quiet = report == OpenReport::Quiet;
    m_device = m_api->openDevice(m_audioDevice.empty() ? nullptr : m_audioDevice.c_str());
    if (!m_device && !m_audioDevice.empty()) {
        if (!quiet)
            g_logger.warning("Unable to open audio device '{}', falling back to default", m_audioDevice);
        std::string configured = std::move(m_audioDevice);
        // Cleared so that the stored name matches the default device that is opened next.
        m_audioDevice.clear();
        m_device = m_api->openDevice(nullptr);
        if (quiet) {
            // Retries keep asking for the configured device until some device answers.
            if (m_device)
                g_logger.warning("Unable to open audio device '{}', falling back to default", configured);
            else
                m_audioDevice = std::move(configured);
        }
    }
    if (!m_device) {
        if (report == OpenReport::Startup)
            g_logger.error("Unable to open audio device");
        else if (report == OpenReport::Reopen)
            g_logger.error("Unable to open fallback audio device");
        return;
    }

    m_context = m_api->createContext(m_device);
    if (!m_context) {
        if (!quiet)
            g_logger.error("unable to create audio context: {}", deviceErrorText());
        // A device is kept only together with a context; setAudioDevice relies on this when it
        // takes a null device to mean that nothing is open.
        m_api->closeDevice(m_device);
        m_device = nullptr;
        return;
    }
    // A failure here does not end the opening, since ensureContext tries again before later calls.
    if (!m_api->makeContextCurrent(m_context) && !quiet)
        g_logger.error("unable to make context current: {}", deviceErrorText());
    // Asked once for each opened device; checkDevice takes a device without the extension as still
    // there.
    m_canReportLoss = m_api->hasExtension(m_device, "ALC_EXT_disconnect");
    m_deviceLost = false;
}

void SoundManager::closeOutput()
{
    // Sound objects still held elsewhere make no OpenAL call from here on:
    // their names may come to mean objects of the next context.
    sound::advanceDeviceGeneration();
    // The order is fixed by OpenAL: a context must not be current when it is destroyed, and a
    // device cannot be closed while it still has contexts.
    m_api->makeContextCurrent(nullptr);
    if (m_context)
        m_api->destroyContext(m_context);
    if (m_device)
        m_api->closeDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_outputResting = false;
}

std::string SoundManager::deviceErrorText()
{
    // Reading the error resets it, so the text can be had once, and it has to be asked for before
    // the device is closed.
    const ALCchar* text = m_api->getString(m_device, m_api->getError(m_device));
    return text ? text : "unknown error";
}

bool SoundManager::checkDevice(int64_t now)
{
    if (!m_deviceLost) {
        // Having no device also counts as usable: just a reported loss holds the source updates
        // back.
        if (!m_device || !m_canReportLoss || m_api->isConnected(m_device))
            return true;
        m_deviceLost = true;
        // Counts as a try, so the first reopen comes a full DeviceRetryInterval after the loss was
        // noticed.
        m_lastDeviceRetry = now;
        const ALCchar* name = m_api->getString(m_device, ALC_DEVICE_SPECIFIER);
        g_logger.warning("audio device lost: {}", name ? name : "");
        return false;
    }
    if (now - m_lastDeviceRetry < DeviceRetryInterval)
        return false;
    // Set before the attempt, so that a failed one waits out the interval again.
    m_lastDeviceRetry = now;
    reopenLostDevice();
    // openOutput clears the flag once it has a device and a context, so this tells whether the
    // retry worked.
    return !m_deviceLost;
}

void SoundManager::reopenLostDevice()
{
    // As a full reopen, except that the playlists stay: their channels start
    // their next entries on the new device, so music resumes.
    resetAmbience();
    forgetRecentSounds();
    m_sources.clear();
    m_buffers.clear();
    closeOutput();
    openOutput(OpenReport::Quiet);
    // m_deviceLost is still set here, so checkDevice tries again after the interval.
    if (!m_context)
        return;
    refreshProtocolSoundSettings();
    m_ambienceRefreshPending = true;
}

// The client's sound logic

uint16_t SoundManager::getClientVersion() const
{
    return m_gameHook ? m_gameHook->getClientVersion() : 0;
}

uint16_t SoundManager::getProtocolVersion() const
{
    return m_gameHook ? m_gameHook->getProtocolVersion() : 0;
}

uint8_t SoundManager::getMapMaxZ() const
{
    return m_gameHook ? m_gameHook->getMapMaxZ() : DefaultMapMaxZ;
}

std::optional<MapPosition> SoundManager::getLocalPlayerPosition() const
{
    return m_gameHook ? m_gameHook->getLocalPlayerPosition() : std::nullopt;
}

void SoundManager::forgetRecentSounds()
{
    m_protocolSoundHistory.clear();
}

void SoundManager::releaseClientSounds()
{
    // release() gets here before it closes the output, while the context still exists.
    m_catalog.releaseStreams();
    forgetRecentSounds();
}
