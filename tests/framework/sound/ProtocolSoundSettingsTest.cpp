/*
 * Turns texts in a settings document into volumes and on/off switches for pairs of sound source
 * and sound kind, and checks the results. The tests start from a fresh document holding only
 * soundUI: 40 and change it with set. The getSoundSetting functions see a changed text at once,
 * while the SoundManager answers from what refreshProtocolSoundSettings last read. A test that
 * asks the manager about new values therefore has to refresh first, either directly or through
 * disabledPairs.
 */
#include "framework/markup/ConfigManager.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/ProtocolSoundSettings.h"
#include "framework/sound/SoundManager.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Sources = 5; // 0 to 4
constexpr int Kinds = 21;  // 0 to 20

// A settings document loaded through the configuration manager, and a sound
// manager of its own that reads it.
class SoundSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The search path has to stand before loadSettings runs, because "/settings.zrml" is found
        // through it. A failed ASSERT here ends SetUp, and GoogleTest then skips the test body but
        // still runs TearDown.
        g_resources.init("test_sound");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        dir.write("config.ini", "");
        // 40 differs from the default of 100 that the tests pass, so a fallback cannot be mistaken
        // for the document's value.
        dir.write("settings.zrml", "soundUI: 40\n");
        g_configs.init();
        ASSERT_NE(g_configs.loadSettings("/settings.zrml"), nullptr);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, as the configuration was loaded through the
        // resources.
        g_configs.terminate();
        g_resources.terminate();
    }

    static void set(const std::string& key, const std::string& value) { g_configs.getSettings()->setValue(key, value); }

    // (source, kind) pairs of sources 0 to 4 and kinds 0 to 20 that are off.
    std::set<std::pair<int, int>> disabledPairs()
    {
        // Refreshing here makes the result reflect the latest set call; without it, a row of a
        // table would be judged by the state of an earlier one.
        sounds.refreshProtocolSoundSettings();
        std::set<std::pair<int, int>> off;
        // All 105 pairs are asked, so a switch that silences too much shows up as an extra pair
        // and not only one that silences too little.
        for (int source = 0; source < Sources; ++source)
            for (int kind = 0; kind < Kinds; ++kind)
                if (!sounds.isSoundKindEnabled(static_cast<uint8_t>(source), static_cast<ClientSoundType>(kind)))
                    off.insert({source, kind});
        return off;
    }

    // Declared before the manager, so the directory outlives it: members are destroyed in reverse
    // order.
    TemporaryDirectory dir{"zrc-settings"};
    SoundManager sounds;
};

// Text after the digits is ignored, so "75abc" gives 75, but text that does not begin with a
// number, such as "a75", gives the default. So does 99999999999, which does not fit an int: it is
// neither clamped nor wrapped. -5 and 150 come back as they are, which leaves the range of a
// volume to the caller.
TEST_F(SoundSettingsTest, IntegersAreTheLeadingDecimalNumberOfTheTrimmedText)
{
    EXPECT_EQ(getSoundSettingInt("soundUI", 100), 40) << "from the document";
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        {"75", 75},   {"75abc", 75}, {" 75 ", 75}, {"\t75\n", 75},       {"-5", -5},   {"150", 150},
        {"abc", 100}, {"", 100},     {"   ", 100}, {"99999999999", 100}, {"a75", 100},
    };
    for (const auto& c : cases) {
        set("soundItems", c.text);
        EXPECT_EQ(getSoundSettingInt("soundItems", 100), c.value) << "'" << c.text << "'";
    }
    // A key that is not in the document acts like an empty text. The default here is 7 and not
    // 100, which shows that the caller's own value comes back.
    EXPECT_EQ(getSoundSettingInt("absent", 7), 7);
}

// After trimming, the whole text has to match: "10" is no switch although it begins with 1, unlike
// the integers, where a leading number is enough. "yes" and "no" are not understood either.
TEST_F(SoundSettingsTest, SwitchesAreTrueOrFalseInAnyCaseAndOtherwiseTheDefault)
{
    const struct
    {
        const char* text;
        std::optional<bool> value; // none: the default
    } cases[] = {
        {"true", true},       {"TRUE", true},       {" 1 ", true},      {"True\n", true},
        {"false", false},     {"FaLsE", false},     {" 0", false},      {"yes", std::nullopt},
        {"no", std::nullopt}, {"10", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        set("soundMoveItem", c.text);
        // Both defaults are tried because one alone cannot tell a fallback from a parsed value:
        // "yes" has to give false with false and true with true, while "TRUE" gives true with
        // both.
        for (const bool fallback : {false, true})
            EXPECT_EQ(getSoundSettingBool("soundMoveItem", fallback), c.value.value_or(fallback))
                << "'" << c.text << "' with default " << fallback;
    }
}

TEST_F(SoundSettingsTest, WithoutASettingsDocumentEverySettingIsItsDefault)
{
    // TearDown terminates the configuration manager once more after this, so terminate has to
    // stand a second call.
    g_configs.terminate();
    EXPECT_EQ(getSoundSettingText("soundUI"), "");
    EXPECT_EQ(getSoundSettingInt("soundUI", 100), 100);
    EXPECT_FALSE(getSoundSettingBool("soundMoveItem", false));
    // Refreshing without a document has to work too, and it brings the interface volume to 100
    // instead of the 40 that SetUp loaded.
    sounds.refreshProtocolSoundSettings();
    EXPECT_EQ(sounds.getSoundKindVolume(1, ClientSoundType::UI), 100);
}

// Which setting sets the volume of each sound source (rows 0 to 4) and kind
// (columns 0 to 20): o own battle, p other players, c creatures, a ambience,
// i items, e events, u interface; - the constant 100.
TEST_F(SoundSettingsTest, EachSourceAndKindTakesTheVolumeOfItsSetting)
{
    // The seven values differ from one another and from the constant 100, so a pair that reads the
    // wrong setting shows up as a wrong number.
    const std::vector<std::pair<const char*, int>> volumes = {
        {"battleSoundOwnBattle", 11},
        {"battleSoundOtherPlayers", 12},
        {"battleSoundCreature", 13},
        {"soundAmbience", 14},
        {"soundItems", 15},
        {"soundEventVolume", 16},
        {"soundUI", 17},
    };
    for (const auto& [key, value] : volumes)
        set(key, std::to_string(value));
    const std::map<char, int> byLetter = {{'o', 11}, {'p', 12}, {'c', 13}, {'a', 14},
                                          {'i', 15}, {'e', 16}, {'u', 17}, {'-', 100}};
    // For example, table[2][1] is 'p', so source 2 with kind 1 expects 12, and table[4][1] is '-',
    // so source 4 expects 100. Kinds 8 to 18 have the same letters in all rows; only kinds 0 to 7,
    // 19 and 20 depend on the source.
    const char* table[Sources] = {
        //        1111111111 2
        // 0123456789012345678 9 0
        "ooooooooaiieuuuuuuuoo", "ooooooooaiieuuuuuuuoo", "ppppppppaiieuuuuuuupp",
        "ccccccccaiieuuuuuuucc", "--------aiieuuuuuuu--",
    };
    // One refresh after the last change is enough, since it reads all seven volumes together.
    sounds.refreshProtocolSoundSettings();
    for (int source = 0; source < Sources; ++source)
        for (int kind = 0; kind < Kinds; ++kind)
            EXPECT_EQ(sounds.getSoundKindVolume(static_cast<uint8_t>(source), static_cast<ClientSoundType>(kind)),
                      byLetter.at(table[source][kind]))
                << "source " << source << ", kind " << kind;
}

TEST_F(SoundSettingsTest, EachSwitchSilencesExactlyItsSourcesAndKinds)
{
    // Builds the pairs of switches that work on a kind whatever its source: {9} becomes (0, 9) to
    // (4, 9).
    const auto allSources = [](std::vector<int> kinds) {
        std::set<std::pair<int, int>> pairs;
        for (int source = 0; source < Sources; ++source)
            for (int kind : kinds)
                pairs.insert({source, kind});
        return pairs;
    };
    using Pairs = std::set<std::pair<int, int>>;
    // A row holds the complete set of pairs that are off while its key alone is false. The own
    // battle switches reach source 1 only, although source 0 shares the own battle volume in the
    // table of the test above.
    const std::vector<std::pair<const char*, Pairs>> switches = {
        {"battleSoundOwnBattleSubChannelsAttack", {{1, 1}}},
        {"battleSoundOwnBattleSoundSubChannelsHealing", {{1, 2}}},
        {"battleSoundOwnBattleSoundSubChannelsSupport", {{1, 3}}},
        {"battleSoundOwnBattleSoundSubChannelsWeapons", {{1, 4}, {1, 7}}},
        {"battleSoundOtherPlayersSubChannelsAttack", {{2, 1}}},
        {"battleSoundOtherPlayersSubChannelsHealing", {{2, 2}}},
        {"battleSoundOtherPlayersSubChannelsSupport", {{2, 3}}},
        {"battleSoundOtherPlayersSubChannelsWeapons", {{2, 4}, {2, 7}}},
        {"battleSoundCreatureSubChannelsNoises", {{2, 5}, {3, 5}}},
        {"battleSoundCreatureSubChannelsNoisesDeath", {{2, 6}, {3, 6}}},
        {"battleSoundCreatureSubChannelsAttacksAndSpells", {{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 7}}},
        {"soundFoodAndBeverages", allSources({9})},
        {"soundMoveItem", allSources({10})},
        {"soundUIsubChannelsInteractions", allSources({12})},
        {"soundUIsubChannelsVipLoginLogout", allSources({16})},
        {"soundNotificationConsoleMessages", allSources({13, 14, 15, 17, 18})},
        {"soundNotificationsubChannelsPrivateMessages", allSources({13})},
        {"soundNotificationsubChannelsLocalChat", allSources({14})},
        {"soundNotificationsubChannelsParty", allSources({15})},
        {"soundNotificationsubChannelsRaidAnnouncements", allSources({17})},
        {"soundNotificationsubChannelsSystemAnnouncements", allSources({18})},
        // The default of the console messages' switch.
        {"soundNotificationUIInteractions", allSources({13, 14, 15, 17, 18})},
        // A key of the settings that no kind reads.
        {"soundUIsubChannelsJoinLeaveParty", {}},
    };
    // The starting point: no switch is in the document yet, so their defaults have to leave all
    // pairs on. Otherwise the sets below would contain pairs that their key did not turn off.
    EXPECT_EQ(disabledPairs(), Pairs()) << "all on";
    // The key goes back to an empty text at the end of a row, which means its default, so the rows
    // do not add up.
    for (const auto& [key, expected] : switches) {
        set(key, "false");
        EXPECT_EQ(disabledPairs(), expected) << key;
        set(key, "");
    }
}

// A console switch that reads as true or false decides alone: "false" for the interface with
// "true" for the console is heard. Where the console text is empty or unreadable, like "maybe",
// the interface switch decides.
TEST_F(SoundSettingsTest, ConsoleMessagesFollowTheInterfaceNotificationsUntilSetApart)
{
    const struct
    {
        const char* interface;
        const char* console;
        bool heard;
    } cases[] = {
        {"false", "", false},     {"false", "true", true}, {"", "false", false},
        {"true", "false", false}, {"true", "", true},      {"false", "maybe", false},
    };
    for (const auto& c : cases) {
        set("soundNotificationUIInteractions", c.interface);
        set("soundNotificationConsoleMessages", c.console);
        // Both keys are written anew in each row, so nothing needs resetting between rows; the
        // manager only has to read them again.
        sounds.refreshProtocolSoundSettings();
        for (const ClientSoundType kind :
             {ClientSoundType::WhisperWithoutOpenChat, ClientSoundType::ChatMessage, ClientSoundType::Party,
              ClientSoundType::RaidAnnouncement, ClientSoundType::ServerMessage})
            EXPECT_EQ(sounds.isSoundKindEnabled(2, kind), c.heard)
                << "interface '" << c.interface << "', console '" << c.console << "', kind " << static_cast<int>(kind);
        EXPECT_TRUE(sounds.isSoundKindEnabled(2, ClientSoundType::UI)) << "interactions have a switch of their own";
    }
}

TEST_F(SoundSettingsTest, ChangedSettingsCountOnlyOnceReadAgain)
{
    sounds.refreshProtocolSoundSettings();
    EXPECT_EQ(sounds.getSoundKindVolume(1, ClientSoundType::UI), 40);
    set("soundUI", "1");
    set("soundMoveItem", "false");
    // The document already says 1 and false here, yet both old answers have to hold until the
    // refresh below.
    EXPECT_EQ(sounds.getSoundKindVolume(1, ClientSoundType::UI), 40);
    EXPECT_TRUE(sounds.isSoundKindEnabled(1, ClientSoundType::ItemMovement));
    sounds.refreshProtocolSoundSettings();
    EXPECT_EQ(sounds.getSoundKindVolume(1, ClientSoundType::UI), 1);
    EXPECT_FALSE(sounds.isSoundKindEnabled(1, ClientSoundType::ItemMovement));
}

}
