#pragma once

#include "framework/core/Point.h"
#include "framework/lua/LuaObject.h"

#include <deque>
#include <memory>
#include <string>

class SoundSource;
using SoundSourcePtr = std::shared_ptr<SoundSource>;

// The channels the game client's sound logic plays on. Scripts may use these
// and any other id for sounds of their own.
enum class SoundChannelId : int {
    Music = 1,
    Ambient = 2,
    Effect = 3,
    Spells = 4,
    Item = 5,
    Event = 6,
    Own = 7,
    Others = 8,
    Creature = 9,
    UI = 10,
    Bot = 11,
    Secondary = 12,
};

// "Music", "Ambient", ... "Secondary"; "Direct" for any other id.
std::string getSoundChannelName(int channelId);

// A numbered lane of sound with its own gain and switch: at most one current
// sound, and a playlist that plays round and round until the channel is
// stopped. The sound manager makes channels on demand and advances them from
// its poll. Logic thread only.
class SoundChannel : public LuaObject
{
public:
    struct QueueEntry
    {
        std::string file; // resolved
        float fadeTime;
        float gain;
        float pitch;
    };

    explicit SoundChannel(int id) : m_id(id) {}
    ~SoundChannel() override;

    // Stops the current sound and starts this one at the channel's gain times
    // the given gain; a gain or pitch of 0 stands for 1. Empty while audio or
    // the channel is off.
    SoundSourcePtr play(const std::string& file, float fadeTime, float gain, float pitch);
    // Empties the playlist; the current sound fades out over fadeTime (at once
    // when 0), every other sound of the channel stops at once.
    void stop(float fadeTime);
    // Adds an entry (a gain of 0 stands for 1) and shuffles the whole playlist.
    void enqueue(const std::string& file, float fadeTime, float gain, float pitch);
    // Forgets a finished sound; an idle channel starts its next entry.
    void update();

    // The current sound takes the gain itself; later entries play at it times their own.
    void setGain(float gain);
    float getGain() const { return m_gain; }
    // Off stops the channel's sounds and keeps the playlist; on resumes it at once.
    void setEnabled(bool enabled);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isEnabled() const { return m_enabled; }
    int getId() const { return m_id; }
    float getPitch() const { return m_pitch; }
    Point getPosition() const { return m_position; }
    const SoundSourcePtr& getCurrentSource() const { return m_currentSource; }

private:
    int m_id;
    bool m_enabled = true;
    float m_gain = 1.0f;
    // Fixed: the manager applies them to what it plays on the channel.
    float m_pitch = 1.0f;
    Point m_position;
    std::deque<QueueEntry> m_queue;
    SoundSourcePtr m_currentSource;
};

using SoundChannelPtr = std::shared_ptr<SoundChannel>;
