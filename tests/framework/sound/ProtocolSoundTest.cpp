/*
 * Plays sounds through g_sounds and checks which sources start, on which channel, how loud, and
 * what the history records. A protocol sound is looked up by its effect id in the catalog;
 * settings, distance to the player and a guard against repeats decide whether it becomes a source
 * and an event. Interface sounds go to their own channel and leave no event. Time stands still
 * unless a test moves clock.millis, so playing an effect twice needs a step of at least 1,000 ms
 * or a stop that resets the guard. The last tests drive ProtocolSoundHistory alone, with explicit
 * times.
 */
#include "GameHookDouble.h"
#include "SoundTestSupport.h"

#include "framework/markup/ConfigManager.h"
#include "framework/sound/ProtocolSoundHistory.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/WidgetSounds.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/UIWidgetHooks.h"
#include "support/SoundCatalogWriter.h"

#include <gmock/gmock.h>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sound_catalog_fixture;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr int EffectChannel = 3;
constexpr int UiChannel = 10;
constexpr int SecondaryChannel = 12;

// Effects of the catalog below, by kind.
constexpr uint16_t SpellAttack = 100;  // kind 1, sound 1
constexpr uint16_t UiEffect = 101;     // kind 12, sound 2
constexpr uint16_t NoFile = 102;       // kind 1, sound 5, which has no file
constexpr uint16_t NoSound = 103;      // kind 1, no sound at all
constexpr uint16_t RandomUi = 200;     // kind 12, sounds 7 and 9
// The 40 ids differ, so the repeat guard, which works by effect id, does not hold any of them
// back.
constexpr uint16_t ManyEffects = 1000; // 1000 to 1039, kind 11, sound 1

// g_sounds on its device with a catalog whose sounds are preloaded under the
// directory of protocol version 1320, the local player at (100, 100, 7), and a
// settings document.
class ProtocolSoundTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        openSoundSettings(dir);
        // A failed ASSERT inside a helper returns only from that helper, so SetUp has to look for
        // the failure itself before it goes on.
        if (HasFatalFailure())
            return;

        game.player = Player;
        for (const char* name : {"a", "b", "seven", "nine"})
            preloaded(std::string("sounds/1320/") + name + ".ogg");
        // Sound 5 gets no entry here although an effect names it, which is what makes NoFile an
        // effect with a sound but without a file.
        Soundbank bank;
        bank.sound(1, "a.ogg").sound(2, "b.ogg").sound(7, "seven.ogg").sound(9, "nine.ogg");
        bank.effect(Effect(SpellAttack).type(1).simpleSound(1))
            .effect(Effect(UiEffect).type(12).simpleSound(2))
            .effect(Effect(NoFile).type(1).simpleSound(5))
            .effect(Effect(NoSound).type(1))
            .effect(Effect(RandomUi).type(12).randomSounds({7, 9}));
        for (uint16_t id = ManyEffects; id < ManyEffects + 40; ++id)
            bank.effect(Effect(id).type(11).simpleSound(1));
        put("things/bank", bank.bytes());
        put("things/catalog-sound.json", catalog({soundbankElement("bank")}));
        ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    }
    void TearDown() override
    {
        g_configs.terminate();
        SoundManagerTest::TearDown();
    }

    // Offsets count from the player, who stands on floor 7: at(7, 0, 8) is on floor 15 and at(0,
    // 0, 9) on floor 16.
    static MapPosition at(int dx, int dy, int dz = 0)
    {
        return {Player.x + dx, Player.y + dy, static_cast<uint8_t>(Player.z + dz)};
    }

    // The sources started on a channel and not yet dropped, oldest first.
    static std::vector<SoundSourcePtr> sourcesOn(int channelId)
    {
        // The result is a snapshot; a source started later appears only in a new call.
        std::vector<SoundSourcePtr> found;
        for (const SoundSourcePtr& source : g_sounds.getSources())
            if (source->getChannelId() == channelId)
                found.push_back(source);
        return found;
    }

    // Refreshes as well as writes, so the next sound already follows the new value. Writing to the
    // document alone would leave the manager with the old one.
    static void setSetting(const std::string& key, const std::string& value)
    {
        g_configs.getSettings()->setValue(key, value);
        g_sounds.refreshProtocolSoundSettings();
    }

    // Refers to the live history and copies nothing, so entries vanish from it when sounds are
    // stopped or events grow old.
    static const std::deque<SoundDebugEvent>& events() { return g_sounds.getProtocolSoundHistory().getEvents(); }

    static constexpr MapPosition Player{100, 100, 7};
    GameHookDouble game;
};

// The guard goes by effect id alone: another position or the secondary channel does not get round
// it. A refused attempt does not renew it either. Had the try at 5999 counted as played, the one
// at 6000 would be refused too.
TEST_F(ProtocolSoundTest, AnEffectIsNotRepeatedWithinASecond)
{
    clock.millis = 5000;
    g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
    ASSERT_EQ(sourcesOn(EffectChannel).size(), 1u);
    EXPECT_EQ(sourcesOn(EffectChannel)[0]->getName(), "/sounds/1320/a.ogg");
    clock.millis = 5999;
    g_sounds.playProtocolSound(1, SpellAttack, at(1, 0));
    g_sounds.playProtocolSecondarySound(0, 1, SpellAttack, at(1, 0));
    // Counts the sources of all channels, since the secondary sound would have started on channel
    // 12 and not on channel 3.
    EXPECT_EQ(g_sounds.getSources().size(), 1u) << "999 ms later, on either channel";
    g_sounds.playProtocolSound(1, UiEffect, at(0, 0));
    EXPECT_EQ(sourcesOn(EffectChannel).size(), 2u) << "another effect";
    clock.millis = 6000;
    g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
    // The three are the spell of 5000, the interface effect of 5999 and the spell of 6000. Nothing
    // polls in between, so none has been dropped.
    EXPECT_EQ(sourcesOn(EffectChannel).size(), 3u) << "1,000 ms later";
}

// In each case an attempt fails, the cause is removed, and the same effect is played again with
// the clock unmoved. That second sound can only start if the failed attempt was not noted as
// played.
TEST_F(ProtocolSoundTest, AnAttemptThatDoesNotPlayStartsNoRepeatGuard)
{
    // Hearing ends at 8 squares, so at(9, 0) is too far. With maxZ at 6, the player's own floor 7
    // lies outside the map, and then nothing is heard even on the player's square.
    const struct
    {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        MapPosition where;
    } cases[] = {
        {"beyond hearing", [] {}, [] {}, at(9, 0)},
        {"no local player", [this] { game.player.reset(); }, [this] { game.player = Player; }, at(0, 0)},
        {"the channel off", [] { g_sounds.getChannel(EffectChannel)->disable(); },
         [] { g_sounds.getChannel(EffectChannel)->enable(); }, at(0, 0)},
        {"the player off the map", [this] { game.maxZ = 6; }, [this] { game.maxZ = 15; }, at(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.millis += 2000;
        c.breakIt();
        g_sounds.playProtocolSound(1, SpellAttack, c.where);
        EXPECT_TRUE(sourcesOn(EffectChannel).empty());
        // Mending comes before the second attempt and also restores the state that the next case
        // starts from.
        c.mendIt();
        g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
        EXPECT_EQ(sourcesOn(EffectChannel).size(), 1u) << "at once";
        // Stopping and then polling leaves no sources, so the count of the next case starts from
        // none.
        g_sounds.stopAll();
        pollNext();
    }
}

// The gain falls in a straight line over 8 squares, 1 - distance / 8, but not below 0.001: 4
// squares give 0.5, 7 give 0.125, and 8 give 0.001 instead of 0. at(8, 1) is about 8.06 squares
// away and already silent. The horizontal place is still 0 at 7 squares and becomes 1 or -1 at 8;
// a vertical offset does not move the sound.
TEST_F(ProtocolSoundTest, LoudnessAndPlaceFollowTheDistanceToThePlayer)
{
    const struct
    {
        MapPosition where;
        bool heard;
        float gain;
        Point position;
    } cases[] = {
        {at(0, 0), true, 1.0f, {0, 0}},
        {at(4, 0), true, 0.5f, {0, 0}},
        {at(7, 0), true, 0.125f, {0, 0}},
        {at(8, 0), true, 0.001f, {1, 0}},
        {at(-8, 0), true, 0.001f, {-1, 0}},
        {at(0, 8), true, 0.001f, {0, 0}},
        {at(8, 1), false, 0, {}},
        {at(0, 9), false, 0, {}},
        // On another floor, a sound is as near as its square.
        {at(0, 0, -1), true, 1.0f, {0, 0}},
        {at(0, 0, 1), true, 1.0f, {0, 0}},
        {at(7, 0, 8), true, 0.125f, {0, 0}},
        // Off the map.
        {at(0, 0, 9), false, 0, {}},
        {{-1, 100, 7}, false, 0, {}},
        {{65535, 100, 7}, false, 0, {}},
    };
    for (const auto& c : cases) {
        // The floor is cast to int because a uint8_t would be written to the message as a
        // character.
        SCOPED_TRACE(::testing::Message() << c.where.x << "," << c.where.y << "," << int(c.where.z));
        clock.millis += 2000;
        g_sounds.playProtocolSound(1, SpellAttack, c.where);
        const std::vector<SoundSourcePtr> played = sourcesOn(EffectChannel);
        // Has to be an ASSERT: the lines below index the first element, which does not exist if
        // nothing played.
        ASSERT_EQ(played.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_FLOAT_EQ(played[0]->getGain(), c.gain);
            EXPECT_EQ(played[0]->getPosition(), c.position);
            // The place above is an offset from the listener and not a map square, so the source
            // has to be relative for it to mean that.
            EXPECT_TRUE(played[0]->isRelative());
            EXPECT_FLOAT_EQ(events().back().gain, c.gain);
            EXPECT_DOUBLE_EQ(events().back().distance, Player.distance(c.where));
        }
        g_sounds.stopAll();
        pollNext();
    }
}

// At 8 squares the distance gives the floor of 0.001, and the channel halves it to 0.0005. The
// channel gain is thus applied after the floor; the other way round, the result would be 0.001.
TEST_F(ProtocolSoundTest, TheChannelGainScalesTheSound)
{
    g_sounds.getChannel(EffectChannel)->setGain(0.5f);
    g_sounds.playProtocolSound(1, SpellAttack, at(8, 0));
    ASSERT_EQ(sourcesOn(EffectChannel).size(), 1u);
    EXPECT_FLOAT_EQ(sourcesOn(EffectChannel)[0]->getGain(), 0.0005f);
}

// A volume is a percentage: 2 gives a gain of 0.02 and 75 gives 0.75. Above 100 it is capped, so
// 150 gives 1.0. A volume of 1 does not play at 0.01 but counts as off, like 0 and negative
// numbers.
TEST_F(ProtocolSoundTest, VolumeSettingsSetTheGainAndSilenceAtOneOrLess)
{
    const struct
    {
        const char* key;
        const char* value;
        uint8_t source;
        uint16_t effect;
        std::optional<float> gain; // none: not heard
    } cases[] = {
        {"soundUI", "1", 1, UiEffect, std::nullopt},
        {"soundUI", "0", 1, UiEffect, std::nullopt},
        {"soundUI", "-5", 1, UiEffect, std::nullopt},
        {"soundUI", "2", 1, UiEffect, 0.02f},
        {"soundUI", "150", 1, UiEffect, 1.0f},
        {"soundUI", " 75 ", 1, UiEffect, 0.75f},
        {"battleSoundOwnBattle", "50", 1, SpellAttack, 0.5f},
        {"battleSoundOwnBattle", "50", 0, SpellAttack, 0.5f},
        {"battleSoundOtherPlayers", "30", 2, SpellAttack, 0.3f},
        {"battleSoundCreature", "1", 3, SpellAttack, std::nullopt},
        // Sources past the creatures ignore every setting.
        {"battleSoundOwnBattle", "0", 4, SpellAttack, 1.0f},
        {"battleSoundOwnBattleSubChannelsAttack", "false", 1, SpellAttack, std::nullopt},
        {"battleSoundOwnBattleSubChannelsAttack", "false", 4, SpellAttack, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value + " for source " + std::to_string(c.source));
        setSetting(c.key, c.value);
        clock.millis += 2000;
        g_sounds.playProtocolSound(c.source, c.effect, at(0, 0));
        const std::vector<SoundSourcePtr> played = sourcesOn(EffectChannel);
        // Tests whether a gain is given, not whether it is zero: an empty optional means that no
        // source may start.
        ASSERT_EQ(played.size(), c.gain ? 1u : 0u);
        if (c.gain) {
            EXPECT_FLOAT_EQ(played[0]->getGain(), *c.gain);
        }
        // An empty text brings back the default. A battleSoundOwnBattle of 0 left behind, for
        // example, would silence the later row for source 1 by itself and hide whether its attack
        // switch works.
        setSetting(c.key, "");
        g_sounds.stopAll();
        pollNext();
    }
}

TEST_F(ProtocolSoundTest, TheSettingsAreReadWhenTheDeviceOpens)
{
    // Writes to the document directly and not through setSetting, which would refresh the manager
    // at once.
    g_configs.getSettings()->setValue("soundUI", "1");
    g_sounds.playProtocolSound(1, UiEffect, at(0, 0));
    EXPECT_EQ(sourcesOn(EffectChannel).size(), 1u) << "not read yet";
    g_sounds.stopAll();
    // Reopening the device reads the volume of 1, which silences the effect. The clock has not
    // moved, but the repeat guard is not the cause of the silence, since the stop before this has
    // reset it.
    reopen();
    g_sounds.playProtocolSound(1, UiEffect, at(0, 0));
    EXPECT_TRUE(sourcesOn(EffectChannel).empty());
}

TEST_F(ProtocolSoundTest, EffectsWithoutASoundOrFileAreDroppedSilently)
{
    // Three ways to have nothing to play: a sound id without a file, an effect without a sound,
    // and an id that is not in the catalog.
    for (const uint16_t effect : {NoFile, NoSound, uint16_t{999}}) {
        clock.millis += 2000;
        g_sounds.playProtocolSound(1, effect, at(0, 0));
        EXPECT_TRUE(g_sounds.getSources().empty()) << effect;
    }
    // An event stands for a sound that started, so an effect that is dropped leaves none, and it
    // writes nothing to the log either.
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(ProtocolSoundTest, ASecondarySoundPlaysOnItsOwnChannelAndIsRecordedSo)
{
    clock.millis = 7000;
    // The two leading numbers differ so that it shows which one is used: 2 is taken as the source,
    // and 99 does not appear in the event. The offset (3, 4) makes a distance of exactly 5, and 1
    // - 5 / 8 is the gain of 0.375.
    g_sounds.playProtocolSecondarySound(99, 2, SpellAttack, at(3, 4));
    EXPECT_TRUE(sourcesOn(EffectChannel).empty());
    ASSERT_EQ(sourcesOn(SecondaryChannel).size(), 1u);
    ASSERT_EQ(events().size(), 1u);
    const SoundDebugEvent& event = events().back();
    EXPECT_TRUE(event.secondary);
    EXPECT_EQ(event.channelId, SecondaryChannel);
    EXPECT_EQ(event.soundSource, 2) << "the second byte";
    EXPECT_EQ(event.soundEffectId, SpellAttack);
    EXPECT_EQ(event.audioFileId, 1u);
    EXPECT_EQ(event.fileName, "a.ogg");
    EXPECT_EQ(event.timestamp, 7000);
    EXPECT_EQ(event.position, at(3, 4));
    EXPECT_DOUBLE_EQ(event.distance, 5.0);
    EXPECT_FLOAT_EQ(event.gain, 0.375f);

    // 2,000 ms after the first sound, the repeat guard of 1,000 ms is over, but the first event is
    // younger than the 2,500 ms that events last. Both are therefore in the history.
    clock.millis = 9000;
    g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
    ASSERT_EQ(events().size(), 2u);
    EXPECT_FALSE(events().back().secondary);
    EXPECT_EQ(events().back().channelId, EffectChannel);
}

TEST_F(ProtocolSoundTest, DebugModeWritesSixLinesWhoseNumbersReadBack)
{
    g_sounds.playProtocolSound(1, SpellAttack, at(1, 1));
    EXPECT_THAT(log.texts(), IsEmpty()) << "debug mode is off";
    ASSERT_FALSE(g_sounds.isDebugMode());
    g_sounds.toggleDebugMode();
    ASSERT_TRUE(g_sounds.isDebugMode());

    // Moves past the repeat guard; otherwise the sound would be refused and no lines written.
    clock.millis += 2000;
    g_sounds.playProtocolSound(3, SpellAttack, at(1, 1));
    const std::vector<LogCapture::Line> lines = log.lines();
    ASSERT_EQ(lines.size(), 6u);
    for (const LogCapture::Line& line : lines)
        EXPECT_EQ(line.level, Fw::LogWarning);
    EXPECT_EQ(lines[0].text, "============================");
    EXPECT_EQ(lines[1].text, "=== Debug Sound Playback ===");
    EXPECT_EQ(lines[2].text, "============================");
    EXPECT_EQ(lines[3].text, "soundSource=3, soundEffectId=100, audioFileId=1, channelId=3");
    EXPECT_EQ(lines[4].text, "soundPos=(101, 101, 7), playerPos=(100, 100, 7)");
    // The numbers are cut out by the lengths of their labels: 9 characters for "distance=" and 7
    // for ", gain=".
    const std::string& numbers = lines[5].text;
    ASSERT_EQ(numbers.rfind("distance=", 0), 0u) << numbers;
    const size_t comma = numbers.find(", gain=");
    ASSERT_NE(comma, std::string::npos) << numbers;
    // Compared exactly, so the text needs enough digits to give back the same double. Six
    // significant digits, 1.41421, would fail. The gain below has to give back the same float.
    EXPECT_EQ(std::stod(numbers.substr(9, comma - 9)), std::sqrt(2.0));
    EXPECT_EQ(std::stof(numbers.substr(comma + 7)), events().back().gain);

    g_sounds.toggleDebugMode();
    clock.millis += 2000;
    g_sounds.playProtocolSound(3, SpellAttack, at(1, 1));
    EXPECT_EQ(log.lines().size(), 6u);
}

TEST_F(ProtocolSoundTest, TheRecentEventsKeepTheLastThirtyTwo)
{
    for (uint16_t i = 0; i < 40; ++i) {
        // Steps of 20 ms put the 40 events within 780 ms, far less than the 2,500 ms that events
        // last. Only the limit on their number can remove any: the first 8 go, and effect 1008
        // becomes the oldest.
        clock.millis = 20000 + i * 20;
        g_sounds.playProtocolSound(1, static_cast<uint16_t>(ManyEffects + i), at(0, 0));
    }
    ASSERT_EQ(events().size(), 32u);
    EXPECT_EQ(events().front().soundEffectId, ManyEffects + 8);
    EXPECT_EQ(events().back().soundEffectId, ManyEffects + 39);
}

// Each way of stopping has to clear both the events and the repeat guard. The second sound of a
// case is the same effect at the same clock time, so it can only start if the guard has forgotten
// the first.
TEST_F(ProtocolSoundTest, StopsAndMutingForgetRecentSounds)
{
    const struct
    {
        const char* name;
        std::function<void()> stop;
    } cases[] = {
        {"stopAll", [] { g_sounds.stopAll(); }},
        {"stopAllExceptChannel", [] { g_sounds.stopAllExceptChannel(1); }},
        {"muting",
         [] {
             g_sounds.disableAudio();
             g_sounds.enableAudio();
         }},
        {"the device released", [] { reopen(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.millis += 2000;
        g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
        // Exactly one event also shows that the case before left none behind.
        ASSERT_EQ(events().size(), 1u);
        c.stop();
        pollNext();
        EXPECT_THAT(events(), IsEmpty());
        g_sounds.playProtocolSound(1, SpellAttack, at(0, 0));
        EXPECT_EQ(sourcesOn(EffectChannel).size(), 1u) << "the repeat guard was reset";
        g_sounds.stopAll();
        pollNext();
    }
}

TEST_F(ProtocolSoundTest, TheReleaseDropsTheStreamsAndKeepsTheSounds)
{
    // The new catalog names the old bank again, because loading a catalog starts the effects
    // afresh and SpellAttack is still needed at the end.
    put("things/streams", Soundbank().stream(Stream(5).counts({100})).bytes());
    put("things/catalog-sound.json", catalog({soundbankElement("bank"), soundbankElement("streams")}));
    ASSERT_TRUE(g_sounds.loadClientFiles("/things/"));
    // The streams and the directory have to be there before the release, or finding them empty
    // afterwards would prove nothing.
    ASSERT_FALSE(g_sounds.getCatalog().getObjectStreams().empty());
    g_sounds.refreshSoundsDirectory();
    ASSERT_EQ(g_sounds.getCatalog().getSoundsDirectory(), "/sounds/1320/");

    g_sounds.release();
    EXPECT_TRUE(g_sounds.getCatalog().getObjectStreams().empty());
    EXPECT_EQ(g_sounds.getCatalog().getSoundsDirectory(), "");
    EXPECT_EQ(g_sounds.getAudioFileNameById(1), "a.ogg");
    EXPECT_THAT(g_sounds.getRandomSoundIds(SpellAttack), ElementsAre(1u));
}

// Interface sounds

TEST_F(ProtocolSoundTest, AnInterfaceSoundPlaysItsFileOrTheFirstOfItsEffect)
{
    // Interface sounds have no place on the map, so they have to play without a local player.
    game.player.reset();
    // 200 is no sound file id, so it is taken as an effect, and its first sound, 7, plays on all
    // 20 calls although the effect has a random list. The clock stands still, so 20 sources also
    // show that the repeat guard does not apply here.
    for (int i = 0; i < 20; ++i)
        g_sounds.playUiSound(RandomUi);
    const std::vector<SoundSourcePtr> group = sourcesOn(UiChannel);
    ASSERT_EQ(group.size(), 20u);
    for (const SoundSourcePtr& source : group)
        EXPECT_EQ(source->getName(), "/sounds/1320/seven.ogg");

    g_sounds.stopAll();
    pollNext();
    // 9 is the id of a sound file and plays that file directly.
    g_sounds.playUiSound(9);
    ASSERT_EQ(sourcesOn(UiChannel).size(), 1u);
    EXPECT_EQ(sourcesOn(UiChannel)[0]->getName(), "/sounds/1320/nine.ogg");
    EXPECT_FLOAT_EQ(sourcesOn(UiChannel)[0]->getGain(), 1.0f);

    // 55 is neither a file nor an effect, and NoSound is an effect without sounds. int{} gives the
    // list a single element type, which the loop over a braced list needs.
    for (const int id : {0, -1, -7, 55, int{NoSound}})
        g_sounds.playUiSound(id);
    EXPECT_EQ(g_sounds.getSources().size(), 1u);
    EXPECT_THAT(events(), IsEmpty()) << "interface sounds are no protocol sounds";
}

TEST_F(ProtocolSoundTest, WidgetSoundsPlayOnTheInterfaceChannelWhileInstalled)
{
    const auto widget = std::make_shared<UIWidget>();
    // The click sound is the one that playSound(1) asks for, so 1 plays the first sound of
    // RandomUi and 2 plays the file added under that number.
    widget->setClickSound(RandomUi);
    widget->addSound(2, 9);

    installWidgetSounds();
    widget->playSound(1);
    widget->playSound(2);
    const std::vector<SoundSourcePtr> played = sourcesOn(UiChannel);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0]->getName(), "/sounds/1320/seven.ogg");
    EXPECT_EQ(played[1]->getName(), "/sounds/1320/nine.ogg");

    // Removal leaves the hook empty, and playSound has to cope with that: the call below starts
    // nothing, and the two earlier sources remain.
    removeWidgetSounds();
    widget->playSound(1);
    EXPECT_EQ(g_sounds.getSources().size(), 2u);
    EXPECT_FALSE(uiWidgetHooks().playUiSound);
}

// The history on its own

SoundDebugEvent eventOf(uint16_t effectId, int64_t timestamp)
{
    SoundDebugEvent event;
    event.soundEffectId = effectId;
    event.timestamp = timestamp;
    return event;
}

// An effect is held back while now minus its play time is below 1,000: 5999 - 5000 = 999 is, 6000
// - 5000 = 1000 is not.
TEST(ProtocolSoundHistory, AnEffectIsThrottledForLessThanASecondAfterItPlayed)
{
    ProtocolSoundHistory history;
    history.notePlayed(1, 5000);
    const struct
    {
        int64_t now;
        bool throttled;
    } cases[] = {{5000, true}, {5999, true}, {6000, false}, {9000, false}};
    for (const auto& c : cases)
        EXPECT_EQ(history.isThrottled(1, c.now), c.throttled) << c.now;
    EXPECT_FALSE(history.isThrottled(2, 5000)) << "another effect";
}

// The purge runs as a side effect of isThrottled, even when that asks about an effect that never
// played, such as 9. Both limits are strict. At 10001, effect 2 from time 0 is 10,001 ms old and
// goes, while effect 1 from time 1 is exactly 10,000 ms old and stays.
TEST(ProtocolSoundHistory, PlayTimesOlderThanTenSecondsAreForgottenAtMostOncePerTenSeconds)
{
    ProtocolSoundHistory history;
    history.notePlayed(1, 1);
    history.notePlayed(2, 0);
    EXPECT_FALSE(history.isThrottled(9, 10000));
    EXPECT_EQ(history.rememberedEffectCount(), 2u) << "no purge before 10,000 ms have passed";
    EXPECT_FALSE(history.isThrottled(9, 10001));
    EXPECT_EQ(history.rememberedEffectCount(), 1u) << "exactly 10,000 ms old stays";

    // At 20001 only 10,000 ms have passed since the purge at 10001, so effect 1 stays although it
    // is 20,000 ms old. At 20002 the purge runs and removes it, and effect 3, exactly 10,000 ms
    // old, is the one left.
    history.notePlayed(3, 10002);
    EXPECT_FALSE(history.isThrottled(9, 20001));
    EXPECT_EQ(history.rememberedEffectCount(), 2u) << "the last purge was 10,000 ms ago";
    EXPECT_FALSE(history.isThrottled(9, 20002));
    EXPECT_EQ(history.rememberedEffectCount(), 1u);
}

TEST(ProtocolSoundHistory, EventsLastTwoAndAHalfSecondsAndAtMostThirtyTwo)
{
    ProtocolSoundHistory history;
    history.recordEvent(eventOf(1, 1000), 1000);
    history.trimEvents(3500);
    EXPECT_EQ(history.getEvents().size(), 1u) << "exactly 2,500 ms old";
    history.trimEvents(3501);
    EXPECT_THAT(history.getEvents(), IsEmpty());

    // The events share one time, so age removes none of them; of 40, the first 8 make room, and
    // number 8 is at the front.
    for (uint16_t i = 0; i < 40; ++i)
        history.recordEvent(eventOf(i, 4000), 4000);
    ASSERT_EQ(history.getEvents().size(), 32u);
    EXPECT_EQ(history.getEvents().front().soundEffectId, 8);

    // The event's own time and the current time are separate arguments. At 6600 the events of 4000
    // are 2,600 ms old and go, while the new one, stamped 6400, is only 200 ms old.
    history.recordEvent(eventOf(50, 6400), 6600);
    ASSERT_EQ(history.getEvents().size(), 1u) << "older ones dropped before it was added";
    EXPECT_EQ(history.getEvents().front().soundEffectId, 50);
}

}
