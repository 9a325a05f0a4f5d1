/*
 * Plays sounds through the whole path and measures what came out of the mixer. Each test opens a
 * device that mixes into this process's WAV file, plays its tones, closes the device and only then
 * reads the file back. The mix is cut into 20 ms windows and judged by the peak of each: how loud,
 * how long, left or right, and where silence lies. Thresholds leave room for windows that hold
 * only part of a tone, since tones do not start on a window's edge.
 */
#include "GameHookDouble.h"
#include "SoundTestSupport.h"
#include "WaveBackend.h"

#include "framework/sound/ReverbPresets.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundEffect.h"
#include "framework/sound/SoundManager.h"

#include <AL/alext.h>
#include <AL/efx.h>
#include "support/OggVorbisWriter.h"
#include "support/SoundCatalogWriter.h"
#include "support/WavFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t WindowFrames = 960; // 20 ms

// The peak of one channel, the left by default, in each 20 ms window of the mix.
std::vector<int> windowPeaks(const wav_fixture::Pcm& mix, size_t channel = 0)
{
    std::vector<int> peaks;
    const size_t frames = mix.samples.size() / static_cast<size_t>(mix.channels);
    // A last window that is not full is dropped; a mix shorter than 960 frames gives no peaks at
    // all.
    for (size_t start = 0; start + WindowFrames <= frames; start += WindowFrames) {
        int peak = 0;
        // The samples are widened to int first, where the absolute value of -32768 fits.
        for (size_t f = start; f < start + WindowFrames; ++f)
            peak = std::max(peak, std::abs(static_cast<int>(mix.samples[f * mix.channels + channel])));
        peaks.push_back(peak);
    }
    return peaks;
}

double median(std::vector<int> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: of 4 values, the third.
    return values[values.size() / 2];
}

// Zero crossings per second of the left channel inside runs of loud windows
// (a window on either side loud too, so no edge of the tone is counted).
double frequencyOf(const wav_fixture::Pcm& mix, const std::vector<int>& peaks, int loud)
{
    size_t crossings = 0, frames = 0;
    // The first and the last window lack a neighbour and are never counted.
    for (size_t w = 1; w + 1 < peaks.size(); ++w) {
        if (peaks[w - 1] < loud || peaks[w] < loud || peaks[w + 1] < loud)
            continue;
        // Each frame is compared with the one before, inside the window only, so 960 frames give
        // 959 comparisons; the same number is added to frames below.
        for (size_t f = w * WindowFrames + 1; f < (w + 1) * WindowFrames; ++f) {
            const int16_t before = mix.samples[(f - 1) * mix.channels];
            const int16_t now = mix.samples[f * mix.channels];
            // A sample of exactly 0 counts as positive, so touching zero from above is no
            // crossing.
            crossings += (before < 0) != (now < 0);
        }
        frames += WindowFrames - 1;
    }
    // A tone crosses zero twice in each period: 440 Hz gives 880 crossings a second, about 17.6 in
    // a window. Without a loud run the result is 0, not a division by zero.
    return frames ? crossings / 2.0 * 48000 / static_cast<double>(frames) : 0;
}

// To be called once the device is closed; until then the file may be incomplete.
wav_fixture::Pcm readMix()
{
    std::ifstream file(waveOutput(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return wav_fixture::read(bytes);
}

// Frames the device has mixed so far.
int64_t mixedFrames(ALCdevice* device)
{
    // Looked up once, through the first device asked. The function belongs to the
    // ALC_SOFT_device_clock extension, so a caller checks for that first.
    static const auto clock =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    ALCint64SOFT nanoseconds = 0;
    clock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    // Multiplied before dividing to keep whole frames: 500,000,000 ns are 24,000 frames. The
    // product fits 64 bits for about 53 hours of mixing.
    return nanoseconds * 48000 / 1000000000;
}

TEST(WavOutput, ToneHalvesAtHalfGainAndStopLeavesSilence)
{
    {
        // The device lives in this inner scope so that it is closed, and the file complete, before
        // the mix is read.
        AudioDevice device;
        ASSERT_TRUE(device.isOpen());
        // Whole periods (11 in 25 ms), so the looping tone has no seam.
        const auto buffer = toneBuffer(250);
        auto source = std::make_shared<Probe<SoundSource>>();
        source->setRelative(true);

        source->setBuffer(buffer);
        source->play();
        // Each tone is waited out before the next begins, so full and half gain never overlap in
        // the mix.
        ASSERT_TRUE(waitUntil([&] { return !source->isPlaying(); }));
        source->setGain(0.5f);
        source->play();
        ASSERT_TRUE(waitUntil([&] { return !source->isPlaying(); }));

        // A looping tone, stopped while it plays; then 200 ms of the mix.
        source->setGain(1.0f);
        source->setLooping(true);
        source->play();
        // More than 4,800 samples in, so at least 100 ms of the loop is in the mix before the
        // stop.
        ASSERT_TRUE(waitUntil([&] { return source->isPlaying() && source->geti(AL_SAMPLE_OFFSET) > 4800; }));
        source->stop();
        auto silence = std::make_shared<SoundSource>();
        // A tone of amplitude 0 measures the time: when it has ended, the device has mixed 200 ms
        // since the stop.
        silence->setBuffer(toneBuffer(200, 0.0));
        silence->play();
        ASSERT_TRUE(waitUntil([&] { return !silence->isPlaying(); }));
    }

    const wav_fixture::Pcm mix = readMix();
    ASSERT_EQ(mix.rate, 48000);
    ASSERT_EQ(mix.channels, 2);

    const std::vector<int> peaks = windowPeaks(mix);
    ASSERT_FALSE(peaks.empty());
    // The bands below are relative to this peak, so the mixer's overall level does not matter.
    const int loudest = *std::max_element(peaks.begin(), peaks.end());
    ASSERT_GT(loudest, 3000) << "the tone is heard";
    // With a loudest peak of 10,000, full takes peaks from 8,000 up and half those from 3,500 to
    // 6,500. Anything else, such as a window with just the edge of a tone, is left out.
    std::vector<int> full, half;
    for (int peak : peaks) {
        if (peak >= loudest * 0.8)
            full.push_back(peak);
        else if (peak >= loudest * 0.35 && peak <= loudest * 0.65)
            half.push_back(peak);
    }
    // A tone of 250 ms covers 12 windows and a half, so these counts leave room for the edges.
    ASSERT_GE(full.size(), 8u);
    ASSERT_GE(half.size(), 6u);
    EXPECT_NEAR(median(half) / median(full), 0.5, 0.025);
    EXPECT_NEAR(frequencyOf(mix, peaks, static_cast<int>(loudest * 0.8)), 440.0, 440.0 * 0.02);

    // After the stop: 200 ms and more without a sound.
    size_t lastHeard = 0;
    for (size_t w = 0; w < peaks.size(); ++w)
        if (peaks[w] > 16)
            lastHeard = w;
    // The windows after the last one heard: 8 are 160 ms of the 200 ms played, the rest being room
    // for edges and for the time the stop takes to reach the mix.
    EXPECT_GE(peaks.size() - 1 - lastHeard, 8u);
}

TEST(WavOutput, SourcesOnAnEffectHearItsPresetChangedLater)
{
    // Outside the scope of the device, as it is compared with the mix after the device is closed.
    int64_t changedAt = 0;
    {
        AudioDevice device;
        ASSERT_TRUE(device.isOpen());
        ASSERT_TRUE(alcIsExtensionPresent(device.device(), "ALC_SOFT_device_clock"));

        // The sources' own output is muted: only the reverb is heard.
        const auto genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        // The filter functions belong to the EFX extension and are looked up at run time, with the
        // device's context current.
        const auto deleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
        const auto filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        const auto filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
        ALuint mute = 0;
        genFilters(1, &mute);
        // The type comes first: the gain set next is a parameter of the low-pass filter, which a
        // filter without a type does not have.
        filteri(mute, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        filterf(mute, AL_LOWPASS_GAIN, 0.0f);

        auto effect = std::make_shared<SoundEffect>(device.device());
        // A copy of the preset with its gain at 0, so the shared table stays as it is and the
        // reverb starts out silent.
        EFXEAXREVERBPROPERTIES silent = *findReverbPreset("generic");
        silent.flGain = 0.0f;
        effect->applyReverbProperties(silent);

        const auto buffer = toneBuffer(250);
        std::vector<std::shared_ptr<Probe<SoundSource>>> sources;
        for (int i = 0; i < 2; ++i) {
            auto source = std::make_shared<Probe<SoundSource>>();
            source->setRelative(true);
            source->setLooping(true);
            source->setBuffer(buffer);
            // The direct filter acts on the path straight to the output; what the source sends to
            // the effect is not muted by it.
            alSourcei(source->sourceId(), AL_DIRECT_FILTER, static_cast<ALint>(mute));
            // Both sources hold the same effect and are not attached again after the change, which
            // is the point of the test.
            source->setEffect(effect);
            source->play();
            sources.push_back(source);
        }
        // 9,600 samples are 200 ms, so about ten windows of silence are mixed first. The loop has
        // 12,000 samples, so the offset does pass this mark.
        ASSERT_TRUE(waitUntil([&] { return sources[0]->geti(AL_SAMPLE_OFFSET) > 9600; }));
        // Read before the change: whatever the new preset sounds like comes later in the mix than
        // this.
        changedAt = mixedFrames(device.device());
        effect->setPreset("generic");
        // 14,400 frames are 300 ms or 15 windows, more than the 12 looked at below.
        ASSERT_TRUE(waitUntil([&] { return mixedFrames(device.device()) > changedAt + 14400; }));
        sources.clear();
        deleteFilters(1, &mute);
    }

    const std::vector<int> peaks = windowPeaks(readMix());
    // Frame 24,000, for example, falls in window 25. The window of the change itself is left out
    // of the silent part, as the range ends before it.
    const size_t changeWindow = static_cast<size_t>(changedAt) / WindowFrames;
    ASSERT_GT(peaks.size(), changeWindow + 12);
    EXPECT_LE(*std::max_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(changeWindow)), 16)
        << "nothing heard through the silent reverb";
    // A mixing period and the reverb's delays later the change is heard.
    for (size_t w = changeWindow + 4; w < changeWindow + 12; ++w)
        EXPECT_GT(peaks[w], 300) << "window " << w - changeWindow << " after the change";
}

TEST(WavOutput, AChannelAtGainZeroIsSilent)
{
    TemporaryDirectory dir("zrc-sound");
    // Whole periods of the tone: 250 ms.
    dir.write("tone.ogg", ogg_fixture::encodeSine(1, 48000, 12000));
    g_resources.init("test_sound_wav");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    g_sounds.setAudioEnabled(true);
    g_sounds.openDevice();
    ASSERT_TRUE(g_sounds.isAudioEnabled());
    g_sounds.preload("/tone.ogg");

    // The silent channel's tone, then the same tone on a channel at gain 1.
    const SoundChannelPtr silent = g_sounds.getChannel(1);
    silent->setGain(0);
    // A source is returned at gain 0 too, and it runs for its full length; this is what puts 250
    // ms of silence into the mix.
    const SoundSourcePtr unheard = silent->play("/tone.ogg", 0, 1, 1);
    ASSERT_TRUE(unheard);
    ASSERT_TRUE(waitUntil([&] { return !unheard->isPlaying(); }));
    const SoundSourcePtr heard = g_sounds.getChannel(2)->play("/tone.ogg", 0, 1, 1);
    ASSERT_TRUE(heard);
    ASSERT_TRUE(waitUntil([&] { return !heard->isPlaying(); }));
    // Released before the mix is read, since the file is complete only when the device is closed.
    g_sounds.release();
    g_resources.terminate();

    const std::vector<int> peaks = windowPeaks(readMix());
    // 250 ms are 12 windows and a half and can touch 14 at most; two audible tones would give
    // about 25.
    const auto loud = [](int peak) { return peak > 3000; };
    const auto firstLoud = std::find_if(peaks.begin(), peaks.end(), loud);
    ASSERT_NE(firstLoud, peaks.end()) << "the second tone is heard";
    EXPECT_GE(firstLoud - peaks.begin(), 12) << "250 ms of silence before it";
    EXPECT_LE(*std::max_element(peaks.begin(), firstLoud), 16);
    // One tone long, not two.
    EXPECT_LE(std::count_if(peaks.begin(), peaks.end(), loud), 14);
}

TEST(WavOutput, AGameSoundEightSquaresEastIsHeardOnTheRight)
{
    using namespace sound_catalog_fixture;
    TemporaryDirectory dir("zrc-sound");
    // Whole periods of the tone: 250 ms.
    dir.write("sounds/1320/tone.ogg", ogg_fixture::encodeSine(1, 48000, 12000));
    // The bank ties effect 100 to sound 1, the tone; 100 is the number played below.
    dir.write("things/bank", Soundbank().sound(1, "tone.ogg").effect(Effect(100).type(1).simpleSound(1)).bytes());
    dir.write("things/catalog-sound.json", catalog({soundbankElement("bank")}));
    g_resources.init("test_sound_wav");
    ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
    g_sounds.setAudioEnabled(true);
    g_sounds.openDevice();
    ASSERT_TRUE(g_sounds.isAudioEnabled());
    GameHookDouble game;
    // The listener's place for the distances below: x = 107 is 7 squares east, 108 is 8.
    game.player = MapPosition{100, 100, 7};
    ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    g_sounds.preload("/sounds/1320/tone.ogg");

    // Both heard at gain 0.5: 7 squares away a sound keeps an eighth of its gain, at
    // the edge of hearing a thousandth; the channel makes up the difference.
    const auto playAt = [](const MapPosition& where, float channelGain) {
        // The gain is set before the sound is played, so it holds from the first sample. A failed
        // assertion in here leaves only the lambda, not the test.
        g_sounds.getChannel(3)->setGain(channelGain);
        g_sounds.stopAll();
        g_sounds.playProtocolSound(1, 100, where);
        ASSERT_FALSE(g_sounds.getSources().empty());
        const SoundSourcePtr played = g_sounds.getSources().back();
        ASSERT_TRUE(waitUntil([&] { return !played->isPlaying(); }));
    };
    // An eighth times 4 is 0.5.
    playAt({107, 100, 7}, 4);
    // 200 ms of silence between the tones; without it the two loud runs could join into one and
    // could not be told apart.
    auto silence = std::make_shared<SoundSource>();
    silence->setBuffer(toneBuffer(200, 0.0));
    silence->play();
    ASSERT_TRUE(waitUntil([&] { return !silence->isPlaying(); }));
    // A thousandth times 500 is 0.5 again, so both tones pass the same threshold.
    playAt({108, 100, 7}, 500);
    g_sounds.release();
    g_resources.terminate();

    // The loud runs of 20 ms windows, each window's peaks left and right.
    const wav_fixture::Pcm mix = readMix();
    ASSERT_EQ(mix.channels, 2);
    const std::vector<int> lefts = windowPeaks(mix, 0), rights = windowPeaks(mix, 1);
    std::vector<std::vector<std::pair<int, int>>> tones;
    bool inTone = false;
    for (size_t w = 0; w < lefts.size(); ++w) {
        // The louder side decides, so a tone heard on the right alone still counts as loud.
        const bool loud = std::max(lefts[w], rights[w]) > 1000;
        // A quiet window before a loud one opens a new run; the loud windows that follow join it.
        if (loud && !inTone)
            tones.emplace_back();
        if (loud)
            tones.back().emplace_back(lefts[w], rights[w]);
        inTone = loud;
    }
    ASSERT_EQ(tones.size(), 2u) << "two tones with a gap between";
    // The sides are compared within each window, so a window with only part of the tone has the
    // same ratio as a full one.
    for (const auto& [left, right] : tones[0])
        EXPECT_NEAR(static_cast<double>(right) / left, 1.0, 0.05) << "7 squares east: in the middle";
    // Written as a product, so a left side of 0 passes without a division.
    for (const auto& [left, right] : tones[1])
        EXPECT_GT(right, 4 * left) << "8 squares east: on the right";
}
}
