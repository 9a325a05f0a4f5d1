#pragma once

#include "framework/core/Point.h"
#include "framework/lua/LuaObject.h"

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>

class SoundBuffer;
class SoundEffect;
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;
using SoundEffectPtr = std::shared_ptr<SoundEffect>;

// One playing voice: an OpenAL source with its gain, pitch, placement, an
// optional reverb send and a fade that the sound manager's poll advances.
// A plain source plays one shared buffer. A source whose OpenAL name could
// not be made, or whose device has gone since, makes no OpenAL call and
// reports stopped.
class SoundSource : public LuaObject
{
public:
    enum FadeState : uint8_t {
        FadeNone = 0,
        FadeIn = 1,
        FadeOut = 2, // stops the source when done
    };

    enum Kind : uint8_t {
        PlainKind = 0,
        StreamKind = 1,
        CombinedKind = 2,
    };

    // Milliseconds of a steady clock; fades read it at each call.
    using Clock = int64_t (*)();

    SoundSource();
    ~SoundSource() override;

    virtual void play();
    virtual void stop();
    // The OpenAL state is anything but stopped (a failed query counts as playing).
    virtual bool isSourceActive();
    virtual bool isPlaying();
    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    virtual void setVelocity(const Point& velocity);
    virtual void setRolloffFactor(float factor);
    virtual void setFading(FadeState state, float fadeTime);
    // The source holds the effect while connected, so its slot outlives the send.
    virtual void setEffect(const SoundEffectPtr& effect);
    virtual void removeEffect();
    // One fade step.
    virtual void update();

    void setBuffer(const SoundBufferPtr& buffer);
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setChannelId(uint8_t channelId) { m_channelId = channelId; }
    uint8_t getChannelId() const { return m_channelId; }
    float getGain() const { return m_gain; }
    float getPitch() const { return m_pitch; }
    Point getPosition() const { return m_position; }
    bool isLooping() const { return m_looping; }
    bool isRelative() const { return m_relative; }
    uint8_t getKind() const { return m_kind; }

    // Tests set a clock of their own; the default is stdext::steadyMillis.
    static void setClock(Clock clock);

protected:
    explicit SoundSource(Kind kind);
    // The OpenAL source exists and belongs to the current device.
    bool hasSource() const;
    ALuint sourceId() const { return m_sourceId; }

private:
    static float now();

    ALuint m_sourceId = 0;
    uint32_t m_generation;
    std::string m_name;
    SoundBufferPtr m_buffer;
    SoundEffectPtr m_effect;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    FadeState m_fadeState = FadeNone;
    float m_fadeStartTime = 0;
    float m_fadeTime = 0;
    float m_fadeGain = 0;
    ALuint m_effectSlotId = 0;
    uint8_t m_channelId = 0;
    bool m_looping = false;
    bool m_relative = false;
    uint8_t m_kind;
    Point m_position;
    Point m_velocity;
};

using SoundSourcePtr = std::shared_ptr<SoundSource>;
