/*
 * Builds player messages for a chosen client version and feature set, feeds them to the protocol
 * and compares what the player, the game and the scripts end up with. A test selects a profile
 * with use(), often swaps in a new player, then hands the body to feedWhole(), which also checks
 * that reading stopped at the body's end. The same profile has to go to use() and to the message
 * builder, or writer and reader disagree on which fields exist. Results come back through getters
 * or as event lines, and fetching the lines empties the list, so a leftover line would spoil the
 * next comparison.
 */
#include "WorldProtocolFixture.h"

#include "client/world/Item.h"
#include "support/GameEventRecorder.h"
#include "support/PlayerStatusWire.h"

#include <fmt/format.h>

using namespace playerwire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The player's own messages read into a local player of the protocol's; the
// game's script events land in a recorder, the player's in the fixture's list.
class PlayerStatusMessages : public WorldProtocol
{
protected:
    // The base fixture goes first because the protocol and the player used here come from it.
    // TearDown runs the other way round and drops the recorder before the base.
    void SetUp() override
    {
        WorldProtocol::SetUp();
        recorder = std::make_unique<GameEventRecorder>();
        protocol->setLocalPlayer(player);
    }
    void TearDown() override
    {
        // A test that calls processGameStart leaves the session running, so it is ended here,
        // before the recorder and the base fixture are taken down.
        if (g_game.isOnline()) {
            // The count outlives sessions: the next test starts from 0.
            g_game.processOpenPvpSituationsChange(0);
            g_game.processGameEnd();
        }
        recorder.reset();
        WorldProtocol::TearDown();
    }

    // A new player for the protocol, its named events noted.
    void freshPlayer(const std::string& noted)
    {
        // The id stays the same but the object is new, so its values start over and the old values
        // in change events are the defaults, such as the final 0 in "onStaminaChange 2520 0". The
        // game and the protocol must both get the new object, or one of them would go on using the
        // previous player while the test reads this one.
        player = being<LocalPlayer>(0x10000001);
        g_game.setLocalPlayer(player);
        protocol->setLocalPlayer(player);
        record("player", player, noted);
    }

    // The message followed by a world light: reading on to the light shows
    // the message was read exactly to its end.
    void feedWhole(const std::string& body)
    {
        // Raised before use so that each light differs from the one before: if the reader never
        // reached it, the map would still hold the earlier light and the comparison would fail.
        // The first call in a test sends 1; the counter would wrap to 0 on the 256th.
        ++lightMark;
        // The 0 from feed() does not prove success by itself, since the stats message cut short
        // further down returns 0 too and still logs an error. That is why the light and the error
        // list are checked as well.
        EXPECT_EQ(feed(body + worldwire::worldLight(lightMark, 1)), 0);
        EXPECT_EQ(g_map.getAmbientLight(), Light(lightMark, 1)) << "read past or short of its end";
        EXPECT_THAT(takeErrors(), IsEmpty());
    }

    // The game's events since the last call, without the fixture's own:
    // the lights that end each message and the versions of each profile.
    std::vector<std::string> gameEvents()
    {
        // Taking the lines empties the recorder, so a second call without new messages returns
        // nothing. Tests rely on this to check one message at a time.
        std::vector<std::string> lines = recorder->takeLines();
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("onWorldLightChange") || line.starts_with("onClientVersionChange") ||
                line.starts_with("onProtocolVersionChange");
        });
        return lines;
    }

    // The player's events without the light's.
    std::vector<std::string> playerEvents()
    {
        // events() empties its list as well; a bare call to it throws away what the preparation of
        // a test has raised.
        std::vector<std::string> noted = events();
        std::erase_if(noted, [](const std::string& line) { return line.starts_with("onWorldLightChange"); });
        return noted;
    }

    // One string holds all the values, so a case also states those that the message must leave at
    // 0. "level 300/4" is level and percent, and "ml 9/7@33" is magic level 9, base 7 and 33
    // percent.
    std::string statsSummary() const
    {
        return fmt::format("hp {}/{} cap {}/{} exp {} level {}/{} mana {}/{} ml {}/{}@{} soul {} stamina {} speed {} "
                           "regen {} training {} boost {} shield {}/{}",
                           player->getHealth(), player->getMaxHealth(), player->getFreeCapacity(),
                           player->getTotalCapacity(), player->getExperience(), player->getLevel(),
                           player->getLevelPercent(), player->getMana(), player->getMaxMana(),
                           player->getMagicLevel(), player->getBaseMagicLevel(), player->getMagicLevelPercent(),
                           player->getSoul(), player->getStamina(), player->getBaseSpeed(),
                           player->getRegenerationTime(), player->getOfflineTrainingTime(),
                           player->getStoreExpBoostTime(), player->getManaShield(), player->getMaxManaShield());
    }

    std::unique_ptr<GameEventRecorder> recorder;
    uint8_t lightMark = 0;
};

namespace {

// Feature numbers that give the stats message its optional and wider fields. Tests extend a copy
// through with(), so the list itself stays the same for the next test.
const std::vector<uint8_t> AllStats = {6, 7, 8, 9, 10, 20, 28, 43, 66, 78, 79};

// Takes the list by value: the caller's vector is copied and only the copy grows.
std::vector<uint8_t> with(std::vector<uint8_t> features, std::initializer_list<uint8_t> more)
{
    features.insert(features.end(), more);
    return features;
}

// Values wider than the narrow fields, so that a field read at the wrong
// width shows.
playerwire::Stats wireStats()
{
    playerwire::Stats stats;
    stats.health = 150;
    // Does not fit 16 bits: a narrow read gives 70000 - 65536 = 4464, the figure expected for
    // clients 772 and 773.
    stats.maxHealth = 70000;
    // Not a multiple of 100, so the division shows: 12345 becomes 123 where capacity is sent in
    // hundredths, and the total of 40050 becomes 400.
    stats.freeCapacity = 12345;
    stats.totalCapacity = 40050;
    // The low 32 bits hold just 5, so a 32-bit read yields 5 and a 64-bit read 8589934597.
    stats.experience = (uint64_t{1} << 33) + 5;
    // Read as one byte, 300 becomes 300 - 256 = 44.
    stats.level = 300;
    // One value that tells two readings apart: as a single byte it is 260 - 256 = 4, as hundredths
    // it is 260 / 100 = 2.
    stats.levelPercent = 260;
    // Two decimal places, so 1.50, which the event reports as 150. The first of the separate rates
    // is 100, so the two forms of the message cannot be mistaken for each other.
    stats.baseRate = {2, 150};
    stats.rates = {100, 50, 30, 20, 10};
    stats.mana = 500;
    stats.maxMana = 600;
    stats.magicLevel = 9;
    stats.baseMagicLevel = 7;
    stats.magicLevelPercent = 33;
    stats.soul = 100;
    stats.stamina = 2520;
    stats.baseSpeed = 220;
    stats.regeneration = 30;
    stats.offlineTraining = 600;
    stats.storeBoost = 45;
    stats.manaShield = 80;
    stats.maxManaShield = 90;
    return stats;
}

}

TEST_F(PlayerStatusMessages, StatsFollowTheVersionAndFeatures)
{
    // Neighbouring versions pin down where the layout changes. Client 772 keeps the free capacity
    // at 12345, while 773 divides it to 123. Without features there is no separate base magic
    // level, so the level 9 stands for both. Client 1096 reports a single experience rate; 1097
    // reports five and adds the store boost; 1281 skips the rate with index 1.
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        std::string summary;
        std::vector<std::string> rates;
    } cases[] = {
        {772, {}, "hp 150/4464 cap 12345/0 exp 5 level 44/4 mana 500/600 ml 9/9@33 soul 0 stamina 0 speed 0 regen 0 "
                  "training 0 boost 0 shield 0/0", {}},
        {773, {}, "hp 150/4464 cap 123/0 exp 5 level 44/4 mana 500/600 ml 9/9@33 soul 0 stamina 0 speed 0 regen 0 "
                  "training 0 boost 0 shield 0/0", {}},
        {1096, AllStats, "hp 150/70000 cap 123/400 exp 8589934597 level 300/4 mana 500/600 ml 9/7@33 soul 100 "
                         "stamina 2520 speed 220 regen 30 training 600 boost 0 shield 0/0",
         {"onExperienceRateChange 0 150"}},
        {1097, AllStats, "hp 150/70000 cap 123/400 exp 8589934597 level 300/4 mana 500/600 ml 9/7@33 soul 100 "
                         "stamina 2520 speed 220 regen 30 training 600 boost 45 shield 0/0",
         {"onExperienceRateChange 0 100", "onExperienceRateChange 1 50", "onExperienceRateChange 2 30",
          "onExperienceRateChange 3 20", "onExperienceRateChange 4 10"}},
        // The percent in hundredths: 260 reads as 2.
        {1280, with(AllStats, {131}), "hp 150/70000 cap 123/400 exp 8589934597 level 300/2 mana 500/600 ml 9/7@33 "
                                      "soul 100 stamina 2520 speed 220 regen 30 training 600 boost 45 shield 0/0",
         {"onExperienceRateChange 0 100", "onExperienceRateChange 1 50", "onExperienceRateChange 2 30",
          "onExperienceRateChange 3 20", "onExperienceRateChange 4 10"}},
        // No total capacity, no second rate, no magic level; the mana shield.
        {1281, with(AllStats, {131}), "hp 150/70000 cap 123/0 exp 8589934597 level 300/2 mana 500/600 ml 0/0@0 "
                                      "soul 100 stamina 2520 speed 220 regen 30 training 600 boost 45 shield 80/90",
         {"onExperienceRateChange 0 100", "onExperienceRateChange 2 30", "onExperienceRateChange 3 20",
          "onExperienceRateChange 4 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        use(profile(c.client, c.features));
        // A new player per case, because a value the message does not carry must show as 0 and not
        // as a remainder of the case before.
        freshPlayer("'onExperienceRateChange'");
        feedWhole(stats(profile(c.client, c.features), wireStats()));
        EXPECT_EQ(statsSummary(), c.summary);
        EXPECT_EQ(playerEvents(), c.rates);
    }
}

// The values reach the player's events as the setters raise them; the level
// percent with feature 131 in hundredths.
TEST_F(PlayerStatusMessages, StatsRaiseThePlayersEventsInOrder)
{
    const auto features = with(AllStats, {131});
    use(profile(1281, features));
    freshPlayer("'onHealthChange', 'onFreeCapacityChange', 'onTotalCapacityChange', 'onExperienceChange', "
                "'onLevelChange', 'onManaChange', 'onManaShieldChange', 'onStaminaChange', 'onSoulChange', "
                "'onBaseSpeedChange', 'onRegenerationChange', 'onOfflineTrainingChange'");
    // Gives the total capacity something to lose. Client 1281 does not send it and the player is
    // set to 0, which would raise no visible change from 0; starting at 500 makes
    // "onTotalCapacityChange 0 500" appear. The events() call then discards the line that this
    // preparation raised.
    player->setTotalCapacity(500);
    events();
    playerwire::Stats values = wireStats();
    values.experience = (uint64_t{1} << 40) + 5;
    feedWhole(stats(profile(1281, features), values));
    // Each line gives the new values first and then the old ones. The level event carries the raw
    // 260, whereas getLevelPercent() in the test above returns 2 for the same message.
    EXPECT_THAT(playerEvents(),
                ElementsAre("onHealthChange 150 70000 0 0", "onFreeCapacityChange 123 0",
                            "onTotalCapacityChange 0 500", "onExperienceChange 1099511627781 0",
                            "onLevelChange 300 260 0 0", "onManaChange 500 600 0 0", "onManaShieldChange 80 90 0 0",
                            "onStaminaChange 2520 0", "onSoulChange 100 0", "onBaseSpeedChange 220 0",
                            "onRegenerationChange 30 0", "onOfflineTrainingChange 600 0"));
}

// A stats message cut short sets only what is passed on while reading: the
// rates, the magic levels and the store boost, not the values set at the end.
TEST_F(PlayerStatusMessages, AShortStatsMessageSetsOnlyWhatWasPassedOnWhileReading)
{
    const auto features = AllStats;
    use(profile(1100, features));
    freshPlayer("'onExperienceRateChange', 'onMagicLevelChange', 'onBaseMagicLevelChange', 'onHealthChange'");
    std::string body = stats(profile(1100, features), wireStats());
    // Without its last byte the final field cannot be read. The store boost comes earlier and is
    // already with the player by then, while the health, though read long before, is still waiting
    // to be set and stays 0.
    body.pop_back();
    EXPECT_EQ(feed(body), 0);
    EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("last opcode: 0xA0")));
    EXPECT_THAT(playerEvents(),
                ElementsAre("onExperienceRateChange 0 100", "onExperienceRateChange 1 50",
                            "onExperienceRateChange 2 30", "onExperienceRateChange 3 20",
                            "onExperienceRateChange 4 10", "onMagicLevelChange 9 33 0 0",
                            "onBaseMagicLevelChange 7 0"));
    EXPECT_EQ(player->getStoreExpBoostTime(), 45);
    EXPECT_EQ(player->getHealth(), 0u);
}

namespace {

// Skill i on the wire: level 100 + i, base 90 + i, percent 10 + i (in
// hundredths from client 1281: 99 more, cut off by the division).
Skills wireSkills(uint16_t client)
{
    Skills skills;
    for (uint16_t i = 0; i < skills.skills.size(); ++i) {
        // For i = 3 this is 13; from client 1281 the wire carries 13 * 100 + 99 = 1399, which
        // divides back to 13. Rounding instead of cutting off would give 14.
        const uint16_t percent = 10 + i;
        skills.skills[i] = {static_cast<uint16_t>(100 + i), static_cast<uint16_t>(90 + i),
                            static_cast<uint16_t>(client >= 1281 ? percent * 100 + 99 : percent)};
    }
    skills.magicLevel = 120;
    skills.baseMagicLevel = 110;
    skills.magicLevelHundredths = 9999;
    skills.capacity = 4321;
    return skills;
}

}

TEST_F(PlayerStatusMessages, SkillsFollowTheVersionAndFeatures)
{
    // Each skill the player holds as "number:level/base@percent"; skills 10
    // and 12 are set to 7/7@0 beforehand, so they show when the message
    // leaves them alone.
    const auto summary = [this] {
        // Reads the player through the fixture at the time of the call, so the one lambda serves
        // the new player of each case.
        std::string text = fmt::format("ml {}/{}@{} cap {}", player->getMagicLevel(), player->getBaseMagicLevel(),
                                       player->getMagicLevelPercent(), player->getTotalCapacity());
        // Skills at level 0 are left out of the text. A skill that the message should not have
        // touched therefore shows up as an extra entry and fails the comparison.
        for (uint8_t skill = 0; skill <= 16; ++skill)
            if (player->getSkillLevel(skill) != 0)
                text += fmt::format(" {}:{}/{}@{}", skill, player->getSkillLevel(skill),
                                    player->getSkillBaseLevel(skill), player->getSkillLevelPercent(skill));
        return text;
    };
    // Without feature 9 there is no base level on the wire, and the base repeats the level:
    // 100/100 here, 100/90 in the other string.
    const std::string basic = " 0:100/100@10 1:101/101@11 2:102/102@12 3:103/103@13 4:104/104@14 5:105/105@15 "
                              "6:106/106@16";
    const std::string based = " 0:100/90@10 1:101/91@11 2:102/92@12 3:103/93@13 4:104/94@14 5:105/95@15 6:106/96@16";
    // At 1281 the message carries the magic level, which the stats message of that version leaves
    // out. Feature 76 brings skills 7, 8, 9 and 11, and features 109 and 94 add 10 and 12. With
    // feature 126 the message has the capacity and skills 13 to 15 instead, and client 1332 also
    // has 16. These later skills have no percent and show 0.
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        std::string expected;
    } cases[] = {
        {1200, {}, "ml 0/0@0 cap 0" + basic + " 10:7/7@0 12:7/7@0"},
        {1200, {9}, "ml 0/0@0 cap 0" + based + " 10:7/7@0 12:7/7@0"},
        {1200, {9, 29, 53}, "ml 0/0@0 cap 0" + based + " 10:7/7@0 12:7/7@0"},
        // Hundredths: 9999 is 99.
        {1281, {9}, "ml 120/110@99 cap 0" + based + " 10:7/7@0 12:7/7@0"},
        {1200, {9, 76}, "ml 0/0@0 cap 0" + based + " 7:107/97@0 8:108/98@0 9:109/99@0 10:7/7@0 11:111/101@0 12:7/7@0"},
        {1200, {9, 76, 109, 94},
         "ml 0/0@0 cap 0" + based + " 7:107/97@0 8:108/98@0 9:109/99@0 10:110/100@0 11:111/101@0 12:112/102@0"},
        {1331, {9, 126}, "ml 120/110@99 cap 4321" + based + " 10:7/7@0 12:7/7@0 13:113/103@0 14:114/104@0 "
                                                            "15:115/105@0"},
        {1332, {9, 126}, "ml 120/110@99 cap 4321" + based + " 10:7/7@0 12:7/7@0 13:113/103@0 14:114/104@0 "
                                                            "15:115/105@0 16:116/106@0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.client, fmt::join(c.features, ",")));
        use(profile(c.client, c.features));
        freshPlayer("");
        // Level and base are set separately, so both go to 7. Where a message does carry these
        // skills, they turn into 110/100 and 112/102.
        player->setSkill(10, 7, 0);
        player->setBaseSkill(10, 7);
        player->setSkill(12, 7, 0);
        player->setBaseSkill(12, 7);
        feedWhole(skills(profile(c.client, c.features), wireSkills(c.client)));
        EXPECT_EQ(summary(), c.expected);
    }
}

// The combat details each reach their setter, in wire order; the third
// defense value only with feature 130.
TEST_F(PlayerStatusMessages, CombatDetailsReachTheirSetters)
{
    Skills values = wireSkills(1300);
    CombatDetails& combat = values.combat;
    combat.totalCapacity = 40000;
    // Capacities come in hundredths and the remainder is dropped: 30099 becomes 300, and the total
    // of 40000 becomes 400.
    combat.baseCapacity = 30099;
    combat.flatDamageHealing = 12;
    combat.attack = 50;
    combat.attackElement = 3;
    combat.convertedDamage = {2, 25};
    combat.convertedElement = 2;
    // A Decimal is the number of decimal places and then the digits, so {1, 4} is 0.4. The last
    // entry is negative to show that the sign survives: {1, -5} is -0.5.
    combat.imbuements = {Decimal{1, 1}, Decimal{1, 2}, Decimal{1, 3}, Decimal{1, 4}, Decimal{1, -5}};
    combat.defense = 20;
    combat.armor = 30;
    combat.thirdDefense = 5;
    combat.mitigation = {2, 15};
    combat.dodge = {2, 5};
    combat.reflect = 7;
    // Element 2 comes twice, first with 0.2 and then with 0.3. The event lists one value per
    // element, so [0.1 0.3] is element 1 followed by the later value of element 2.
    combat.absorbs = {{2, Decimal{1, 2}}, {1, Decimal{1, 1}}, {2, Decimal{1, 3}}};
    combat.forge = {Decimal{1, 15}, Decimal{1, 25}, Decimal{1, 35}};
    const std::string noted = "'onBaseCapacityChange', 'onTotalCapacityChange', 'onFlatDamageHealingChange', "
                              "'onAttackInfoChange', 'onConvertedDamageChange', 'onImbuementsChange', "
                              "'onDefenseInfoChange', 'onCombatAbsorbValuesChange', 'onForgeBonusesChange'";
    // The values are the same in both rounds; only the profile decides whether the 5 is written
    // and read. Reading it in the wrong round would shift mitigation, dodge and all that follows.
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third);
        const auto features = third ? std::vector<uint8_t>{9, 127, 130} : std::vector<uint8_t>{9, 127};
        use(profile(1300, features));
        freshPlayer(noted);
        feedWhole(skills(profile(1300, features), values));
        EXPECT_THAT(playerEvents(),
                    ElementsAre("onBaseCapacityChange 300", "onTotalCapacityChange 400 0",
                                "onFlatDamageHealingChange 12", "onAttackInfoChange 50 3",
                                "onConvertedDamageChange 0.25 2", "onImbuementsChange 0.1 0.2 0.3 0.4 -0.5",
                                third ? "onDefenseInfoChange 20 30 5 0.15 0.05 7"
                                      : "onDefenseInfoChange 20 30 0 0.15 0.05 7",
                                "onCombatAbsorbValuesChange [0.1 0.3]", "onForgeBonusesChange 1.5 2.5 3.5"))
            << "a repeated element keeps its last value";
    }
}

TEST_F(PlayerStatusMessages, StateBitsTakeTheirVersionsWidth)
{
    // The value sent is wider than the field except in the 64-bit cases, so the expected number
    // shows the width: one byte keeps 0x34 of 0x1234, and feature 48 makes it two bytes. Clients
    // 1281 and 1404 use 32 bits, 1405 uses 64. Feature 108 does not change the width in any case
    // here. The last case sets the highest and lowest bits to show that neither end is lost.
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        uint64_t sent;
        uint64_t expected;
    } cases[] = {
        {1280, {}, 0x1234, 0x34},
        {1280, {48}, 0x123456, 0x3456},
        {1280, {48, 108}, 0x123456, 0x3456},
        {1281, {}, 0x1'2345'6789, 0x2345'6789},
        {1404, {108}, 0x1'2345'6789, 0x2345'6789},
        {1405, {}, 0x1'2345'6789, 0x1'2345'6789},
        {1405, {108}, 0x8000'0000'0000'0001, 0x8000'0000'0000'0001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.client, fmt::join(c.features, ",")));
        use(profile(c.client, c.features));
        freshPlayer("");
        feedWhole(playerState(profile(c.client, c.features), c.sent));
        EXPECT_EQ(player->getStates(), c.expected);
    }
}

TEST_F(PlayerStatusMessages, BasicDataSetsPremiumVocationAndSpells)
{
    // Spell 300 needs two bytes. Client 1000 without features sends one byte per spell, which
    // leaves 300 - 256 = 44; with feature 91 the id arrives whole.
    const Basic basic{true, 99, 4, {1, 300, 7}};
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        std::string spells;
    } cases[] = {
        {1000, {}, "[1 44 7]"},
        {1000, {57, 82, 91}, "[1 300 7]"},
        {1281, {91}, "[1 300 7]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        use(profile(c.client, c.features));
        freshPlayer("'onPremiumChange', 'onVocationChange', 'onSpellsChange'");
        // The old vocation 0 and the old empty spell list in the expected lines depend on the new
        // player made for each case.
        feedWhole(basicData(profile(c.client, c.features), basic));
        EXPECT_THAT(playerEvents(),
                    ElementsAre("onPremiumChange true", "onVocationChange 4 0", "onSpellsChange " + c.spells + " []"));
    }
    // The unused byte list changes nothing and is read to its end.
    for (const uint16_t client : {1096, 1097}) {
        use(profile(client));
        feedWhole(unusedByteList(profile(client), {1, 2, 3}));
    }
}

// The end of an attack: sequence 0 ends any attack, another only the one of
// the last attack or follow request; without feature 32 there is none, which
// is sequence 0.
TEST_F(PlayerStatusMessages, TheEndOfAnAttackNeedsItsSequence)
{
    // The player and the rat stand on neighbouring tiles of a running game, so that the attack
    // requests are real ones and go out through the sender.
    use(profile(960));
    g_map.addThing(player, center, -1);
    const CreaturePtr rat = being(3);
    g_map.addThing(rat, center.offsetBy(1, 0, 0), -1);
    g_game.processGameStart();
    g_game.enableFeature(32);
    // Two requests first: an older sequence exists and is not 0.
    g_game.attack(rat);
    g_game.cancelAttack();
    sender->take();
    // Attacks the rat unless attacking it already; the sequence of the
    // request in force.
    uint32_t sequence = 0;
    // Must return void, as the ASSERT macros leave the function with a plain return; a failure
    // ends only this lambda and not the test.
    const auto attack = [&] {
        // A case that does not end the attack leaves it to the next one, which then uses the same
        // sequence. After a case that does end it, a new request is made and its sequence is taken
        // from the sent line.
        if (!g_game.isAttacking()) {
            g_game.attack(rat);
            const std::vector<std::string> sent = sender->take();
            ASSERT_EQ(sent.size(), 1u);
            ASSERT_TRUE(sent[0].starts_with("attack 3 ")) << sent[0];
            // "attack 3 " is nine characters long, 3 being the rat's id, so the sequence starts at
            // index 9.
            sequence = static_cast<uint32_t>(std::stoul(sent[0].substr(9)));
        }
        recorder->take();
    };
    // The values are functions because the sequence is known only after attack() has run; they
    // read the variable by reference when the message is built. In the last case the 77 is not
    // written, since the profile has no feature 32, and the attack ends as with sequence 0.
    const struct
    {
        const char* what;
        std::vector<uint8_t> features;
        std::function<uint32_t()> sent;
        bool ends;
    } cases[] = {
        {"an older request's", {32}, [&] { return sequence - 1; }, false},
        {"a later request's", {32}, [&] { return sequence + 1; }, false},
        {"the request's", {32}, [&] { return sequence; }, true},
        {"zero", {32}, [] { return 0u; }, true},
        {"none", {}, [] { return 77u; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Switched on for the request so that it goes out the same way in each case, and only
        // afterwards set to what the case wants for the message.
        g_game.enableFeature(32);
        attack();
        g_game.setFeature(32, !c.features.empty());
        feedWhole(cancelAttack(profile(960, c.features), c.sent()));
        if (c.ends) {
            EXPECT_FALSE(g_game.isAttacking());
            EXPECT_THAT(gameEvents(), ElementsAre(testing::StartsWith("onAttackingCreatureChange(nil, ")));
            // Ending the attack makes the game send an attack request for creature 0. Taking it
            // here also leaves the sender empty, as attack() expects exactly one line next time.
            EXPECT_THAT(sender->take(), ElementsAre(HasSubstr("attack 0")));
        } else {
            EXPECT_TRUE(g_game.isAttacking());
            EXPECT_THAT(gameEvents(), IsEmpty());
            EXPECT_THAT(sender->take(), IsEmpty());
        }
    }
    // Nothing to end.
    feedWhole(cancelAttack(profile(960), 0));
    EXPECT_THAT(gameEvents(), IsEmpty());
}

TEST_F(PlayerStatusMessages, CooldownsReachTheScripts)
{
    // The same spell 300 is sent twice: without feature 91 its id is one byte and reads as 44,
    // with the feature it stays 300. The group cooldown uses the largest 32-bit number to show
    // that it reaches the scripts unsigned, as 4294967295 and not as -1.
    use(profile(1000));
    feedWhole(spellCooldown(profile(1000), 300, 2000));
    use(profile(1000, {91}));
    feedWhole(spellCooldown(profile(1000, {91}), 300, 2000));
    feedWhole(spellGroupCooldown(2, 0xFFFFFFFF));
    feedWhole(multiUseCooldown(1000));
    EXPECT_THAT(gameEvents(),
                ElementsAre("onSpellCooldown(44, 2000)", "onSpellCooldown(300, 2000)",
                            "onSpellGroupCooldown(2, 4294967295)", "onMultiUseCooldown(1000)"));
}

// With feature 136 the fight mode is not on the wire and stays the game's.
TEST_F(PlayerStatusMessages, ModesAreStoredAndAnnounced)
{
    const struct
    {
        std::vector<uint8_t> features;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"onFightModeChange(1)", "onChaseModeChange(1)", "onSafeFightChange(false)", "onPVPModeChange(0)"}},
        {{50}, {"onFightModeChange(1)", "onChaseModeChange(1)", "onSafeFightChange(false)", "onPVPModeChange(3)"}},
        {{136}, {"onFightModeChange(2)", "onChaseModeChange(1)", "onSafeFightChange(false)", "onPVPModeChange(3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.features, ",")));
        use(profile(1300, c.features));
        // Puts the modes at values that differ from those sent, so that fight, chase and safe mode
        // each have a change to announce. With feature 136 the fight mode event shows the 2 set
        // here and not the 1 handed to the builder. The lines raised by this preparation are
        // thrown away next.
        g_game.processPlayerModes(2, 0, true, 0);
        recorder->take();
        feedWhole(playerModes(profile(1300, c.features), 1, 1, false, 3));
        EXPECT_EQ(gameEvents(), c.expected);
        EXPECT_EQ(g_game.getChaseMode(), 1);
        EXPECT_FALSE(g_game.isSafeFight());
    }
}

TEST_F(PlayerStatusMessages, AnItemInspectionReachesTheScriptsWhole)
{
    use(profile(1300));
    // The second description is an empty pair, which must still arrive as an entry of its own. The
    // table's keys are printed in alphabetical order, not in wire order.
    const InspectedItem sword{5, "sword", {.id = worldwire::ItemTable::Plain}, {11, 12}, {{"Attack", "40"}, {"", ""}}};
    feedWhole(itemInspection(writer, 0x10000009, sword));
    feedWhole(inspectionState(0x10000009, 2));
    EXPECT_THAT(gameEvents(),
                ElementsAre("onParseItemDetail({creatureId=268435465, descriptions={{key='Attack', value='40'}, "
                            "{key='', value=''}}, imbuements={11, 12}, inspectionType=5, item=Item(101), "
                            "name='sword'})",
                            "onInspectionState(268435465, 2)"));
}

// A character's entries carry their slot byte; the outfit's extras follow
// the look with feature 118; empty lists stay empty tables.
TEST_F(PlayerStatusMessages, ACharacterInspectionReachesTheScriptsWhole)
{
    // Without feature 118 the outfit table has no keys for mount, wings, auras, effects or shaders
    // at all; the second part of the test shows them appearing.
    InspectedCharacter eve{9, 0x10000002, {}, "Eve", {.lookType = Walker, .head = 1, .body = 2, .legs = 3, .feet = 4}};
    use(profile(1300));
    feedWhole(characterInspection(writer, eve));
    EXPECT_THAT(gameEvents(),
                ElementsAre("onParseCharacterInspection({creatureId=268435458, inspectionType=3, inventoryItems={}, "
                            "outfit={auxType=0, body=2, feet=4, head=1, legs=3, type=1}, playerDescriptions={}, "
                            "playerName='Eve'})"));

    use(profile(1300, {12, 118}));
    // The mount is set here but comes out as 0, unlike the wings and the shader, which arrive as
    // given.
    eve.outfit.mount = 5;
    eve.outfit.wings = 7;
    eve.outfit.shader = "glow";
    // Each item leaves one list empty, the helmet its imbuements and the arrows their
    // descriptions, so an empty list is followed by more data and a wrong length would spoil the
    // rest.
    eve.items = {{1, "helmet", {.id = worldwire::ItemTable::Plain}, {}, {{"Armor", "5"}}},
                 {10, "arrows", {.id = worldwire::ItemTable::Stackable, .count = 30}, {3}, {}}};
    eve.descriptions = {{"Level", "80"}};
    feedWhole(characterInspection(writer, eve));
    EXPECT_THAT(gameEvents(),
                ElementsAre("onParseCharacterInspection({creatureId=268435458, inspectionType=3, inventoryItems="
                            "{{descriptions={{key='Armor', value='5'}}, imbuements={}, item=Item(101), "
                            "name='helmet', slot=1}, {descriptions={}, imbuements={3}, item=Item(102), "
                            "name='arrows', slot=10}}, outfit={auras=0, auxType=0, body=2, effects=0, feet=4, "
                            "head=1, legs=3, mount=0, shaders='glow', type=1, wings=7}, "
                            "playerDescriptions={{key='Level', value='80'}}, playerName='Eve'})"))
        << "the look has no mount";
}

// Both messages reach the game while it is in play.
TEST_F(PlayerStatusMessages, UnjustifiedPointsAndOpenPvpSituationsReachTheGame)
{
    use(profile(1300, {68}));
    g_game.processGameStart();
    recorder->take();
    // Seven different numbers, so that no two fields can be swapped unnoticed. On the wire the
    // week comes before the month, but the table prints killsMonth=5 ahead of killsWeek=3 because
    // of the alphabetical order.
    feedWhole(unjustifiedPoints({1, 2, 3, 4, 5, 6, 7}));
    feedWhole(openPvpSituations(3));
    EXPECT_THAT(gameEvents(),
                ElementsAre("onUnjustifiedPointsChange({killsDay=1, killsDayRemaining=2, killsMonth=5, "
                            "killsMonthRemaining=6, killsWeek=3, killsWeekRemaining=4, skullTime=7})",
                            "onOpenPvpSituationsChange(3)"));
    EXPECT_EQ(g_game.getOpenPvpSituations(), 3);
}

// Every message of the family cut at each length fails with the dispatch's
// error and leaves the reader whole.
TEST_F(PlayerStatusMessages, CutMessagesFailCleanly)
{
    // Many features at once give the messages their optional fields, so the cuts fall inside those
    // as well.
    const auto features = with(AllStats, {29, 32, 48, 50, 53, 57, 76, 82, 91, 94, 108, 109, 118, 126, 127, 130, 131});
    const worldwire::Profile full = profile(1405, features);
    use(full);
    g_game.processGameStart();
    InspectedCharacter eve{9, 7, {{1, "helmet", {.id = worldwire::ItemTable::Plain}, {1}, {{"a", "b"}}}}, "Eve",
                           {.lookType = Walker}, {{"c", "d"}}};
    const std::string bodies[] = {
        basicData(full, {true, 1, 2, {3, 4}}),
        stats(full, wireStats()),
        skills(full, wireSkills(1405)),
        playerState(full, 5),
        cancelAttack(full, 1),
        spellCooldown(full, 1, 2),
        spellGroupCooldown(1, 2),
        multiUseCooldown(3),
        playerModes(full, 1, 1, true, 1),
        unusedByteList(full, {1, 2}),
        itemInspection(writer, 3, {1, "x", {.id = worldwire::ItemTable::Plain}, {2}, {{"k", "v"}}}),
        characterInspection(writer, eve),
        inspectionState(1, 2),
        unjustifiedPoints({1, 2, 3, 4, 5, 6, 7}),
        openPvpSituations(1),
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(fmt::format("{:02X}", static_cast<uint8_t>(body[0])));
        // Starts at 1, since the opcode byte has to be there for a message to be dispatched, and
        // stops one short of the full length. Each cut must log exactly one error; a second one
        // would mean that the remains were read as another message.
        for (size_t length = 1; length < body.size(); ++length) {
            feed(body.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("parse message exception"))) << length;
        }
        // After all the cuts the complete body must still read without error, which shows that the
        // failures left nothing behind and that the body itself was valid.
        feedWhole(body);
    }
}
