// One working pass of the sound poll over 100 playing sources, 50 of them in
// the middle of a fade, against a plain loop making the same OpenAL calls on
// 100 bare sources: the context made current, the device's connection asked,
// for each source the gain of a fading one set and the state asked, then the
// context processed. Rounds alternate; the counter "ratio" is the poll's time
// over the loop's. Both mix into OpenAL Soft's null backend.
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"
#include "support/AlternatingRounds.h"
#include "support/AudioHarness.h"
#include "support/OggVorbisWriter.h"
#include "support/TemporaryDirectory.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

const bool chosen = (audio_harness::useNullBackend(), true);

constexpr int SourceCount = 100;
constexpr int FadingCount = 50;
// Long enough that no fade ends while the benchmark runs.
constexpr float FadeSeconds = 1e6f;

int64_t s_millis = 1000;
int64_t manualClock()
{
    return s_millis;
}

// The reference: bare OpenAL sources playing the same looping buffer, the
// first 50 faded by the same arithmetic.
struct BareSources
{
    explicit BareSources(ALuint buffer)
    {
        alGenSources(SourceCount, ids.data());
        for (ALuint id : ids) {
            alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(id, AL_LOOPING, AL_TRUE);
            alSourcePlay(id);
        }
    }
    ~BareSources() { alDeleteSources(SourceCount, ids.data()); }

    int pass(ALCcontext* context, ALCdevice* device, float now)
    {
        alcMakeContextCurrent(context);
        ALCint connected = ALC_FALSE;
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        int playing = 0;
        for (int i = 0; i < SourceCount; ++i) {
            if (i < FadingCount)
                alSourcef(ids[i], AL_GAIN, (now - fadeStart) / FadeSeconds);
            ALint state = AL_STOPPED;
            alGetSourcei(ids[i], AL_SOURCE_STATE, &state);
            playing += state != AL_STOPPED;
        }
        alcProcessContext(context);
        return playing + connected;
    }

    std::array<ALuint, SourceCount> ids{};
    float fadeStart = 1.0f;
};

void BM_SoundPollAgainstPlainOpenALLoop(benchmark::State& state)
{
    (void)chosen;
    TemporaryDirectory dir("zrc-bench-sound");
    dir.write("tone.ogg", ogg_fixture::encodeSine(1, 48000, 4800));
    g_resources.init("zrc_bench");
    g_resources.addSearchPath(dir.slashed());
    g_sounds.setFrameClock(&manualClock);
    SoundSource::setClock(&manualClock);
    // As the program starts; the runs before this one released the device.
    g_sounds.setAudioEnabled(true);
    g_sounds.openDevice();
    g_sounds.preload("/tone.ogg");
    if (!g_sounds.isAudioEnabled())
        state.SkipWithError("no audio device");

    for (int i = 0; i < SourceCount; ++i) {
        const SoundSourcePtr source = g_sounds.play("/tone.ogg", 0, 1, 1);
        source->setLooping(true);
        if (i < FadingCount)
            source->setFading(SoundSource::FadeIn, FadeSeconds);
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    std::array<int16_t, 4800> samples{};
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.0576));
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), sizeof samples, 48000);
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = alcGetContextsDevice(context);
    if (g_sounds.isAudioEnabled()) {
        BareSources bare(buffer);
        bench::compareInRounds(
            state, "a sound poll over 100 sources, 50 fading / the same OpenAL calls in a loop", bench::NoLimit, 1,
            [] {
                s_millis += SoundManager::PollInterval;
                g_sounds.poll();
                return g_sounds.getSources().size();
            },
            [&] { return bare.pass(context, device, static_cast<float>(s_millis) / 1000.0f); });
        if (g_sounds.getSources().size() != SourceCount)
            state.SkipWithError("a source stopped while measured");
    }
    alDeleteBuffers(1, &buffer);
    g_sounds.release();
    g_sounds.setFrameClock(nullptr);
    SoundSource::setClock(nullptr);
    g_resources.terminate();
}
BENCHMARK(BM_SoundPollAgainstPlainOpenALLoop);

}
