#pragma once

#include "framework/core/WorkerPool.h"
#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"
#include "support/AudioHarness.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// A device on the program's backend with its context current, a directory
// mounted for the virtual file system, and the log of the test.
class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.isOpen());
        g_resources.init("test_sound");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    }
    void TearDown() override { g_resources.terminate(); }

    // Writes a file into the mounted directory; its virtual path.
    std::string put(const std::string& name, const std::string& bytes)
    {
        dir.write(name, bytes);
        return "/" + name;
    }

    AudioDevice device;
    LogCapture log;
    TemporaryDirectory dir{"zrc-sound"};
};

// Polls the condition until it holds; false when the limit passes first.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(3))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The fades' clock and the sound poll's frame clock, moved by hand; restored
// when the guard goes away.
struct ManualClock
{
    ManualClock()
    {
        SoundSource::setClock(&read);
        g_sounds.setFrameClock(&read);
    }
    ~ManualClock()
    {
        SoundSource::setClock(nullptr);
        g_sounds.setFrameClock(nullptr);
    }
    void setSeconds(double seconds) { millis = static_cast<int64_t>(seconds * 1000); }

    static int64_t read() { return millis; }
    static inline int64_t millis = 0;
};

// A source whose OpenAL name tests may look at.
template<typename Source>
struct Probe : Source
{
    using Source::hasSource;
    using Source::sourceId;

    ALint geti(ALenum parameter)
    {
        ALint value = -1;
        alGetSourcei(sourceId(), parameter, &value);
        return value;
    }
    ALfloat getf(ALenum parameter)
    {
        ALfloat value = -1;
        alGetSourcef(sourceId(), parameter, &value);
        return value;
    }
};

// A buffer of a 440 Hz mono tone at 48 kHz, the given length.
std::shared_ptr<class SoundBuffer> toneBuffer(int milliseconds, double amplitude = 0.5);

// Sound files: an Ogg Vorbis tone of 440 Hz (frames = samples per channel), a
// WAV file of 16-bit mono PCM, and Ogg files cut in the middle of a page: the
// second, which holds the last headers, or one halfway through the audio.
std::string tone(int channels = 1, int64_t frames = 48000, int rate = 48000);
std::string wav(size_t frames);
std::string cutInTheHeaders(const std::string& bytes);
std::string cutInTheAudio(const std::string& bytes);

// A settings document for the sound logic's settings, read from the test's
// directory, which becomes the write directory; g_configs.terminate() ends it.
inline void openSoundSettings(const TemporaryDirectory& dir, const std::string& document = "soundEventVolume: 100\n")
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    dir.write("config.ini", "");
    dir.write("settings.zrml", document);
    g_configs.init();
    ASSERT_NE(g_configs.loadSettings("/settings.zrml"), nullptr);
}

// g_sounds with its device open on the program's backend, both clocks moved
// by hand, a directory mounted for the virtual file system and the log of the
// test. Released after each test.
class SoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init("test_sound");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        clock.millis = 1000;
        reopen();
        ASSERT_TRUE(g_sounds.isAudioEnabled());
    }
    void TearDown() override
    {
        g_sounds.release();
        g_resources.terminate();
    }

    // As the program starts: audio on, the device opened.
    static void reopen()
    {
        g_sounds.release();
        g_sounds.setAudioEnabled(true);
        g_sounds.openDevice();
    }

    std::string put(const std::string& name, const std::string& bytes)
    {
        dir.write(name, bytes);
        return "/" + name;
    }
    // A short tone, preloaded: plays from a buffer, with no load on the pool.
    std::string preloaded(const std::string& name, int64_t frames = 4800)
    {
        const std::string path = put(name, tone(1, frames));
        g_sounds.preload(path);
        return path;
    }

    // One poll that works: the frame clock moved past the throttle.
    void pollNext()
    {
        clock.millis += SoundManager::PollInterval;
        g_sounds.poll();
    }
    // Every file load on the worker pool finished, then one poll.
    void pollAfterLoads()
    {
        g_threadPool->waitForTasks();
        pollNext();
    }
    bool isListed(const SoundSourcePtr& source) const
    {
        const auto& sources = g_sounds.getSources();
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    }

    ManualClock clock;
    LogCapture log;
    TemporaryDirectory dir{"zrc-sound"};
};
