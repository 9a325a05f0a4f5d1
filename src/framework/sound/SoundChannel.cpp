/*
 * Runs one channel's current sound and its circular playlist. Both direct calls and update start
 * sounds through play, which replaces the current source and tags the new one with the channel id.
 * Stopping or disabling also asks the manager to stop the channel's other sources, which this
 * object does not hold.
 */
#include "framework/sound/SoundChannel.h"

#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"

#include <algorithm>
#include <array>
#include <random>

std::string getSoundChannelName(int channelId)
{
    static constexpr std::array<const char*, 12> Names = {
        "Music", "Ambient", "Effect", "Spells", "Item", "Event", "Own", "Others", "Creature", "UI", "Bot", "Secondary",
    };
    // Ids start at 1 and the array at 0: id 1 is "Music", id 12 is "Secondary", and 0 or 13 gives
    // "Direct".
    if (channelId < 1 || channelId > static_cast<int>(Names.size()))
        return "Direct";
    return Names[static_cast<size_t>(channelId - 1)];
}

SoundChannel::~SoundChannel() = default;

SoundSourcePtr SoundChannel::play(const std::string& file, float fadeTime, float gain, float pitch)
{
    if (!g_sounds.isAudioEnabled() || !m_enabled)
        return nullptr;
    if (m_currentSource)
        m_currentSource->stop();
    // The product is not a given gain: a channel at gain 0 plays silently.
    m_currentSource = g_sounds.playAsGiven(file, fadeTime, m_gain * sound::oneForZero(gain), sound::oneForZero(pitch));
    if (m_currentSource)
        m_currentSource->setChannelId(static_cast<uint8_t>(m_id));
    return m_currentSource;
}

void SoundChannel::stop(float fadeTime)
{
    m_queue.clear();
    SoundSourcePtr fading;
    if (m_currentSource) {
        if (fadeTime > 0) {
            // It stops itself at the end of the fade; the next update forgets it.
            m_currentSource->setFading(SoundSource::FadeOut, fadeTime);
            fading = m_currentSource;
        } else {
            m_currentSource->stop();
            m_currentSource.reset();
        }
    }
    // Passing the fading source spares it from the immediate stop; it is null when nothing fades.
    g_sounds.stopChannelSources(m_id, fading);
}

void SoundChannel::enqueue(const std::string& file, float fadeTime, float gain, float pitch)
{
    m_queue.push_back({g_sounds.resolveSoundPath(file), fadeTime, sound::oneForZero(gain), pitch});
    std::mt19937 generator(std::random_device{}());
    std::shuffle(m_queue.begin(), m_queue.end(), generator);
}

void SoundChannel::update()
{
    // Dropping a finished source first lets the next entry start in this same call.
    if (m_currentSource && !m_currentSource->isPlaying())
        m_currentSource.reset();
    if (m_currentSource || m_queue.empty() || !m_enabled || !g_sounds.isAudioEnabled())
        return;
    // The entry goes round to the back whether or not it starts: one that
    // fails is tried again in its next turn.
    const QueueEntry entry = m_queue.front();
    m_queue.pop_front();
    m_queue.push_back(entry);
    play(entry.file, entry.fadeTime, entry.gain, entry.pitch);
}

void SoundChannel::setGain(float gain)
{
    // After setGain(0.5) the current sound plays at 0.5, while a later entry with gain 0.8 plays
    // at 0.4.
    if (m_currentSource)
        m_currentSource->setGain(gain);
    m_gain = gain;
}

void SoundChannel::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Set before update runs, because update does nothing while the channel is off.
    m_enabled = enabled;
    if (enabled) {
        update();
        return;
    }
    if (m_currentSource) {
        m_currentSource->stop();
        m_currentSource.reset();
    }
    g_sounds.stopChannelSources(m_id, nullptr);
}
