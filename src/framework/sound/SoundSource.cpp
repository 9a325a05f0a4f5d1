/*
 * Drives one OpenAL source and keeps a copy of its gain, pitch, placement and flags, so the
 * getters answer even when there is no usable source. Calls on the source's id are guarded by
 * hasSource, which fails once the device generation has moved on. A fade started by setFading
 * advances only when update is called, and reads its time from a clock shared by all sources. The
 * buffer and effect are held by shared pointers while attached, and are detached in OpenAL before
 * being let go. Since stop drops the buffer, a plain source needs setBuffer again before it can be
 * heard once more.
 */
#include "framework/sound/SoundSource.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Time.h"
#include "framework/sound/AlError.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundEffect.h"
#include "framework/sound/SoundManager.h"

#include <AL/efx.h>

#include <algorithm>
#include <cmath>

namespace {

SoundSource::Clock g_clock = stdext::steadyMillis;

// A fade time that is not a positive finite number ends the fade at once.
bool isTimedFade(float fadeTime)
{
    return fadeTime > 0 && std::isfinite(fadeTime);
}

}

void SoundSource::setClock(Clock clock)
{
    // A null clock restores the default, so g_clock can be called without a test.
    g_clock = clock ? clock : stdext::steadyMillis;
}

float SoundSource::now()
{
    // Fade times are in seconds while the clock counts milliseconds: 2500 becomes 2.5.
    return static_cast<float>(g_clock()) / 1000.0f;
}

SoundSource::SoundSource() : SoundSource(PlainKind)
{}

SoundSource::SoundSource(Kind kind) : m_generation(sound::deviceGeneration()), m_kind(kind)
{
    sound::addLiveSource();
    // OpenAL keeps an error until it is read. Clearing it first means the check below speaks of
    // alGenSources alone; on failure the id stays 0 and the object lives on without sound.
    alGetError();
    ALuint id = 0;
    alGenSources(1, &id);
    if (alGetError() == AL_NO_ERROR)
        m_sourceId = id;
    SoundSource::setReferenceDistance(128.0f);
}

// The calls are qualified because a derived part is already destroyed by now, and only this
// class's versions may run. The effect goes first, then the buffer through stop, and the OpenAL
// source last.
SoundSource::~SoundSource()
{
    sound::removeLiveSource();
    if (m_effectSlotId != 0)
        SoundSource::removeEffect();
    m_effect.reset();
    if (m_sourceId != 0) {
        SoundSource::stop();
        // An id from an earlier device means nothing to the current one, where the same number
        // could belong to another source.
        if (hasSource())
            alDeleteSources(1, &m_sourceId);
    }
}

bool SoundSource::hasSource() const
{
    return m_sourceId != 0 && sound::isCurrentGeneration(m_generation);
}

void SoundSource::play()
{
    // A device resting in silence mixes again.
    g_sounds.wakeOutput();
    if (hasSource())
        alSourcePlay(m_sourceId);
}

void SoundSource::stop()
{
    if (hasSource())
        alSourceStop(m_sourceId);
    // A stopped plain source has nothing left to play.
    if (m_buffer) {
        // Must follow the stop, as OpenAL refuses to change the buffer of a playing or paused
        // source. It must also come before the reset, because a buffer still attached to a source
        // cannot be deleted.
        if (hasSource())
            alSourcei(m_sourceId, AL_BUFFER, 0);
        m_buffer.reset();
    }
}

bool SoundSource::isSourceActive()
{
    if (!hasSource())
        return false;
    ALint state = AL_PLAYING;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    // A source that was never started is in the initial state and one on hold is paused; both
    // count as active here.
    return state != AL_STOPPED;
}

bool SoundSource::isPlaying()
{
    return isSourceActive();
}

void SoundSource::setLooping(bool looping)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    m_looping = looping;
}

void SoundSource::setRelative(bool relative)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    m_relative = relative;
}

void SoundSource::setReferenceDistance(float distance)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, distance);
}

void SoundSource::setGain(float gain)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_GAIN, gain);
    m_gain = gain;
}

void SoundSource::setPitch(float pitch)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_PITCH, pitch);
    m_pitch = pitch;
}

void SoundSource::setPosition(const Point& position)
{
    if (hasSource())
        alSource3f(m_sourceId, AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0.0f);
    m_position = position;
}

void SoundSource::setVelocity(const Point& velocity)
{
    if (hasSource())
        alSource3f(m_sourceId, AL_VELOCITY, static_cast<float>(velocity.x), static_cast<float>(velocity.y), 0.0f);
    m_velocity = velocity;
}

void SoundSource::setRolloffFactor(float factor)
{
    if (hasSource())
        alSourcef(m_sourceId, AL_ROLLOFF_FACTOR, factor);
}

// A null buffer detaches the current one. The earlier buffer is released only after OpenAL has
// been given the new one.
void SoundSource::setBuffer(const SoundBufferPtr& buffer)
{
    if (hasSource())
        alSourcei(m_sourceId, AL_BUFFER, buffer ? static_cast<ALint>(buffer->getBufferId()) : 0);
    m_buffer = buffer;
}

void SoundSource::setFading(FadeState state, float fadeTime)
{
    const float time = now();
    if (m_fadeState != FadeNone && isTimedFade(m_fadeTime)) {
        // The new fade goes on from the level the running one reached.
        const float done = std::clamp((time - m_fadeStartTime) / m_fadeTime, 0.0f, 1.0f);
        if (m_fadeState == FadeIn)
            m_fadeStartTime = time - (1 - done) * fadeTime;
        else
            m_fadeStartTime = time - done * fadeTime;
    } else {
        m_fadeStartTime = time;
    }
    m_fadeState = state;
    m_fadeTime = fadeTime;
    m_fadeGain = m_gain;
    // Silences the source at once instead of waiting for the next update. It has to come after
    // m_fadeGain is stored, because setGain overwrites m_gain.
    if (state == FadeIn)
        setGain(0);
}

// Sets the gain from the time elapsed and not from the number of calls, so an uneven poll changes
// the smoothness of a fade but not its length.
void SoundSource::update()
{
    if (m_fadeState == FadeNone)
        return;
    const float elapsed = now() - m_fadeStartTime;
    // An untimed fade counts as done here, which also keeps the divisions below away from a zero
    // fade time.
    const bool done = !isTimedFade(m_fadeTime) || elapsed >= m_fadeTime;
    if (m_fadeState == FadeIn) {
        if (done) {
            setGain(m_fadeGain);
            m_fadeState = FadeNone;
        } else {
            // With a fade of 2 seconds towards 0.8, the gain is 0.2 after half a second.
            setGain(elapsed / m_fadeTime * m_fadeGain);
        }
    } else if (m_fadeState == FadeOut) {
        if (done) {
            // The gain comes back for a later replay.
            setGain(m_fadeGain);
            stop();
            m_fadeState = FadeNone;
        } else {
            // With a fade of 4 seconds from 0.8, the gain is 0.6 after one second.
            setGain((m_fadeTime - elapsed) / m_fadeTime * m_fadeGain);
        }
    }
}

// A null effect is ignored and leaves the present one connected; removeEffect is the way to
// disconnect.
void SoundSource::setEffect(const SoundEffectPtr& effect)
{
    if (!effect || m_sourceId == 0)
        return;
    m_effectSlotId = effect->getSlotId();
    if (hasSource()) {
        alGetError();
        alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_effectSlotId), 0, AL_FILTER_NULL);
        if (const ALenum error = alGetError(); error != AL_NO_ERROR)
            g_logger.error("Failed to set effect on source: {}", sound::alErrorText(error));
    }
    // Taken after the send moved, so an earlier effect's slot is free of it.
    m_effect = effect;
}

void SoundSource::removeEffect()
{
    if (m_effectSlotId != 0) {
        m_effectSlotId = 0;
        if (hasSource()) {
            alGetError();
            alSource3i(m_sourceId, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
            if (const ALenum error = alGetError(); error != AL_NO_ERROR)
                g_logger.error("Failed to remove effect on source: {}", sound::alErrorText(error));
        }
    }
    // Released after the send was cut, so the slot is no longer in use by this source if this was
    // the last holder of the effect.
    m_effect.reset();
}
