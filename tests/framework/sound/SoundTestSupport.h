#pragma once

#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundSource.h"
#include "support/AudioHarness.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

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

// The fades' clock, moved by hand; restored when the guard goes away.
struct ManualClock
{
    ManualClock() { SoundSource::setClock(&read); }
    ~ManualClock() { SoundSource::setClock(nullptr); }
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
