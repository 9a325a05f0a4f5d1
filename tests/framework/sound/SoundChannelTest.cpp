/*
 * Drives the channels of g_sounds by hand: a test queues or plays tones, moves the fake clock and
 * polls, then reads the channel's current source. The channel behaviours sit in a table of named
 * lambdas, which one parameterised test runs on its own fixture. A second table lists unusable
 * sound files, and its test plays each beside looping music, checking that the error is logged
 * once and the music goes on. Files are loaded apart from the play call, so a test that doesn't
 * preload has to poll after the loads before it looks at the result.
 */
#include "SoundTestSupport.h"

#include "framework/sound/SoundChannel.h"
#include "support/OggVorbisWriter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

// The using declarations make these members public, since the case lambdas are not members and
// reach the fixture through a reference.
class ChannelFixture : public SoundManagerTest
{
public:
    using SoundManagerTest::clock;
    using SoundManagerTest::pollAfterLoads;
    using SoundManagerTest::pollNext;
    using SoundManagerTest::preloaded;
    using SoundManagerTest::put;

    // Ends the channel's current sound, if any, and polls: the names of the
    // sounds the channel started, one per poll.
    std::vector<std::string> nextPlays(const SoundChannelPtr& channel, int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // The stop comes before the poll, so that the poll finds the channel free and starts
            // the next entry. On a fresh playlist there is nothing to stop, and the first name is
            // the first entry played.
            if (channel->getCurrentSource())
                channel->getCurrentSource()->stop();
            pollNext();
            const SoundSourcePtr& current = channel->getCurrentSource();
            // An empty name marks a poll that left the channel silent, so the result has count
            // names in any case.
            names.push_back(current ? current->getName() : "");
        }
        return names;
    }
};

struct ChannelCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::function<void(ChannelFixture&)> run;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChannelCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class SoundChannelCases : public ChannelFixture, public testing::WithParamInterface<ChannelCase>
{};

TEST_P(SoundChannelCases, Behaves)
{
    // A failed ASSERT inside a lambda returns from that lambda alone, so nothing that relies on it
    // may follow here.
    GetParam().run(*this);
}

const ChannelCase ChannelCases[] = {
    {"playOnADisabledChannelGivesNothing",
     [](ChannelFixture& f) {
         const std::string a = f.preloaded("a.ogg", 48000);
         const std::string b = f.preloaded("b.ogg", 48000);
         const SoundChannelPtr channel = g_sounds.getChannel(1);
         // Queued before the channel is disabled, so the poll below has an entry it could wrongly
         // start.
         channel->enqueue(a, 0, 1, 1);
         channel->disable();
         EXPECT_EQ(channel->play(b, 0, 1, 1), nullptr);
         f.pollNext();
         EXPECT_EQ(channel->getCurrentSource(), nullptr);
         EXPECT_TRUE(g_sounds.getSources().empty());
         channel->enable();
         ASSERT_TRUE(channel->getCurrentSource()) << "the playlist stayed";
         EXPECT_EQ(channel->getCurrentSource()->getName(), a);

         // Audio off: nothing either, and the current sound stays the channel's.
         const SoundSourcePtr current = channel->getCurrentSource();
         g_sounds.disableAudio();
         EXPECT_EQ(channel->play(b, 0, 1, 1), nullptr);
         EXPECT_EQ(channel->getCurrentSource(), current);
     }},
    {"threeEntriesPlayRoundAndRoundInOneOrder",
     [](ChannelFixture& f) {
         const std::vector<std::string> files = {f.preloaded("a.ogg"), f.preloaded("b.ogg"), f.preloaded("c.ogg")};
         const SoundChannelPtr channel = g_sounds.getChannel(2);
         for (const std::string& file : files)
             channel->enqueue(file, 0, 1, 1);
         // Nine plays make three rounds. The order of the first is random, so it is compared as a
         // set; the two after it must repeat it exactly.
         const std::vector<std::string> played = f.nextPlays(channel, 9);
         const std::vector<std::string> round(played.begin(), played.begin() + 3);
         EXPECT_THAT(round, testing::UnorderedElementsAreArray(files));
         EXPECT_EQ(std::vector<std::string>(played.begin() + 3, played.begin() + 6), round);
         EXPECT_EQ(std::vector<std::string>(played.begin() + 6, played.end()), round);
     }},
    {"aFourthEntryReshufflesTheWholePlaylist",
     [](ChannelFixture& f) {
         const std::vector<std::string> files = {f.preloaded("a.ogg"), f.preloaded("b.ogg"), f.preloaded("c.ogg")};
         const std::string d = f.preloaded("d.ogg");
         const SoundChannelPtr channel = g_sounds.getChannel(3);
         // Appending alone would keep the first three in their order; a
         // shuffle of all four keeps it one time in six.
         bool reordered = false;
         // One lucky shuffle proves nothing, so up to twelve are tried. If all orders are equally
         // likely, the old order survives all twelve about once in 6^12, or two billion, runs.
         for (int trial = 0; trial < 12 && !reordered; ++trial) {
             // Empties the playlist, or the entries of the last trial would still be in it.
             channel->stop(0);
             for (const std::string& file : files)
                 channel->enqueue(file, 0, 1, 1);
             const std::vector<std::string> before = f.nextPlays(channel, 3);
             channel->enqueue(d, 0, 1, 1);
             std::vector<std::string> after = f.nextPlays(channel, 4);
             ASSERT_THAT(after, testing::Contains(d));
             // With d taken out, what is left is the relative order of the first three, which can
             // be compared with the order before.
             std::erase(after, d);
             reordered = after != before;
         }
         EXPECT_TRUE(reordered);
     }},
    {"stopFadesTheCurrentSoundOutAndStopsTheChannelsOthersAtOnce",
     [](ChannelFixture& f) {
         const std::string song = f.put("song.ogg", tone(1, 5 * 48000));
         const std::string a = f.preloaded("a.ogg", 48000);
         const SoundChannelPtr channel = g_sounds.getChannel(4);
         channel->enqueue(song, 0, 1, 1);
         channel->enqueue(a, 0, 1, 1);
         f.pollNext();
         // The shuffle may have put either entry in front. The song is not preloaded, so its load
         // has to finish before the source can be expected to play.
         f.pollAfterLoads();
         const SoundSourcePtr current = channel->getCurrentSource();
         // Two more plays of one file: the first shares the channel without being its current
         // sound, the second is on another channel and must survive the stop.
         const SoundSourcePtr other = g_sounds.playOnChannel(4, a, 0, 1, 1);
         const SoundSourcePtr elsewhere = g_sounds.playOnChannel(5, a, 0, 1, 1);
         ASSERT_TRUE(current && current->isPlaying() && other->isPlaying());

         const int64_t start = f.clock.millis;
         channel->stop(2);
         EXPECT_FALSE(other->isPlaying());
         EXPECT_TRUE(elsewhere->isPlaying());
         EXPECT_TRUE(current->isPlaying());
         f.clock.millis = start + 1000;
         g_sounds.poll();
         // 1000 of the 2000 ms have passed, so the gain is 1 - 1000 / 2000 = 0.5.
         EXPECT_NEAR(current->getGain(), 0.5f, 1e-5f);
         EXPECT_EQ(channel->getCurrentSource(), current);
         f.clock.millis = start + 2000;
         g_sounds.poll();
         EXPECT_FALSE(current->isPlaying());
         EXPECT_EQ(current->getGain(), 1.0f) << "its gain back for a later play";
         EXPECT_EQ(channel->getCurrentSource(), nullptr);
         // One more poll, because an entry left in the playlist would start here.
         f.pollNext();
         EXPECT_EQ(channel->getCurrentSource(), nullptr) << "the playlist was emptied";
     }},
    {"setGainSetsTheCurrentSoundsGainItself",
     [](ChannelFixture& f) {
         const SoundChannelPtr channel = g_sounds.getChannel(6);
         // Both entries have the same gain, so the shuffle doesn't matter to the numbers below.
         channel->enqueue(f.preloaded("a.ogg"), 0, 0.8f, 1);
         channel->enqueue(f.preloaded("b.ogg"), 0, 0.8f, 1);
         f.pollNext();
         ASSERT_TRUE(channel->getCurrentSource());
         EXPECT_FLOAT_EQ(channel->getCurrentSource()->getGain(), 0.8f);
         channel->setGain(0.5f);
         EXPECT_FLOAT_EQ(channel->getGain(), 0.5f);
         // The channel's gain replaces the current sound's 0.8 instead of scaling it, which would
         // give 0.4.
         EXPECT_FLOAT_EQ(channel->getCurrentSource()->getGain(), 0.5f);
         f.nextPlays(channel, 1);
         // A sound started afterwards is scaled: 0.8 * 0.5 = 0.4.
         EXPECT_FLOAT_EQ(channel->getCurrentSource()->getGain(), 0.4f);
     }},
    {"aChannelAtGainZeroPlaysAtZero",
     [](ChannelFixture& f) {
         const std::string a = f.preloaded("a.ogg");
         const SoundChannelPtr channel = g_sounds.getChannel(7);
         channel->setGain(0);
         const SoundSourcePtr played = channel->play(a, 0, 0, 0);
         ASSERT_TRUE(played);
         EXPECT_EQ(played->getGain(), 0.0f);
         // A pitch of 0 is played as 1.
         EXPECT_EQ(played->getPitch(), 1.0f);
         channel->enqueue(a, 0, 0, 1);
         f.nextPlays(channel, 1);
         EXPECT_EQ(channel->getCurrentSource()->getGain(), 0.0f);
     }},
    {"disablingAndEnablingStartsTheFrontEntry",
     [](ChannelFixture& f) {
         const SoundChannelPtr channel = g_sounds.getChannel(8);
         for (const char* name : {"a.ogg", "b.ogg", "c.ogg"})
             channel->enqueue(f.preloaded(name), 0, 1, 1);
         // One full round brings the playlist back to its start, so round[0] is in front again
         // when the channel is disabled.
         const std::vector<std::string> round = f.nextPlays(channel, 3);
         const SoundSourcePtr last = channel->getCurrentSource();
         channel->disable();
         EXPECT_FALSE(last->isPlaying());
         EXPECT_EQ(channel->getCurrentSource(), nullptr);
         channel->enable();
         ASSERT_TRUE(channel->getCurrentSource()) << "at once, without a poll";
         EXPECT_EQ(channel->getCurrentSource()->getName(), round[0]);
         EXPECT_TRUE(channel->getCurrentSource()->isPlaying());
         // Enabling an enabled channel does nothing.
         const SoundSourcePtr current = channel->getCurrentSource();
         channel->enable();
         // Compares the pointers, so a restart of the same file would be noticed too.
         EXPECT_EQ(channel->getCurrentSource(), current);
     }},
};

INSTANTIATE_TEST_SUITE_P(Channels, SoundChannelCases, testing::ValuesIn(ChannelCases),
                         [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// A bad sound file fails alone: the music on channel 1 plays on.

struct BadFile
{
    const char* name;
    // A function rather than a string, so the bytes are made when the test runs and not while the
    // table is initialised.
    std::function<std::string()> bytes; // null: no file at all
    const char* error;
};

void PrintTo(const BadFile& file, std::ostream* os)
{
    *os << file.name;
}

class BadFileBesideMusic : public SoundManagerTest, public testing::WithParamInterface<BadFile>
{};

TEST_P(BadFileBesideMusic, FailsAlone)
{
    const BadFile& bad = GetParam();
    const SoundChannelPtr music = g_sounds.getChannel(1);
    const SoundSourcePtr song = music->play(put("song.ogg", tone(1, 24000)), 0, 1, 1);
    ASSERT_TRUE(song);
    // The tone is short and must not end by itself before the last checks, so it loops.
    song->setLooping(true);
    pollAfterLoads();
    ASSERT_TRUE(song->isSourceActive());

    const std::string path = bad.bytes ? put("bad.ogg", bad.bytes()) : "/bad.ogg";
    const SoundSourcePtr source = g_sounds.play(path, 0, 1, 1);
    // Even a file that doesn't exist gives a source at first; the failure shows after the polls,
    // when the source has stopped and left the list.
    ASSERT_TRUE(source);
    pollAfterLoads();
    pollNext();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(isListed(source));
    EXPECT_EQ(log.count(Fw::LogError, bad.error), 1);
    // Together with the count above: the expected error was logged once and no other error with
    // it.
    EXPECT_EQ(log.count(Fw::LogError), 1);

    EXPECT_EQ(music->getCurrentSource(), song);
    EXPECT_TRUE(isListed(song));
    EXPECT_TRUE(song->isSourceActive());
}

// The messages show how far each file gets. Without the full "OggS" mark at the start the format
// is unknown, with it the Ogg decoder refuses the file, and three channels decode but have no
// sample format.
const BadFile BadFiles[] = {
    {"missing", nullptr, "unable to open file '/bad.ogg'"},
    {"threeBytes", [] { return std::string("Ogg"); }, "unknown sound file format /bad.ogg"},
    {"empty", [] { return std::string(); }, "unknown sound file format /bad.ogg"},
    {"wavWhole", [] { return wav(4800); }, "unknown sound file format /bad.ogg"},
    {"wavCut", [] { return wav(4800).substr(0, 30); }, "unknown sound file format /bad.ogg"},
    {"oggsAndNoise", [] { return ogg_fixture::oggsAndNoise(5000); }, "Ogg file not supported: /bad.ogg"},
    {"oggsAlone", [] { return std::string("OggS"); }, "Ogg file not supported: /bad.ogg"},
    {"cutInTheHeaders", [] { return cutInTheHeaders(tone()); }, "Ogg file not supported: /bad.ogg"},
    {"threeChannels", [] { return tone(3, 4800); }, "Unable to determine sample format for '/bad.ogg'"},
};

INSTANTIATE_TEST_SUITE_P(Files, BadFileBesideMusic, testing::ValuesIn(BadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}
