/*
 * Checks what g_sounds.getDebugSnapshot() reports: recent sound events, master volume, playing
 * sources, channels, and the ambience streams with the items they heard. The tests set the clock,
 * the settings, the channels or the tiles of a game double by hand and compare the snapshot with
 * worked-out values. Most of it reflects the state at the moment of the call, but changed tiles
 * count only after they are invalidated and g_sounds is polled. Taking a snapshot also drops
 * events that are too old from the sound history.
 */
#include "GameHookDouble.h"
#include "SoundTestSupport.h"

#include "framework/markup/ConfigManager.h"
#include "framework/sound/SoundChannel.h"
#include "support/SoundCatalogWriter.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sound_catalog_fixture;

constexpr uint32_t Torch = 4000;
constexpr uint32_t Fire = 4002;
// Counted by neither stream, so it can lie on a tile without changing the item counts.
constexpr uint32_t Stone = 9;

// g_sounds on its device with a settings document, the local player at
// (100, 100, 7), and a catalog of two ambience streams whose loops are
// preloaded: stream 1 counts torches and fires and plays "a" from one item,
// stream 2 counts fires and plays "b" from three.
class SoundDebugSnapshotTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        openSoundSettings(dir);
        // A fatal failure in a helper returns from the helper alone, so it has to be asked for
        // here before the setup goes on.
        if (HasFatalFailure())
            return;

        game.player = Player;
        a = preloaded("sounds/1320/a.ogg");
        b = preloaded("sounds/1320/b.ogg");
        Soundbank bank;
        bank.sound(1, "a.ogg").sound(2, "b.ogg");
        // The first number of loop is the item count from which it plays, the second the sound id.
        // The reach of 8 squares sets how the gain falls with distance.
        bank.stream(Stream(1).counts({Torch, Fire}).loop(1, 1).reach(8)).stream(Stream(2).counts({Fire}).loop(3, 2).reach(8));
        put("things/bank", bank.bytes());
        put("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    }
    void TearDown() override
    {
        // g_configs is global, so the settings are closed here and don't leak into the next test.
        // The order is the reverse of SetUp.
        g_configs.terminate();
        SoundManagerTest::TearDown();
    }

    // Just the effect id and the position vary between the tests; the time comes from the clock.
    static void record(uint16_t effectId, const MapPosition& position = Player)
    {
        g_sounds.recordSoundEvent(1, effectId, 1, position, 3, 0.5f, 0, false);
    }
    static std::vector<uint16_t> listedEvents(const SoundDebugSnapshot& snapshot)
    {
        std::vector<uint16_t> ids;
        for (const SoundDebugEvent& event : snapshot.events)
            ids.push_back(event.soundEffectId);
        return ids;
    }

    static constexpr MapPosition Player{100, 100, 7};
    GameHookDouble game;
    std::string a;
    std::string b;
};

TEST_F(SoundDebugSnapshotTest, RecentSoundsAreListedForTwoAndAHalfSecondsAndAtMostThirtyTwo)
{
    clock.millis = 10000;
    record(1);
    clock.millis = 10001;
    record(2);
    // Event 1 is now exactly 2500 ms old and still listed. One millisecond later it is 2501 and
    // gone, while event 2, recorded at 10001, has reached 2500 and stays.
    clock.millis = 12500;
    SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    EXPECT_THAT(listedEvents(snapshot), testing::ElementsAre(1, 2));
    EXPECT_EQ(snapshot.events[0].ageMs, 2500u);
    EXPECT_EQ(snapshot.events[0].timestamp, 10000);
    EXPECT_EQ(snapshot.events[0].position, Player);
    EXPECT_EQ(snapshot.events[0].fileName, "a.ogg");

    clock.millis = 12501;
    snapshot = g_sounds.getDebugSnapshot();
    EXPECT_THAT(listedEvents(snapshot), testing::ElementsAre(2));
    EXPECT_EQ(g_sounds.getProtocolSoundHistory().getEvents().size(), 1u) << "the snapshot trims the record";

    // A play the clock has not reached yet has no age.
    clock.millis = 30000;
    record(3);
    // The clock goes back behind the event. Its age would be -1000 ms, which would wrap to a huge
    // number in an unsigned field, so 0 is reported.
    clock.millis = 29000;
    snapshot = g_sounds.getDebugSnapshot();
    EXPECT_THAT(listedEvents(snapshot), testing::ElementsAre(3));
    EXPECT_EQ(snapshot.events.at(0).ageMs, 0u);

    clock.millis = 40000;
    // Forty events at the same time, so age drops none of them and the limit of 32 decides. The
    // newest are kept: ids 108 to 139.
    for (uint16_t id = 100; id < 140; ++id)
        record(id);
    // Had this been recorded, the list would run from 109 to 200.
    record(200, {65535, 65535, 255});
    snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.events.size(), 32u);
    EXPECT_EQ(snapshot.events.front().soundEffectId, 108);
    EXPECT_EQ(snapshot.events.back().soundEffectId, 139) << "a play off the map is not recorded";
}

TEST_F(SoundDebugSnapshotTest, TheMasterVolumeIsTheSettingWithinZeroToHundred)
{
    struct Case
    {
        // Empty means the key is removed, since the value of the case before would otherwise
        // remain.
        std::optional<std::string> setting;
        int volume;
    };
    // Numbers out of range are clamped to the nearer end. Text that is no number and an unset key
    // both give full volume, not silence.
    const Case cases[] = {{"150", 100}, {"-5", 0}, {"40", 40}, {"loud", 100}, {std::nullopt, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("unset"));
        if (c.setting)
            g_configs.getSettings()->setValue("soundMaster", *c.setting);
        else
            g_configs.getSettings()->remove("soundMaster");
        EXPECT_EQ(g_sounds.getDebugSnapshot().masterVolume, c.volume);
    }
}

TEST_F(SoundDebugSnapshotTest, ChannelsAndSourcesShowWhatPlays)
{
    g_sounds.getChannel(4)->setGain(0.3f);
    g_sounds.getChannel(4)->disable();
    // On channel 3, b is started before a, yet a is expected first below, so the list doesn't
    // simply follow the order of the plays.
    const SoundSourcePtr effect1 = g_sounds.playOnChannel(3, b, 0, 0.7f, 1);
    const SoundSourcePtr effect2 = g_sounds.playOnChannel(3, a, 0, 0.7f, 1);
    const SoundSourcePtr music = g_sounds.playOnChannel(1, b, 0, 0.7f, 1);
    const SoundSourcePtr direct = g_sounds.play(a, 0, 0.7f, 1);
    const SoundSourcePtr ui = g_sounds.playOnChannel(10, a, 0, 0.2f, 1);
    // A stopped source must not count. If it did, there would be six sources, three of them on
    // channel 3.
    const SoundSourcePtr stopped = g_sounds.playOnChannel(3, a, 0, 0.9f, 1);
    stopped->stop();

    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    EXPECT_TRUE(snapshot.audioEnabled);
    EXPECT_FALSE(snapshot.debugMode);

    struct Listed
    {
        std::string name;
        std::string channelName;
        std::string kind;
        uint32_t channelId;
        float gain;
    };
    // Sorted by channel id, with 0 for a sound played without a channel.
    const std::vector<Listed> expected = {
        {a, "Direct", "direct", 0, 0.7f},
        {b, "Music", "music", 1, 0.7f},
        {a, "Effect", "protocol-main", 3, 0.7f},
        {b, "Effect", "protocol-main", 3, 0.7f},
        {a, "UI", "ui", 10, 0.2f},
    };
    ASSERT_EQ(snapshot.sources.size(), expected.size());
    EXPECT_EQ(snapshot.totalSources, 5);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const SoundDebugSource& source = snapshot.sources[i];
        EXPECT_EQ(source.name, expected[i].name);
        EXPECT_EQ(source.channelName, expected[i].channelName);
        EXPECT_EQ(source.kind, expected[i].kind);
        EXPECT_EQ(source.channelId, expected[i].channelId);
        EXPECT_FLOAT_EQ(source.gain, expected[i].gain);
        EXPECT_TRUE(source.relative);
        EXPECT_FALSE(source.looping);
        EXPECT_FALSE(source.streaming);
        EXPECT_FALSE(source.combined);
    }
    EXPECT_FLOAT_EQ(snapshot.masterActivity, 1.0f);

    ASSERT_EQ(snapshot.channels.size(), 12u);
    struct ListedChannel
    {
        uint32_t id;
        const char* name;
        float gain;
        bool enabled;
        uint32_t activeSources;
        float activity;
    };
    // Activity follows the gains of the playing sources and ends at 1: channel 3 has 0.7 + 0.7 =
    // 1.4, shown as 1.0. The disabled channel 4 is still listed and keeps its gain.
    const ListedChannel channels[] = {
        {1, "Music", 1.0f, true, 1, 0.7f},  {3, "Effect", 1.0f, true, 2, 1.0f}, {4, "Spells", 0.3f, false, 0, 0},
        {5, "Item", 1.0f, true, 0, 0},      {10, "UI", 1.0f, true, 1, 0.2f},     {12, "Secondary", 1.0f, true, 0, 0},
    };
    for (const ListedChannel& c : channels) {
        SCOPED_TRACE(c.name);
        // Channel ids start at 1 and the list has no gaps, so the index is the id less one.
        const SoundDebugChannel& channel = snapshot.channels[c.id - 1];
        EXPECT_EQ(channel.id, c.id);
        EXPECT_EQ(channel.name, c.name);
        EXPECT_FLOAT_EQ(channel.gain, c.gain);
        EXPECT_EQ(channel.enabled, c.enabled);
        EXPECT_EQ(channel.activeSources, c.activeSources);
        EXPECT_FLOAT_EQ(channel.activity, c.activity);
    }

    // With nothing playing the channels are still listed.
    g_sounds.stopAll();
    const SoundDebugSnapshot quiet = g_sounds.getDebugSnapshot();
    EXPECT_TRUE(quiet.sources.empty());
    EXPECT_EQ(quiet.totalSources, 0);
    EXPECT_EQ(quiet.masterActivity, 0.0f);
    EXPECT_EQ(quiet.channels.size(), 12u);
}

TEST_F(SoundDebugSnapshotTest, AmbienceLoopsAndTheirStreamsAreListed)
{
    // Stream 1 hears five items, the nearest a torch under a stone one square
    // away; stream 2 three fires two squares away.
    game.tiles[{101, 100, 7}] = {Stone, Torch};
    game.tiles[{102, 100, 7}] = {Fire, Torch};
    game.tiles[{100, 102, 7}] = {Fire, Fire};
    // Looping: the device plays in real time, and the short tone would end
    // between the two snapshots on a slow machine.
    const SoundSourcePtr plain = g_sounds.playOnChannel(2, a, 0, 0.2f, 1);
    ASSERT_TRUE(plain);
    plain->setLooping(true);
    // The streams take in the tiles during a poll, so the loops exist from here on.
    pollNext();

    const SoundDebugSnapshot snapshot = g_sounds.getDebugSnapshot();
    ASSERT_EQ(snapshot.items.size(), 2u);
    const SoundDebugItem& torches = snapshot.items[0];
    EXPECT_EQ(torches.effectId, 1u);
    EXPECT_EQ(torches.itemId, Torch);
    EXPECT_EQ(torches.itemCount, 5u);
    EXPECT_FLOAT_EQ(torches.distance, 1.0f);
    EXPECT_EQ(torches.position, (MapPosition{101, 100, 7}));
    EXPECT_EQ(torches.audioFileId, 1u);
    EXPECT_EQ(torches.fileName, "a.ogg");
    const SoundDebugItem& fires = snapshot.items[1];
    EXPECT_EQ(fires.effectId, 2u);
    EXPECT_EQ(fires.itemId, Fire);
    EXPECT_EQ(fires.itemCount, 3u);
    EXPECT_FLOAT_EQ(fires.distance, 2.0f);
    EXPECT_EQ(fires.audioFileId, 2u);
    EXPECT_EQ(fires.fileName, "b.ogg");

    // The two loops, louder the nearer, then the plain source of the channel.
    ASSERT_EQ(snapshot.sources.size(), 3u);
    EXPECT_EQ(snapshot.sources[0].name, a);
    EXPECT_EQ(snapshot.sources[0].kind, "item-ambient");
    // One square away with a reach of 8: 1 - 1 / 8 = 0.875.
    EXPECT_FLOAT_EQ(snapshot.sources[0].gain, 0.875f);
    EXPECT_TRUE(snapshot.sources[0].looping);
    EXPECT_EQ(snapshot.sources[1].name, b);
    EXPECT_EQ(snapshot.sources[1].kind, "item-ambient");
    EXPECT_EQ(snapshot.sources[2].kind, "ambient");
    EXPECT_EQ(snapshot.sources[2].channelName, "Ambient");
    // The loops play on channel 2 as well, so it counts both of them and the plain source.
    EXPECT_EQ(snapshot.channels[1].activeSources, 3u);

    // Both streams two squares away: more items first. Stream 2 is under its
    // threshold: listed, with no loop.
    game.tiles[{101, 100, 7}] = {Stone};
    game.tiles[{100, 102, 7}] = {};
    // The tiles were changed directly in the double, so g_sounds has to be told which positions to
    // count again.
    g_sounds.invalidateAmbienceAt({101, 100, 7});
    g_sounds.invalidateAmbienceAt({100, 102, 7});
    pollNext();
    const SoundDebugSnapshot fewer = g_sounds.getDebugSnapshot();
    ASSERT_EQ(fewer.items.size(), 2u);
    EXPECT_EQ(fewer.items[0].effectId, 1u);
    EXPECT_EQ(fewer.items[0].itemCount, 2u);
    EXPECT_EQ(fewer.items[0].itemId, Fire) << "the first counted item in stack order";
    EXPECT_EQ(fewer.items[1].itemCount, 1u);
    // File id 0 and an empty name stand for a stream without a loop.
    EXPECT_EQ(fewer.items[1].audioFileId, 0u);
    EXPECT_EQ(fewer.items[1].fileName, "");
    EXPECT_FLOAT_EQ(fewer.items[1].distance, 2.0f);
    // The loop of stream 1 and the plain source.
    EXPECT_EQ(fewer.sources.size(), 2u);
}

}
