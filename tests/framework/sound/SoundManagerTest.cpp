/*
 * Drives the global sound manager through its public calls and judges it by the list of sources,
 * the state of each source, the log and the time of the next poll. The clock is manual, so nothing
 * moves on until a test steps it and polls; pollNext and pollAfterLoads do that for the tests that
 * don't set the time themselves. A source is listed when it is made, and a later poll drops it
 * once it has stopped. A file that wasn't preloaded is opened by a worker, and a poll collects the
 * result. DeviceDouble makes the device fail, vanish or count its calls.
 */
#include "DeviceDouble.h"
#include "SoundTestSupport.h"

#include "framework/app/FrameworkBindings.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaBindings.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/StreamSoundSource.h"
#include "support/OggVorbisWriter.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

using testing::HasSubstr;

// The poll

TEST_F(SoundManagerTest, PollWorksOncePerHundredMillisecondsFromTheStartOfTheClock)
{
    // With the clip cached, play needs no worker, so whether the source stays listed depends on
    // the clock alone.
    const std::string click = preloaded("click.ogg");
    // A stopped source shows a working poll: it is dropped.
    const auto stoppedSource = [&] {
        // Stopping a source doesn't take it off the list. That is left to the next poll that
        // works, which makes its absence a sign that one did.
        SoundSourcePtr source = g_sounds.play(click, 0, 1, 1);
        source->stop();
        return source;
    };

    // The clock's first 100 ms: nothing works.
    clock.millis = 0;
    SoundSourcePtr source = stoppedSource();
    // The last value is the edge: 99 is still inside the first interval, and 100 below is the
    // first time at which a poll works.
    for (const int64_t time : {0, 50, 99}) {
        clock.millis = time;
        g_sounds.poll();
        EXPECT_TRUE(isListed(source)) << time;
    }
    clock.millis = 100;
    g_sounds.poll();
    EXPECT_FALSE(isListed(source));

    // A thousand polls in the next 100 ms: one works.
    int passes = 0;
    source = stoppedSource();
    for (int i = 0; i < 1000; ++i) {
        // Whole-number division puts ten polls on each millisecond: i = 0 to 9 give 200, and i =
        // 999 gives 299. The loop therefore never reaches 300, where the next pass is due.
        clock.millis = 200 + i / 10;
        g_sounds.poll();
        if (!isListed(source)) {
            ++passes;
            // A fresh stopped source replaces the dropped one, so a second working poll in the
            // same interval would be counted too.
            source = stoppedSource();
        }
    }
    EXPECT_EQ(passes, 1);
    // The source made after the pass at 200 outlives 299 and goes at 300, so the interval is
    // counted from the poll that worked.
    clock.millis = 299;
    g_sounds.poll();
    EXPECT_TRUE(isListed(source));
    clock.millis = 300;
    g_sounds.poll();
    EXPECT_FALSE(isListed(source));
}

TEST_F(SoundManagerTest, NextPollIsAskedForOnlyWhileThereIsWork)
{
    // The device just opened: the ambience is to be built.
    pollNext();
    EXPECT_EQ(g_sounds.nextPollTime(), std::nullopt);

    // This file was not preloaded, so the source waits for a worker. A poll has to be asked for,
    // or nobody would collect the opened file.
    const SoundSourcePtr source = g_sounds.play(put("tone.ogg", tone(1, 48000)), 0, 1, 1);
    EXPECT_EQ(g_sounds.nextPollTime(), clock.millis + SoundManager::PollInterval) << "loading";
    pollAfterLoads();
    ASSERT_TRUE(source->isPlaying());
    EXPECT_EQ(g_sounds.nextPollTime(), clock.millis + SoundManager::PollInterval) << "playing";
    source->stop();
    pollNext();
    EXPECT_EQ(g_sounds.nextPollTime(), std::nullopt);

    // No source is left here, yet a poll is due: enabling starts nothing itself and leaves the
    // channels to be resumed by the poll.
    g_sounds.disableAudio();
    g_sounds.enableAudio();
    EXPECT_EQ(g_sounds.nextPollTime(), clock.millis + SoundManager::PollInterval) << "audio back on";
}

TEST_F(SoundManagerTest, TheDeviceRestsWhileNoSourceCanPlayAndWakesBeforeTheNextPlays)
{
    // Made before the first poll, so that the pause which follows the ambience is among the calls
    // it counts.
    DeviceDouble api;
    // The device just opened: the ambience is built, then nothing is left.
    pollNext();
    pollNext();
    EXPECT_TRUE(g_sounds.isOutputResting());
    EXPECT_EQ(api.pauses, 1);

    SoundSourcePtr source = g_sounds.play(preloaded("click.ogg"), 0, 1, 1);
    EXPECT_FALSE(g_sounds.isOutputResting()) << "woken before it plays";
    EXPECT_EQ(api.resumes, 1);
    ASSERT_TRUE(source->isPlaying());
    pollNext();
    EXPECT_FALSE(g_sounds.isOutputResting()) << "playing";

    // Done with, but still held, as a script may hold it: it may play again.
    source->stop();
    pollNext();
    EXPECT_FALSE(isListed(source));
    EXPECT_FALSE(g_sounds.isOutputResting());
    source->play();
    // The output was kept running for as long as the source was held, so play finds it awake and
    // the count stays at the one resume from above.
    EXPECT_EQ(api.resumes, 1) << "nothing to wake";
    source->stop();
    // The poll has already unlisted the source, so this handle is what kept the output awake. Once
    // it is gone nothing can play again, and the next poll pauses the device a second time.
    source.reset();
    pollNext();
    EXPECT_TRUE(g_sounds.isOutputResting());
    EXPECT_EQ(api.pauses, 2);
}

// Playing

TEST_F(SoundManagerTest, NameWithoutExtensionPlaysBesideTheCallingScriptAtGainAndPitchOne)
{
    put("scripts/click.ogg", tone(1, 4800));
    // The bare name gets the script's folder and the .ogg ending, so 'click' becomes
    // /scripts/click.ogg. Gain and pitch are passed as 0 and come out as 1.
    put("scripts/caller.lua", "heard = playSound('click', 0, 0, 0)\n");
    g_lua.init();
    registerFrameworkLuaFunctions();
    SoundSourcePtr heard;
    // The manager has to be called from inside the running script, because a relative name is
    // resolved against the folder of the script that asks.
    g_lua.bindGlobalFunction("playSound", [&heard](const std::string& name, float fade, float gain, float pitch) {
        heard = g_sounds.play(name, fade, gain, pitch);
    });
    g_lua.runScriptFile("/scripts/caller.lua");
    // The binding holds a reference to the local variable, so Lua ends before that variable does.
    // The source itself lives on through the C++ pointer.
    g_lua.terminate();

    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->getName(), "/scripts/click.ogg");
    EXPECT_EQ(heard->getGain(), 1.0f) << "no fade either: it would start from 0";
    EXPECT_EQ(heard->getPitch(), 1.0f);
    EXPECT_TRUE(heard->isRelative());
    EXPECT_TRUE(isListed(heard));
    pollAfterLoads();
    EXPECT_TRUE(heard->isPlaying());
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(SoundManagerTest, NothingPlaysWhileAudioIsOffAndNothingIsLogged)
{
    const std::string click = preloaded("click.ogg");
    g_sounds.disableAudio();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_EQ(g_sounds.play(click, 0, 1, 1), nullptr);
    // With audio on, this path gets a source and later an error line. The null result and the
    // empty log show that play gives up before the file is tried.
    EXPECT_EQ(g_sounds.play("/missing.ogg", 0, 1, 1), nullptr);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(g_sounds.getSources().empty());
}

TEST_F(SoundManagerTest, MissingFileStreamsUntilTheWorkerFailsThenGoesInOnePoll)
{
    // The caller gets a source even though the file is missing, because only the worker finds that
    // out. Until its result is collected, the source counts as playing.
    const SoundSourcePtr source = g_sounds.play("/missing.ogg", 0, 1, 1);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getKind(), SoundSource::StreamKind);
    EXPECT_TRUE(source->isPlaying()) << "waiting for its file";
    // One poll does all of it: it takes the worker's failure, logs it once, and stops and unlists
    // the source.
    pollAfterLoads();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(isListed(source));
    EXPECT_EQ(log.count(Fw::LogError, "unable to open file '/missing.ogg'"), 1);
    EXPECT_EQ(log.count(Fw::LogError), 1);
}

TEST_F(SoundManagerTest, WithoutAWorkerPoolNoSourceIsMade)
{
    // The pool is taken away for this one call and put back before the first check, so a failed
    // expectation can't leave later code without it.
    auto pool = std::move(g_threadPool);
    const SoundSourcePtr source = g_sounds.play("/tone.ogg", 0, 1, 1);
    g_threadPool = std::move(pool);
    EXPECT_EQ(source, nullptr);
    // A single failed play writes two errors: the reason, from making the source, and then the
    // name that could not be played.
    EXPECT_EQ(log.count(Fw::LogError, "Failed to load sound source: 'no worker pool to open /tone.ogg'"), 1);
    EXPECT_EQ(log.count(Fw::LogError, "Unable to play '/tone.ogg'"), 1);
    EXPECT_TRUE(g_sounds.getSources().empty());
}

TEST_F(SoundManagerTest, PreloadKeepsFilesUpToOneHundredThousandDecodedBytes)
{
    // A mono sample decodes to 2 bytes and the limit itself still fits: 50000 x 2 = 100,000 is
    // cached, while one sample more goes over.
    const struct
    {
        int64_t monoSamples;
        uint8_t kind;
    } cases[] = {
        {50000, SoundSource::PlainKind},  // 100,000 bytes: cached
        {50001, SoundSource::StreamKind}, // 100,002 bytes: streams
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monoSamples);
        const std::string path = put("sample" + std::to_string(c.monoSamples) + ".ogg", tone(1, c.monoSamples));
        // Preloading a file that is too long is no error. It throws and logs nothing, and the file
        // is simply streamed when it is asked for.
        g_sounds.preload(path);
        const SoundSourcePtr source = g_sounds.createSoundSource(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->getKind(), c.kind);
        source->play();
        // This holds for both kinds: the plain source has its samples at once, and the stream
        // counts as playing while it waits for its file.
        EXPECT_TRUE(source->isPlaying());
    }
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(SoundManagerTest, PreloadOfAFileThatCannotBeReadThrows)
{
    // The ending is right but the contents are WAV, so the file is found and then refused for its
    // format. The other case fails earlier, at opening.
    put("noise.ogg", wav(4800));
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"/missing", "unable to open file '/missing.ogg'"},
        {"/noise", "unknown sound file format /noise.ogg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            g_sounds.preload(c.name);
            ADD_FAILURE() << "no exception";
        } catch (const stdext::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // A failed preload leaves no entry behind. The same name then gets a stream source, which
        // can be made without the file having been read.
        EXPECT_EQ(g_sounds.createSoundSource(c.name)->getKind(), SoundSource::StreamKind) << "nothing cached";
    }
}

// Stopping

TEST_F(SoundManagerTest, StopAllExceptChannelKeepsThatChannelOnly)
{
    const std::string a = preloaded("a.ogg", 48000);
    const std::string b = preloaded("b.ogg", 48000);
    const SoundChannelPtr kept = g_sounds.getChannel(1);
    const SoundChannelPtr other = g_sounds.getChannel(2);
    kept->enqueue(a, 0, 1, 1);
    kept->enqueue(b, 0, 1, 1);
    other->enqueue(a, 0, 1, 1);
    // Channels start their playlists in the poll, so there is a current source to fetch only after
    // it.
    pollNext();
    const SoundSourcePtr keptSource = kept->getCurrentSource();
    const SoundSourcePtr otherSource = other->getCurrentSource();
    ASSERT_TRUE(keptSource && otherSource);
    // Besides the two playlists there are three single sources: one with the kept channel's id,
    // one with another id and one with no channel. The first has to survive although it never was
    // in the playlist.
    const SoundSourcePtr keptByChannel = g_sounds.playOnChannel(1, a, 0, 1, 1);
    const SoundSourcePtr onChannelThree = g_sounds.playOnChannel(3, a, 0, 1, 1);
    const SoundSourcePtr onNoChannel = g_sounds.play(a, 0, 1, 1);

    g_sounds.stopAllExceptChannel(1);
    EXPECT_TRUE(keptSource->isPlaying());
    EXPECT_TRUE(keptByChannel->isPlaying());
    EXPECT_FALSE(otherSource->isPlaying());
    EXPECT_FALSE(onChannelThree->isPlaying());
    EXPECT_FALSE(onNoChannel->isPlaying());

    // The kept playlist goes on; the other was emptied.
    keptSource->stop();
    // Both channels are now without a playing source when the poll comes. The kept one takes the
    // next entry of its playlist; the other has no entries left and stays empty.
    pollNext();
    EXPECT_TRUE(kept->getCurrentSource() && kept->getCurrentSource()->isPlaying());
    EXPECT_EQ(other->getCurrentSource(), nullptr);
}

TEST_F(SoundManagerTest, ChannelsAreMadeOnceAndTakeTheirIdsLowEightBits)
{
    EXPECT_EQ(g_sounds.getChannel(7), g_sounds.getChannel(7));
    EXPECT_NE(g_sounds.getChannel(7), g_sounds.getChannel(8));
    const std::string a = preloaded("a.ogg", 48000);
    // 7 + 256 = 263, whose low 8 bits are 7. A pitch of 0 is replaced by 1, while the gain of 0.5
    // is taken as given.
    const SoundSourcePtr source = g_sounds.playOnChannel(7 + 256, a, 0, 0.5f, 0);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getChannelId(), 7);
    EXPECT_EQ(source->getGain(), 0.5f);
    EXPECT_EQ(source->getPitch(), 1.0f);
    // Disabling a channel also stops a source that only carries its id and was not started from
    // its playlist.
    g_sounds.getChannel(7)->disable();
    EXPECT_FALSE(source->isPlaying()) << "its low 8 bits name channel 7";
    EXPECT_EQ(g_sounds.playOnChannel(7, a, 0, 1, 1), nullptr) << "channel off";
}

// Audio off and on, and the garbage collection of dropped sources

TEST_F(SoundManagerTest, DisablingStopsEverythingAndEnablingResumesThePlaylists)
{
    const std::string a = preloaded("a.ogg", 48000);
    const SoundChannelPtr music = g_sounds.getChannel(1);
    music->enqueue(a, 0, 1, 1);
    pollNext();
    const SoundSourcePtr first = music->getCurrentSource();
    const SoundSourcePtr loose = g_sounds.play(a, 0, 1, 1);
    ASSERT_TRUE(first && loose);

    g_sounds.disableAudio();
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(loose->isPlaying());
    // The first poll clears out the stopped sources. The second would be the one to start the
    // playlist again if channels ran while audio is off.
    pollNext();
    pollNext();
    EXPECT_TRUE(g_sounds.getSources().empty());
    EXPECT_EQ(music->getCurrentSource(), nullptr) << "nothing starts while audio is off";

    g_sounds.enableAudio();
    EXPECT_EQ(music->getCurrentSource(), nullptr) << "channels resume in the poll";
    pollNext();
    ASSERT_TRUE(music->getCurrentSource());
    EXPECT_TRUE(music->getCurrentSource()->isPlaying());
}

TEST_F(SoundManagerTest, TheTwentySixthFinishedSourceCollectsScriptGarbageOnce)
{
    const std::string click = preloaded("click.ogg");
    g_lua.init();
    registerFrameworkLuaFunctions();
    // A weak pointer sees the source die without keeping it alive, so it expires exactly when Lua
    // lets go.
    std::weak_ptr<SoundSource> dropped;
    g_lua.bindGlobalFunction("watch", [&dropped](const SoundSourcePtr& source) { dropped = source; });
    // A source that only a dropped script value holds.
    const auto dropOne = [] {
        // Setting the variable to nil frees nothing yet. The value stays in Lua's heap, and the
        // source with it, until a collection runs.
        g_lua.loadBuffer("local source = SoundSource.create() watch(source) source = nil", "=drop");
        g_lua.protectedCall(0, 0);
    };
    const auto finish = [&](int count) {
        for (int i = 0; i < count; ++i)
            g_sounds.play(click, 0, 1, 1)->stop();
        // One poll drops the whole batch and counts each source, so the number passed in is what
        // is added to the count.
        pollNext();
    };

    dropOne();
    finish(25);
    EXPECT_FALSE(dropped.expired()) << "25 finished: no collection";
    finish(1);
    EXPECT_TRUE(dropped.expired()) << "the 26th collects";

    // Had the count run on from 26, the next 25 would collect at once. The second round needs its
    // own 26th source.
    dropOne();
    finish(25);
    EXPECT_FALSE(dropped.expired()) << "the count starts again";
    finish(1);
    EXPECT_TRUE(dropped.expired());
    // The watch function refers to a local variable, so Lua has to end before the test returns.
    g_lua.terminate();
}

// Devices

TEST_F(SoundManagerTest, DeviceNamesChooseTheOutput)
{
    const std::vector<std::string> devices = g_sounds.getAudioDevices();
    ASSERT_FALSE(devices.empty());
    const std::string named = devices.front();
    const std::string click = preloaded("click.ogg", 48000);

    // OpenAL Soft here cannot reopen in place: a new name reopens in full,
    // which drops every source.
    SoundSourcePtr playing = g_sounds.play(click, 0, 1, 1);
    EXPECT_TRUE(g_sounds.setAudioDevice(named));
    EXPECT_EQ(g_sounds.getAudioDevice(), named);
    EXPECT_FALSE(isListed(playing));
    EXPECT_TRUE(g_sounds.isAudioEnabled());

    // The device already open: nothing changes.
    playing = g_sounds.play(put("tone.ogg", tone(1, 48000)), 0, 1, 1);
    EXPECT_TRUE(g_sounds.setAudioDevice(named));
    EXPECT_TRUE(isListed(playing));

    // Three spellings ask for the automatic choice, and after each of them the manager reports the
    // same name.
    for (const char* automatic : {"auto", "(auto-select)", ""}) {
        SCOPED_TRACE(automatic);
        EXPECT_TRUE(g_sounds.setAudioDevice(automatic));
        EXPECT_EQ(g_sounds.getAudioDevice(), "");
        EXPECT_TRUE(g_sounds.isAudioEnabled());
    }

    // An unknown name is not a failure: the default device is opened, the call returns true, and
    // the log gets a warning and no error.
    EXPECT_TRUE(g_sounds.setAudioDevice("bogus device"));
    EXPECT_EQ(log.count(Fw::LogWarning, "Unable to open audio device 'bogus device', falling back to default"), 1);
    EXPECT_EQ(g_sounds.getAudioDevice(), "");
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(SoundManagerTest, OpenFailuresLeaveSoundOffWithTheirReports)
{
    // The expected texts are asked of OpenAL itself, so the test doesn't depend on how the library
    // words its errors.
    const std::string contextText = alcGetString(nullptr, ALC_OUT_OF_MEMORY);
    const std::string currentText = alcGetString(nullptr, ALC_INVALID_CONTEXT);
    const struct
    {
        const char* name;
        // A pointer to the member picks which fault of the double a case switches on, so one loop
        // body serves all three.
        bool DeviceDouble::*fault;
        const char* report; // error
        // What isAudioEnabled reports after the failure. A context that was created but could not
        // be made current leaves it on.
        bool audioOn;
    } cases[] = {
        {"noDevice", &DeviceDouble::refuseOpen, "Unable to open audio device", false},
        {"noContext", &DeviceDouble::refuseContext, "unable to create audio context: ", false},
        {"notCurrent", &DeviceDouble::refuseCurrent, "unable to make context current: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing from case to case, so each case checks for exactly one line more
        // than before.
        const int errorsBefore = log.count(Fw::LogError);
        const int reportsBefore = log.count(Fw::LogError, c.report);
        {
            // The inner block ends the double before the reopen at the bottom, so the next case
            // starts from a device opened without it.
            DeviceDouble api;
            api.*c.fault = true;
            reopen();
            EXPECT_EQ(g_sounds.isAudioEnabled(), c.audioOn);
            EXPECT_EQ(log.count(Fw::LogError), errorsBefore + 1);
            EXPECT_EQ(log.count(Fw::LogError, c.report), reportsBefore + 1);
            // A later choice of device tries again.
            api.*c.fault = false;
            EXPECT_TRUE(g_sounds.setAudioDevice(""));
            EXPECT_TRUE(g_sounds.isAudioEnabled());
        }
        reopen();
    }
    EXPECT_EQ(log.count(Fw::LogError, "unable to create audio context: " + contextText), 1);
    EXPECT_EQ(log.count(Fw::LogError, "unable to make context current: " + currentText), 1);
}

TEST_F(SoundManagerTest, ReopenInPlaceKeepsEverythingAndItsFailureReopensInFull)
{
    DeviceDouble api;
    api.offerReopen = true;
    const std::string click = preloaded("click.ogg", 48000);
    const SoundSourcePtr playing = g_sounds.play(click, 0, 1, 1);

    // The automatic device is already in use, so this call does nothing. That is why the list of
    // reopened devices holds just the one name.
    EXPECT_TRUE(g_sounds.setAudioDevice("auto"));
    EXPECT_TRUE(g_sounds.setAudioDevice("Speakers"));
    EXPECT_EQ(api.reopenedInPlace, std::vector<std::string>{"Speakers"});
    EXPECT_EQ(g_sounds.getAudioDevice(), "Speakers");
    EXPECT_TRUE(isListed(playing));
    EXPECT_TRUE(api.opened.empty());

    // When reopening in place fails, the device is opened in full, and that drops the sources. The
    // warning quotes the name as the caller wrote it, while the double records the device as its
    // default.
    api.reopenWorks = false;
    EXPECT_TRUE(g_sounds.setAudioDevice("(auto-select)"));
    EXPECT_EQ(api.reopenedInPlace, (std::vector<std::string>{"Speakers", "(default)"}));
    EXPECT_EQ(log.count(Fw::LogWarning, "alcReopenDeviceSOFT failed for device '(auto-select)'"), 1);
    EXPECT_EQ(api.opened, std::vector<std::string>{"(default)"});
    EXPECT_FALSE(isListed(playing));
}

TEST_F(SoundManagerTest, LostDeviceIsReportedOnceAndRetriedEveryFiveSecondsAndMusicResumes)
{
    DeviceDouble api;
    const std::string a = preloaded("a.ogg", 48000);
    const SoundChannelPtr music = g_sounds.getChannel(1);
    music->enqueue(a, 0, 1, 1);
    pollNext();
    const SoundSourcePtr before = music->getCurrentSource();
    ASSERT_TRUE(before && before->isPlaying());
    // Longer than the pieces a stream queues and refills at once.
    const SoundSourcePtr stream = g_sounds.play(put("long.ogg", tone(1, 10 * 48000)), 0, 1, 1);
    pollAfterLoads();
    ASSERT_TRUE(stream->isSourceActive());

    // As OpenAL does when it loses a device: every source stops.
    api.lost = true;
    api.refuseOpen = true;
    // The test has no list of OpenAL names, so it tries the ids from 1 to 1023 and stops those
    // that are sources.
    for (ALuint id = 1; id < 1024; ++id)
        if (alIsSource(id))
            alSourceStop(id);
    // Taken before pollNext, which steps the clock by one interval and then polls. This is when
    // the loss is noticed, and the retry time is counted from it.
    const int64_t lostAt = clock.millis + SoundManager::PollInterval;
    pollNext();
    EXPECT_EQ(log.count(Fw::LogWarning, "audio device lost: "), 1);
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_EQ(g_sounds.nextPollTime(), lostAt + SoundManager::DeviceRetryInterval);
    // The loop ends one poll short of the retry: with polls 100 ms apart and retries 5 s apart,
    // its last poll comes 4.9 s after the loss.
    while (clock.millis < lostAt + SoundManager::DeviceRetryInterval - SoundManager::PollInterval)
        pollNext();
    EXPECT_TRUE(api.opened.empty()) << "no retry before 5 s";
    EXPECT_FALSE(stream->isSourceActive()) << "no stream restarted on the lost device";

    // The first retry finds no device, quietly; the next one does.
    pollNext();
    EXPECT_EQ(api.opened, (std::vector<std::string>{"(default)"}));
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    api.refuseOpen = false;
    // The jump stops one poll interval before the second retry, so the pollNext that follows lands
    // exactly on it.
    clock.millis += SoundManager::DeviceRetryInterval - SoundManager::PollInterval;
    pollNext();
    EXPECT_EQ(api.opened.size(), 2u);
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    // The loss is the one warning in the whole log, so neither the failed retry nor the successful
    // one wrote anything.
    EXPECT_EQ(log.count(Fw::LogWarning), 1);
    EXPECT_EQ(log.count(Fw::LogError), 0);

    // The playlist survived and plays on the new device.
    pollAfterLoads();
    const SoundSourcePtr after = music->getCurrentSource();
    ASSERT_TRUE(after);
    // The channel itself and its playlist are kept, but the old source belonged to the lost
    // device, so the entry is started again as a new source.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isPlaying());
    EXPECT_EQ(after->getName(), a);
}

TEST_F(SoundManagerTest, ChoosingTheSameDeviceWhileItIsLostReopensIt)
{
    DeviceDouble api;
    api.lost = true;
    // The poll is what notices the loss and turns audio off. Without it, choosing the current name
    // would count as no change.
    pollNext();
    ASSERT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_TRUE(g_sounds.setAudioDevice(g_sounds.getAudioDevice()));
    EXPECT_EQ(api.opened.size(), 1u);
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    // A further poll on the reopened device must not report the same loss again.
    pollNext();
    EXPECT_EQ(log.count(Fw::LogWarning, "audio device lost: "), 1);
}

}
