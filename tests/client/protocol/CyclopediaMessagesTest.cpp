/*
 * Feeds the pages of the cyclopedia's character window as bytes and compares the script events
 * they raise, written out as text. Wire helpers build a page for a profile, many of them filling
 * fields from a running counter, so a wrong number in an event points at the field read out of
 * place. The profile given to the helper has to match the one set by use(), since version and
 * features decide which fields are present. eventOf() serves pages short enough to compare whole;
 * the large offence page goes through capture() and captured(), which compare chosen keys. The
 * last test cuts pages short and expects errors.
 */
#include "CharacterWindowFixture.h"

#include "support/CharacterWindowWire.h"
#include "support/CyclopediaWire.h"
#include "support/PlayerStatusWire.h"

#include <map>

using namespace cyclopediawire;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The map sorts its keys, and the event texts in this file list the keys of a record
// alphabetically too, so the order in which a test fills the map does not matter.
std::string table(const std::map<std::string, std::string>& fields)
{
    return recordText(fields);
}

// The keys of the counter-written pages with their counter values.
std::map<std::string, std::string> numbered(const std::vector<std::string>& keys, int first = 1)
{
    // Values follow the position in the list, not the alphabet: keys a and b with first 6 give a=6
    // and b=7. Moving or inserting a key therefore shifts the expected value of those after it,
    // and a counter value that no key receives needs a new call with a later start.
    std::map<std::string, std::string> fields;
    for (const std::string& key : keys)
        fields[key] = std::to_string(first++);
    return fields;
}

}

class CyclopediaMessages : public CharacterWindowProtocol
{
protected:
    // Runs a page through a handler that keeps its first argument as "page".
    void capture(const std::string& event, const std::string& body)
    {
        // The handler stores the page in the Lua global captured, which the next capture()
        // overwrites. The result of gameEvents() is dropped so that what this page raised does not
        // turn up in a later call.
        run("g_game." + event + " = function(page) captured = page end");
        feedWhole(body);
        gameEvents();
    }

    // "key=value" of the captured page's listed keys, nested tables by the
    // recorder's rules reduced to their values in order.
    std::string captured(const std::string& keys)
    {
        // flat() writes a nested table's list entries first and then its named fields in the fixed
        // order given here, so {{element=1, value=2}} becomes ((1 2)) and an empty table (). A
        // nested field whose name is not in that list is left out without notice, so a new one has
        // to be added here to be compared. A key absent from the page shows as nil.
        run("function flat(v)\n"
            "  if type(v) ~= 'table' then return tostring(v) end\n"
            "  local parts = {}\n"
            "  for _, e in ipairs(v) do parts[#parts + 1] = flat(e) end\n"
            "  for _, k in ipairs({'element', 'range', 'name', 'skillId', 'value', 'chance', 'valueA', 'valueB'}) do\n"
            "    if type(v[k]) ~= 'nil' then parts[#parts + 1] = tostring(v[k]) end\n"
            "  end\n"
            "  return '(' .. table.concat(parts, ' ') .. ')'\n"
            "end\n"
            "function show(keys)\n"
            "  local parts = {}\n"
            "  for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. flat(captured[k]) end\n"
            "  return table.concat(parts, ', ')\n"
            "end");
        // The keys are pasted into Lua source, so the caller passes them quoted and separated by
        // commas.
        return eval<std::string>("show({" + keys + "})");
    }
};

TEST_F(CyclopediaMessages, AnErrorCodeRaisesNothingAndTheNextByteIsAnOpcode)
{
    for (const uint8_t kind : {1, 2, 13, 200}) {
        SCOPED_TRACE(kind);
        // After a nonzero error code no page body follows. A reader that went on into the page
        // would eat the bytes of the hint, and its event would be missing or wrong; this holds for
        // kind 200 as well as for kinds that have a reader.
        feedWhole(header(kind, 3) + characterwire::tutorialHint(7));
        EXPECT_THAT(gameEvents(), ElementsAre("onTutorialHint(7)"));
    }
}

TEST_F(CyclopediaMessages, PagesWithoutAReaderSkipWhatFollowsWithOneWarning)
{
    for (const uint8_t kind : {5, 12, 16}) {
        SCOPED_TRACE(kind);
        // Nothing behind the header: nothing to say.
        EXPECT_EQ(feed(header(kind, 0)), 0);
        EXPECT_THAT(takeErrors(), IsEmpty());
        EXPECT_THAT(gameEvents(), IsEmpty());
        // Uses feed(), not feedWhole(), because the light is swallowed along with the page: the
        // length of an unread page is not known, so the rest of the buffer goes. The 5 bytes are
        // the two after the header and the three of the light message.
        EXPECT_EQ(feed(header(kind, 0, "\xDC\x07") + worldwire::worldLight(9, 9)), 0);
        EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr(fmt::format("page {} is not read; 5 bytes skipped", kind))));
        EXPECT_THAT(gameEvents(), IsEmpty());
    }
}

TEST_F(CyclopediaMessages, GeneralStatsFollowFeatures92And131)
{
    const std::vector<std::string> keys = {
        "level", "baseExpGain", "lowLevelExpBonus", "XpBoostPercent", "staminaExpBonus",
        "XpBoostBonusRemainingTime", "canBuyXpBoost", "health", "maxHealth", "mana", "maxMana", "soul",
        "staminaMinutes", "regenerationCondition", "offlineTrainingTime", "speed", "baseSpeed", "capacity",
        "baseCapacity", "freeCapacity", "magicLevel", "baseMagicLevel", "loyaltyMagicLevel", "magicLevelPercent"};
    GeneralStats stats;
    // The third number is sent in hundredths and expected as a whole percent, with the fraction
    // cut off: 1234 gives 12, and the last skill's 1834 gives 18. The four cases below expect this
    // whatever their features.
    for (uint16_t i = 0; i < 7; ++i)
        stats.skills.emplace_back(100 + i, 50 + i, 1234 + i * 100);
    stats.pairs = {{1, 300}, {2, 400}};
    // This tail carries the closing bracket of the event's argument list, so the comparison below
    // adds none.
    const std::string skills = "{{100, 50, 12}, {101, 51, 13}, {102, 52, 14}, {103, 53, 15}, {104, 54, 16}, "
                               "{105, 55, 17}, {106, 56, 18}}, {{1, 300}, {2, 400}})";
    const struct
    {
        std::vector<uint8_t> features;
        uint64_t experience;
        uint16_t percent;
        std::string xperiencee, levelPercent;
    } cases[] = {
        // Integers arrive whole, beyond 31 and 32 bits.
        {{131}, 3000000000u, 4567, "3000000000", "45"},
        {{92, 131}, (uint64_t{1} << 32) + 5, 99, "4294967301", "0"},
        {{}, 7, 87, "7", "87"},
        {{92}, 7, 87, "7", "87"},
    };
    // Feature 92 lets the experience exceed 32 bits: 2^32 + 5 arrives as 4294967301. Feature 131
    // sends the level percent in hundredths, so 4567 becomes 45 and 99 becomes 0, while without it
    // 87 stays 87. These two fields are set by hand because the helper takes them from stats and
    // not from the counter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xperiencee);
        use(profile(1310, c.features));
        stats.experience = c.experience;
        stats.levelPercent = c.percent;
        std::map<std::string, std::string> fields = numbered(keys);
        fields["xperiencee"] = c.xperiencee;
        fields["levelPercent"] = c.levelPercent;
        EXPECT_EQ(eventOf(generalStats(profile(1310, c.features), stats)),
                  "onParseCyclopediaCharacterGeneralStats(" + table(fields) + ", " + skills);
    }
}

TEST_F(CyclopediaMessages, CombatStatsReadTheSkillsTheirFeaturesBring)
{
    // The count starts at 6 because the values 1 to 5 belong to the list that comes later in the
    // event. The seven keys take 6 to 12, and the 13 after the table is the next value.
    const std::string stats = table(numbered({"haveBlessings", "weaponMaxHitChance", "weaponElement",
                                              "weaponElementDamage", "weaponElementType", "armor", "defense"},
                                             6));
    const struct
    {
        uint16_t client;
        std::vector<uint8_t> features;
        std::string special, extended;
    } cases[] = {
        {1331, {}, "{}", "{}"},
        {1331, {76}, "{{7, 107}, {8, 108}, {9, 109}, {11, 111}}", "{}"},
        {1331, {76, 109}, "{{7, 107}, {8, 108}, {9, 109}, {10, 110}, {11, 111}, {12, 112}}", "{}"},
        {1331, {126}, "{}", "{{13, 113}, {14, 114}, {15, 115}}"},
        {1332, {76, 109, 126}, "{{7, 107}, {8, 108}, {9, 109}, {10, 110}, {11, 111}, {12, 112}}",
         "{{13, 113}, {14, 114}, {15, 115}, {16, 116}}"},
    };
    // In the expected pairs the second number is the skill id plus 100. Feature 76 brings skills
    // 7, 8, 9 and 11, and 109 adds 10 and 12 in their places by number, not at the end. Feature
    // 126 brings 13 to 15, and client 1332 has 16 as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.client, fmt::join(c.features, ",")));
        use(profile(c.client, c.features));
        EXPECT_EQ(eventOf(combatStats(profile(c.client, c.features), {{1, 2}}, {{300, 400}})),
                  "onParseCyclopediaCharacterCombatStats(" + stats + ", 13, " + c.special + ", " + c.extended +
                      ", {1, 2, 3, 4, 5}, {{1, 2}}, {{300, 400}})");
    }
}

TEST_F(CyclopediaMessages, DeathsKillsBadgesAndDroppedPages)
{
    // 3000000000 does not fit a signed 32-bit integer, so it would come out negative if the
    // timestamp were handled as one.
    EXPECT_EQ(eventOf(recentDeaths({{3000000000u, "a rat"}, {2, "a bear"}})),
              "onCyclopediaCharacterRecentDeaths({{cause='a rat', timestamp=3000000000}, "
              "{cause='a bear', timestamp=2}})");
    EXPECT_EQ(eventOf(recentDeaths({})), "onCyclopediaCharacterRecentDeaths({})");
    EXPECT_EQ(eventOf(recentKills({{5, "Eve", 2}})),
              "onCyclopediaCharacterRecentKills({{description='Eve', status=2, timestamp=5}})");
    EXPECT_EQ(eventOf(badges(1, 0, 2, "title", {{3000000000u, "Gold"}, {4, "Tin"}})),
              "onParseCyclopediaCharacterBadges(1, 0, 2, 'title', {{3000000000, 'Gold'}, {4, 'Tin'}})");

    // Read to their ends and dropped.
    for (const std::vector<uint8_t>& features : {std::vector<uint8_t>{}, std::vector<uint8_t>{12, 92, 118}}) {
        // These pages raise no event, so only the length read can be checked. Running with and
        // without the features shows that the fields they change are followed even though the
        // result is thrown away.
        use(profile(1310, features));
        feedWhole(description(profile(1310, features), {.lookType = Walker, .mount = 2}));
        EXPECT_THAT(gameEvents(), IsEmpty());
    }
    feedWhole(titles({{"a", "b"}, {"c", "d"}}));
    EXPECT_THAT(gameEvents(), IsEmpty());
}

TEST_F(CyclopediaMessages, TheItemSummaryReadsTiersOfClassifiedItemsOnly)
{
    // The reader has to know which items are classified before the page arrives, because that
    // decides whether a tier byte follows the id.
    loadUpgradeClassification();
    constexpr uint16_t Plain = worldwire::ItemTable::Plain;
    constexpr uint16_t Classified = worldwire::ItemTable::Classified;
    // The flag tells the helper whether to write a tier and must agree with the item's
    // classification. A tier wrongly expected for the plain item would take the first byte of its
    // amount and shift all that follows; without one, tier 0 is reported.
    const std::vector<SummaryEntry> list = {{Plain, false, 0, 3000000000u}, {Classified, true, 4, 2}};
    EXPECT_EQ(eventOf(itemSummary({list, {}, list, {}, {{Classified, true, 1, 1}}})),
              "onUpdateCyclopediaCharacterItemSummary({depot={}, "
              "inbox={{amount=1, itemId=109, tier=1}}, "
              "inventory={{amount=3000000000, itemId=101, tier=0}, {amount=2, itemId=109, tier=4}}, "
              "stash={{amount=3000000000, itemId=101, tier=0}, {amount=2, itemId=109, tier=4}}, store={}})");
}

TEST_F(CyclopediaMessages, AppearancesReadColoursOnlyAfterAList)
{
    // With empty lists no colours are on the wire, and the event still carries all eight colour
    // fields as 0.
    EXPECT_EQ(eventOf(appearances({}, {}, {}, {}, {})),
              "onParseCyclopediaCharacterAppearances({lookBody=0, lookFeet=0, lookHead=0, lookLegs=0, "
              "lookMountBody=0, lookMountFeet=0, lookMountHead=0, lookMountLegs=0}, {}, {}, {})");
    // Colours come in the order head, body, legs, feet, so 1, 2, 3, 4 gives lookBody=2 and
    // lookLegs=3. Outfits and mounts have a set each.
    EXPECT_EQ(eventOf(appearances({{1, "Citizen", 3, 0, 1}}, {1, 2, 3, 4}, {{2, "Pony", 0, 1, 0}}, {5, 6, 7, 8},
                                  {{.id = 20, .name = "Imp", .type = 1, .current = 3000000000u}})),
              "onParseCyclopediaCharacterAppearances({lookBody=2, lookFeet=4, lookHead=1, lookLegs=3, "
              "lookMountBody=6, lookMountFeet=8, lookMountHead=5, lookMountLegs=7}, "
              "{{addons=3, isCurrent=1, lookType=1, name='Citizen', type=0}}, "
              "{{isCurrent=0, mountId=2, name='Pony', type=1}}, "
              "{{isCurrent=3000000000, lookType=20, name='Imp', type=1}})");
    // The two colour sets depend on their own lists: with mounts but no outfits, 5 to 8 must land
    // in the mount fields and the outfit colours stay 0.
    EXPECT_EQ(eventOf(appearances({}, {}, {{2, "Pony", 0, 1, 0}}, {5, 6, 7, 8}, {})),
              "onParseCyclopediaCharacterAppearances({lookBody=0, lookFeet=0, lookHead=0, lookLegs=0, "
              "lookMountBody=6, lookMountFeet=8, lookMountHead=5, lookMountLegs=7}, {}, "
              "{{isCurrent=0, mountId=2, name='Pony', type=1}}, {})");
}

TEST_F(CyclopediaMessages, TheStoreSummaryGoesToTheScriptsDirectly)
{
    // The list {5, 250} is reported as {1005, 1250}, 1000 added to each, and {9, 9} does not
    // appear in the event at all. The 2 before the 7 comes out as true, so values other than 1
    // count as set.
    StoreSummary summary{3000000000u, 2, {{"Boost", 3}}, 4, 5, 1, 6, 2, 7, {5, 250}, {9, 9}, {{8, "Mount", 1}}};
    // The part of the event that is the same in both runs. Only the flag before it differs: the 1
    // sent there is reported as true with feature 134 and as false without it.
    const std::string tail = ", 6, true, 7, {1005, 1250}, {{8, 'Mount', 1}})";
    use(profile(1310));
    EXPECT_EQ(eventOf(storeSummary(profile(1310), summary)),
              "onParseCyclopediaStoreSummary(3000000000, 2, {{'Boost', 3}}, 4, 5, false" + tail);
    use(profile(1310, {134}));
    EXPECT_EQ(eventOf(storeSummary(profile(1310, {134}), summary)),
              "onParseCyclopediaStoreSummary(3000000000, 2, {{'Boost', 3}}, 4, 5, true" + tail);
}

TEST_F(CyclopediaMessages, TheInspectionPageHasCreatureIdZero)
{
    playerwire::InspectedCharacter eve{9, 77, {{1, "helmet", {.id = worldwire::ItemTable::Plain}, {5}, {}}}, "Eve",
                                       {.lookType = Walker, .head = 1}, {{"Level", "8"}}};
    use(profile(1310));
    // The page shares its body with the separate inspection message. The first seven bytes of that
    // message are cut off and the page header takes their place, which is why the 9 and 77 given
    // above do not show in the event: it reports type 3 and creature id 0.
    const std::string message = playerwire::characterInspection(writer, eve);
    // Makes the item object print as its id, so the expected text can name it as item101.
    recorder->describeObjects("function(o) return 'item' .. o:getId() end");
    EXPECT_EQ(eventOf(header(9, 0, message.substr(7))),
              "onParseCyclopediaCharacterInspection({creatureId=0, inspectionType=3, inventoryItems={"
              "{descriptions={}, imbuements={5}, item=item101, name='helmet', slot=1}}, "
              "outfit={auxType=0, body=0, feet=0, head=1, legs=0, type=1}, playerDescriptions={{key='Level', "
              "value='8'}}, playerName='Eve'})");
}

TEST_F(CyclopediaMessages, OffenceStatsFollowTheVersion)
{
    const std::string keys =
        "'critChanceTotal', 'critChanceEquipament', 'critChanceFlat', 'critDamageFlat', 'cleavePercent', "
        "'perfectShotDamage', 'flatDamage', 'weaponElementType', 'weaponAccuracy', 'damagePowerfulFoes', "
        "'damageSpecificTargets', 'damageElements', 'critDamageElements', 'manaGainKill', 'extraDamageSkills', "
        "'extraHealingSpells', 'damageHighHp', 'armorPenetration', 'elementalPierce'";
    // The numbers show which fields a version brings. At 1510 critChanceFlat and critDamageFlat
    // take counter values, so cleavePercent moves from 25 to 27, and perfectShotDamage grows from
    // five values to seven. Jumps such as 3 to 9 cover values that the listed keys leave out.
    // Fields a version lacks read 0 or an empty table.
    const struct
    {
        uint16_t client;
        std::string shown;
    } cases[] = {
        {1509, "critChanceTotal=1, critChanceEquipament=2, critChanceFlat=0, critDamageFlat=0, cleavePercent=25, "
               "perfectShotDamage=(26 27 28 29 30), flatDamage=31, weaponElementType=42, weaponAccuracy=((43 44)), "
               "damagePowerfulFoes=0, damageSpecificTargets=(), damageElements=(), critDamageElements=(), "
               "manaGainKill=0, extraDamageSkills=(), extraHealingSpells=(), damageHighHp=0, armorPenetration=0, "
               "elementalPierce=()"},
        {1510, "critChanceTotal=1, critChanceEquipament=2, critChanceFlat=3, critDamageFlat=9, cleavePercent=27, "
               "perfectShotDamage=(28 29 30 31 32 33 34), flatDamage=35, weaponElementType=46, "
               "weaponAccuracy=((47 48)), damagePowerfulFoes=49, damageSpecificTargets=((s50 51)), "
               "damageElements=((52 53)), critDamageElements=((56 57)), manaGainKill=63, "
               "extraDamageSkills=((64 65 66)), extraHealingSpells=((70 71 72)), damageHighHp=0, "
               "armorPenetration=0, elementalPierce=()"},
        {1521, "critChanceTotal=1, critChanceEquipament=2, critChanceFlat=3, critDamageFlat=9, cleavePercent=27, "
               "perfectShotDamage=(28 29 30 31 32 33 34), flatDamage=35, weaponElementType=46, "
               "weaponAccuracy=((47 48)), damagePowerfulFoes=49, damageSpecificTargets=((s50 51)), "
               "damageElements=((52 53)), critDamageElements=((56 57)), manaGainKill=63, "
               "extraDamageSkills=((64 65 66)), extraHealingSpells=((70 71 72)), damageHighHp=73, "
               "armorPenetration=75, elementalPierce=((76 77))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        use(profile(c.client));
        capture("onCyclopediaCharacterOffenceStats", offenceStats(profile(c.client), {1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(captured(keys), c.shown);
        // Sixty keys whatever the version brought.
        EXPECT_EQ(eval<int>("(function() local n = 0 for _ in pairs(captured) do n = n + 1 end return n end)()"), 60);
    }
}

TEST_F(CyclopediaMessages, DefenceStatsReadAValueOnlyForMarkerFour)
{
    // The values 4 and 16 are missing from this list because the page sends them but the event
    // does not carry them. Both runs expect the same table, so feature 130 may change what is read
    // but not what is reported.
    const std::map<std::string, std::string> base = {
        {"dodgeTotal", "1"}, {"dodgeBase", "2"}, {"dodgeBonus", "3"}, {"dodgeWheel", "5"},
        {"magicShieldCapacity", "6"}, {"magicShieldCapacityFlat", "7"}, {"magicShieldCapacityPercent", "8"},
        {"reflectPhysical", "9"}, {"armor", "10"}, {"defense", "11"}, {"defenseEquipment", "12"},
        {"defenseSkillType", "13"}, {"shieldingSkill", "14"}, {"defenseWheel", "15"}, {"mitigation", "17"},
        {"mitigationBase", "18"}, {"mitigationEquipment", "19"}, {"mitigationShield", "20"},
        {"mitigationWheel", "21"}, {"mitigationCombatTactics", "22"}};
    for (const std::vector<uint8_t>& features : {std::vector<uint8_t>{}, std::vector<uint8_t>{130}}) {
        SCOPED_TRACE(features.size());
        use(profile(1310, features));
        std::map<std::string, std::string> fields = base;
        fields["resistances"] = "{{element=23, value=24}, {element=25, value=26}}";
        // Of the markers 4, 1, 0 and 4 only the fours bring a value, so two resistances are
        // expected from four entries. The four at the end comes out right only if the entries for
        // 1 and 0 were read at their proper length.
        EXPECT_EQ(eventOf(defenceStats(profile(1310, features), {4, 1, 0, 4})),
                  "onCyclopediaCharacterDefenceStats(" + table(fields) + ")");
    }
}

TEST_F(CyclopediaMessages, MiscStatsWithAndWithoutEntries)
{
    // The momentum keys take 1 to 4 and the second list starts at 6, since 5 is read without
    // appearing in the event.
    std::map<std::string, std::string> fields = numbered({"momentumTotal", "momentumBase", "momentumBonus",
                                                          "momentumWheel"});
    const std::map<std::string, std::string> later =
        numbered({"dodgeTotal", "dodgeBase", "dodgeBonus", "dodgeWheel", "damageReflectionTotal",
                  "damageReflectionBase", "damageReflectionBonus", "haveBlesses", "totalBlesses"},
                 6);
    fields.insert(later.begin(), later.end());
    // Copied before the lists are filled in below. With zero counts the five lists must still be
    // present as empty tables, not missing.
    std::map<std::string, std::string> empty = fields;
    for (const char* key : {"concoctions", "activeFoods", "weaponProficiencyAugments", "wheelAugments",
                            "equippedAugments"})
        empty[key] = "{}";
    EXPECT_EQ(eventOf(miscStats(0, 0, 0)), "onCyclopediaCharacterMiscStats(" + table(empty) + ")");

    // The counter runs on from the 14 of totalBlesses, so the entries use 15 to 27 in wire order.
    fields["concoctions"] = "{{duration=16, id=15}}";
    fields["activeFoods"] = "{{duration=18, id=17}}";
    fields["weaponProficiencyAugments"] = "{{spellId=19, type=20, value=21}}";
    fields["wheelAugments"] = "{{spellId=22, type=23, value=24}}";
    fields["equippedAugments"] = "{{spellId=25, type=26, value=27}}";
    EXPECT_EQ(eventOf(miscStats(1, 1, 1)), "onCyclopediaCharacterMiscStats(" + table(fields) + ")");
}

TEST_F(CyclopediaMessages, CutPagesFailCleanly)
{
    loadUpgradeClassification();
    // Together with client 1521 this turns on the optional fields tested above, so that the cuts
    // fall inside them too. The lists below have at least one entry for the same reason: an empty
    // list would leave its entry reader untried.
    const std::vector<uint8_t> features = {42, 44, 76, 92, 109, 118, 126, 130, 131, 134};
    const worldwire::Profile full = profile(1521, features);
    use(full);
    playerwire::InspectedCharacter eve{9, 77, {{1, "h", {.id = worldwire::ItemTable::Plain}, {5}, {{"a", "b"}}}},
                                       "Eve", {.lookType = Walker}, {{"c", "d"}}};
    const std::string inspection = playerwire::characterInspection(worldwire::ThingWriter(full), eve);
    GeneralStats stats;
    stats.skills.assign(7, {1, 2, 3});
    stats.pairs = {{1, 2}};
    expectCutsFail({
        generalStats(full, stats),
        combatStats(full, {{1, 2}}, {{3, 4}}),
        recentDeaths({{1, "a"}}),
        recentKills({{1, "a", 1}}),
        itemSummary({{{worldwire::ItemTable::Classified, true, 1, 1}}, {}, {}, {}, {}}),
        appearances({{1, "a", 1, 1, 1}}, {1, 2, 3, 4}, {{2, "b", 1, 1}}, {5, 6, 7, 8}, {{3, "c", 1, 1}}),
        storeSummary(full, {1, 2, {{"a", 1}}, 1, 1, 1, 1, 1, 1, {1}, {1}, {{1, "b", 1}}}),
        header(9, 0, inspection.substr(7)),
        badges(1, 2, 3, "t", {{1, "b"}}),
        offenceStats(full, {1, 1, 1, 1, 1, 1}),
        defenceStats(full, {4, 1}),
        miscStats(1, 1, 1),
    });
    // The dropped pages fail the same way and raise nothing whole.
    for (const std::string& body : {description(full, {.lookType = Walker}), titles({{"a", "b"}})}) {
        // Tries each length from one byte up to one short of the whole, and each cut must log
        // exactly one error. takeErrors() empties the log between rounds, so an error from one
        // length cannot stand for the next. The whole body afterwards shows that the failures left
        // the reader usable.
        for (size_t length = 1; length < body.size(); ++length) {
            feed(body.substr(0, length));
            EXPECT_THAT(takeErrors(), ElementsAre(HasSubstr("parse message exception"))) << length;
        }
        feedWhole(body);
    }
}
