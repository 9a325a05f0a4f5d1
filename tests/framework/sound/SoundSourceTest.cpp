/*
 * Checks a single sound source against OpenAL itself: a value is set through the source and read
 * back from the library by the source's OpenAL name. Probe opens that name and the raw getters to
 * the tests. The first half covers parameters, stopping, and sources that have no usable name. The
 * second half covers fades, which move only when update is called and take the time from the
 * manual clock, so each step gives an exact gain.
 */
#include "SoundTestSupport.h"

#include "framework/sound/CombinedSoundSource.h"
#include "framework/sound/DeviceGeneration.h"
#include "framework/sound/SoundBuffer.h"

#include <cmath>
#include <limits>

namespace {

using Source = Probe<SoundSource>;
using SoundSourceTest = SoundTest;

TEST_F(SoundSourceTest, NewSourceHasOnlyItsReferenceDistanceSet)
{
    auto source = std::make_shared<Source>();
    ASSERT_TRUE(source->hasSource());
    // OpenAL's own default is 1, so this value shows that the constructor set it. The other
    // parameters checked are still at the library's defaults.
    EXPECT_FLOAT_EQ(source->getf(AL_REFERENCE_DISTANCE), 128.0f);
    EXPECT_FLOAT_EQ(source->getf(AL_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(source->getf(AL_ROLLOFF_FACTOR), 1.0f);
    EXPECT_EQ(source->geti(AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(source->getKind(), SoundSource::PlainKind);
    EXPECT_EQ(std::make_shared<CombinedSoundSource>()->getKind(), SoundSource::CombinedKind);
    // An initial source counts as active.
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(SoundSourceTest, EachSetterWritesItsOpenALParameter)
{
    const struct
    {
        const char* name;
        std::function<void(SoundSource&)> set;
        // The check reads OpenAL's value and, where the source has a getter for it, the source's
        // own copy, so the two can't drift apart.
        std::function<void(Source&)> check;
    } cases[] = {
        {"gain", [](SoundSource& s) { s.setGain(0.25f); },
         [](Source& s) {
             EXPECT_FLOAT_EQ(s.getf(AL_GAIN), 0.25f);
             EXPECT_FLOAT_EQ(s.getGain(), 0.25f);
         }},
        {"pitch", [](SoundSource& s) { s.setPitch(1.5f); }, [](Source& s) { EXPECT_FLOAT_EQ(s.getf(AL_PITCH), 1.5f); }},
        {"looping", [](SoundSource& s) { s.setLooping(true); },
         [](Source& s) {
             EXPECT_EQ(s.geti(AL_LOOPING), AL_TRUE);
             EXPECT_TRUE(s.isLooping());
         }},
        {"relative", [](SoundSource& s) { s.setRelative(true); },
         [](Source& s) {
             EXPECT_EQ(s.geti(AL_SOURCE_RELATIVE), AL_TRUE);
             EXPECT_TRUE(s.isRelative());
         }},
        {"referenceDistance", [](SoundSource& s) { s.setReferenceDistance(3.0f); },
         [](Source& s) { EXPECT_FLOAT_EQ(s.getf(AL_REFERENCE_DISTANCE), 3.0f); }},
        {"rolloff", [](SoundSource& s) { s.setRolloffFactor(0.5f); },
         [](Source& s) { EXPECT_FLOAT_EQ(s.getf(AL_ROLLOFF_FACTOR), 0.5f); }},
        {"position",
         [](SoundSource& s) {
             s.setPosition({-3, 7});
         },
         [](Source& s) {
             ALfloat v[3] = {};
             alGetSourcefv(s.sourceId(), AL_POSITION, v);
             // Positions are flat points, so the third coordinate handed to OpenAL has to be 0.
             EXPECT_EQ((std::array{v[0], v[1], v[2]}), (std::array{-3.0f, 7.0f, 0.0f}));
             EXPECT_EQ(s.getPosition(), Point(-3, 7));
         }},
        {"velocity",
         [](SoundSource& s) {
             s.setVelocity({2, -5});
         },
         [](Source& s) {
             ALfloat v[3] = {};
             alGetSourcefv(s.sourceId(), AL_VELOCITY, v);
             EXPECT_EQ((std::array{v[0], v[1], v[2]}), (std::array{2.0f, -5.0f, 0.0f}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new source for each case keeps one setter's value from showing up in the next check.
        auto source = std::make_shared<Source>();
        c.set(*source);
        c.check(*source);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
    }
}

TEST_F(SoundSourceTest, StoppedPlainSourceDropsItsBufferAndReplaysSilence)
{
    auto source = std::make_shared<Source>();
    source->setBuffer(toneBuffer(500));
    source->play();
    EXPECT_TRUE(source->isPlaying());
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    // Stop detaches the buffer, leaving buffer name 0, so the source no longer holds on to the
    // sound data.
    EXPECT_EQ(source->geti(AL_BUFFER), 0);
    // Nothing left to play: the source stops at once.
    source->play();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundSourceTest, PlainSourceStopsWhenItsBufferHasPlayed)
{
    auto source = std::make_shared<Source>();
    source->setBuffer(toneBuffer(30));
    source->play();
    EXPECT_TRUE(waitUntil([&] { return !source->isPlaying(); }));
    // Ending by itself is no stop: the buffer stays for a replay.
    EXPECT_NE(source->geti(AL_BUFFER), 0);
}

TEST_F(SoundSourceTest, SourceWithoutAnOpenALNameMakesNoCallAndReportsStopped)
{
    // Without a current context OpenAL can't hand out a name, so the source is made with name 0.
    // The context is put back at once for the calls that follow.
    alcMakeContextCurrent(nullptr);
    auto source = std::make_shared<Source>();
    alcMakeContextCurrent(device.context());
    EXPECT_EQ(source->sourceId(), 0u);
    source->setGain(0.5f);
    source->play();
    EXPECT_FALSE(source->isPlaying());
    // The gain is kept in the source even though it was never sent to OpenAL.
    EXPECT_FLOAT_EQ(source->getGain(), 0.5f);
    // A call with the name 0 would have left an error behind, so a clear state shows that none was
    // made.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundSourceTest, SourceOfAnEarlierDeviceMakesNoCallAndReportsStopped)
{
    auto source = std::make_shared<Source>();
    const ALuint id = source->sourceId();
    source->setBuffer(toneBuffer(500));
    source->setGain(0.5f);
    source->play();
    // Only the generation counter moves; the device stays open. The old name therefore remains
    // valid, and the test can ask OpenAL whether the source touched it.
    sound::advanceDeviceGeneration();

    EXPECT_FALSE(source->isPlaying());
    source->setGain(0.2f);
    source->stop();
    ALfloat gain = 0;
    alGetSourcef(id, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f) << "the name may belong to another object now";
    source.reset();
    EXPECT_TRUE(alIsSource(id)) << "not deleted";
    // The source leaves the name alone when it is destroyed, so the test has to delete it.
    alDeleteSources(1, &id);
}

// Fades: the steps follow the manual clock.
class SoundSourceFade : public SoundTest
{
protected:
    ManualClock clock;
    std::shared_ptr<Source> source = std::make_shared<Source>();

    void at(double seconds)
    {
        // The time is set before the update, which works out the gain from the clock as it stands.
        clock.setSeconds(seconds);
        source->update();
    }
};

TEST_F(SoundSourceFade, FadeInRisesFromZeroBackToTheStartGain)
{
    source->setGain(0.8f);
    // The start is not 0, so a fade that used the clock's value instead of the time passed would
    // fail. At 11 s, 1 of 2 s is done: 0.8 x 0.5 = 0.4.
    clock.setSeconds(10);
    source->setFading(SoundSource::FadeIn, 2);
    EXPECT_FLOAT_EQ(source->getGain(), 0.0f);
    EXPECT_FLOAT_EQ(source->getf(AL_GAIN), 0.0f);
    at(11);
    EXPECT_NEAR(source->getGain(), 0.4f, 1e-5);
    at(12);
    EXPECT_FLOAT_EQ(source->getGain(), 0.8f);
    // Over: later updates leave the gain alone.
    source->setGain(0.3f);
    at(13);
    EXPECT_FLOAT_EQ(source->getGain(), 0.3f);
}

TEST_F(SoundSourceFade, FadeOutEndsStoppedWithItsStartGainBack)
{
    source->setBuffer(toneBuffer(100));
    // A looping source doesn't end by itself, so the stop seen at 2 s can only come from the fade.
    source->setLooping(true);
    source->setGain(0.5f);
    source->play();
    clock.setSeconds(1);
    source->setFading(SoundSource::FadeOut, 1);
    at(1.5);
    EXPECT_NEAR(source->getGain(), 0.25f, 1e-5);
    EXPECT_TRUE(source->isPlaying());
    at(2);
    EXPECT_FALSE(source->isPlaying());
    // The fade gives the gain back after stopping, so a later replay is not silent.
    EXPECT_FLOAT_EQ(source->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(source->getf(AL_GAIN), 0.5f);
    EXPECT_EQ(source->geti(AL_BUFFER), 0);
}

TEST_F(SoundSourceFade, HalfDoneFadeInRetimedStartsHalfTheNewTimeAgo)
{
    source->setGain(1.0f);
    clock.setSeconds(0);
    source->setFading(SoundSource::FadeIn, 2);
    at(1);
    EXPECT_NEAR(source->getGain(), 0.5f, 1e-5);

    // The new full gain is the level reached; the start is 4 x 0.5 s back.
    source->setFading(SoundSource::FadeIn, 4);
    EXPECT_FLOAT_EQ(source->getGain(), 0.0f);
    // The fade now counts as begun at -1 s. At 1 s, 2 of 4 s are done, giving 0.5 x 0.5 = 0.25; at
    // 2 s it is 0.5 x 0.75 = 0.375.
    at(1);
    EXPECT_NEAR(source->getGain(), 0.25f, 1e-5);
    at(2);
    EXPECT_NEAR(source->getGain(), 0.375f, 1e-5);
    at(3);
    EXPECT_FLOAT_EQ(source->getGain(), 0.5f);
}

TEST_F(SoundSourceFade, FadeOutRetimedKeepsItsShareDone)
{
    source->setGain(1.0f);
    clock.setSeconds(0);
    source->setFading(SoundSource::FadeOut, 4);
    at(1);
    EXPECT_NEAR(source->getGain(), 0.75f, 1e-5);
    // A quarter of the old fade is done, so the new one counts as begun 0.25 x 2 = 0.5 s ago, at
    // 0.5 s. At 1.5 s half of it has passed, and the level of 0.75 is halved.
    source->setFading(SoundSource::FadeOut, 2);
    at(1.5);
    EXPECT_NEAR(source->getGain(), 0.75f * 0.5f, 1e-5);
}

TEST_F(SoundSourceFade, FadeNoneEndsARunningFadeAtItsLevel)
{
    source->setGain(1.0f);
    clock.setSeconds(0);
    source->setFading(SoundSource::FadeIn, 2);
    at(0.5);
    // Ending the fade this way doesn't bring the start gain back: 0.5 of 2 s were done, so the
    // gain stays at 0.25.
    source->setFading(SoundSource::FadeNone, 0);
    at(5);
    EXPECT_NEAR(source->getGain(), 0.25f, 1e-5);
}

TEST_F(SoundSourceFade, FadeTimeThatIsNoPositiveNumberEndsAtTheNextUpdate)
{
    // None of these can serve as a divisor for the share done, so such a fade counts as finished
    // at the next update, even if the clock has not moved.
    const float times[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (const float time : times) {
        SCOPED_TRACE(time);
        source = std::make_shared<Source>();
        source->setBuffer(toneBuffer(100));
        source->setLooping(true);
        source->play();
        source->setGain(0.6f);
        clock.setSeconds(1);
        source->setFading(SoundSource::FadeIn, time);
        at(1);
        EXPECT_FLOAT_EQ(source->getGain(), 0.6f);

        // Re-timed after such a fade: the new one starts now.
        source->setFading(SoundSource::FadeIn, time);
        source->setFading(SoundSource::FadeOut, 2);
        at(2);
        EXPECT_TRUE(std::isfinite(source->getGain()));
        EXPECT_FLOAT_EQ(source->getGain(), 0.0f) << "FadeIn set 0, which the FadeOut scales";

        // The fade-out above is only half done, so the source is still playing. The new one takes
        // 0.6 as its start gain, then stops the source and restores that gain in one update.
        source->setGain(0.6f);
        source->setFading(SoundSource::FadeOut, time);
        at(2);
        EXPECT_FALSE(source->isPlaying());
        EXPECT_FLOAT_EQ(source->getGain(), 0.6f);
    }
}

}
