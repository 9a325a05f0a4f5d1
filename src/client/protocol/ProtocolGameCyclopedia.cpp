// The character sheet: one message whose first byte names the page. Each
// page is read into its record and handed to the game; the store summary
// goes to the scripts directly.
#include "client/protocol/ProtocolGame.h"

#include "client/assets/ThingCategory.h"
#include "client/assets/ThingType.h"
#include "client/assets/ThingTypeManager.h"
#include "client/game/Game.h"
#include "client/game/GameEvents.h"
#include "client/protocol/ProtocolReading.h"
#include "framework/core/Logger.h"
#include "framework/lua/LuaContainerCasts.h"
#include "framework/net/InputMessage.h"

#include <type_traits>

using protocolreading::readIgnored;

namespace {

constexpr uint16_t SixteenSkillsVersion = 1332;
constexpr uint16_t WideOffenceVersion = 1510;
constexpr uint16_t PierceVersion = 1521;

constexpr int SheetSkills = 7;
// Divisor that turns hundredths of a percent into whole percent; integer division drops the rest,
// so 4275 becomes 42.
constexpr uint16_t PercentScale = 100;
constexpr uint8_t FirstSpecialSkill = 7;
constexpr uint8_t LastSpecialSkill = 12;
constexpr uint8_t FirstExtendedSkill = 13;
constexpr uint8_t ResistanceWithValue = 4;
// Added to each byte of the store summary's value list, so a byte of 0 stands for 1000 and 255 for
// 1255.
constexpr uint16_t StoreValueBase = 1000;

// The numbers are the page bytes of the message and must not be renumbered. 5 and 12 have no
// entry, so pages with those bytes take the default branch and are skipped.
enum SheetPage : uint8_t {
    PageDescription = 0,
    PageGeneralStats = 1,
    PageCombatStats = 2,
    PageRecentDeaths = 3,
    PageRecentKills = 4,
    PageItemSummary = 6,
    PageAppearances = 7,
    PageStoreSummary = 8,
    PageInspection = 9,
    PageBadges = 10,
    PageTitles = 11,
    PageOffenceStats = 13,
    PageDefenceStats = 14,
    PageMiscStats = 15,
};

bool isFrom(uint16_t version)
{
    return g_game.getClientVersion() >= version;
}

// A u8 count of (u8, decimal) entries.
// A count, then as many byte ids each with a 16-bit value.
std::vector<std::tuple<uint8_t, uint16_t>> readIdValuePairs(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<std::tuple<uint8_t, uint16_t>> pairs;
    pairs.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // The id gets its own statement because the order in which two arguments of emplace_back
        // are evaluated is not fixed, and the id comes before the value in the message.
        const uint8_t id = message->getU8();
        pairs.emplace_back(id, message->getU16());
    }
    return pairs;
}

std::vector<ElementValue> readElementValues(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    // The vector is made at its full size and filled in place; a count of 0 gives an empty list
    // and reads nothing further. The list readers below that return records work the same way.
    std::vector<ElementValue> values(count);
    for (ElementValue& entry : values) {
        entry.element = message->getU8();
        entry.value = message->getDecimal();
    }
    return values;
}

std::vector<SkillBonus> readSkillBonuses(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<SkillBonus> values(count);
    for (SkillBonus& entry : values) {
        entry.skillId = message->getU8();
        entry.valueA = message->getDecimal();
        entry.valueB = message->getDecimal();
    }
    return values;
}

std::vector<TimedBonus> readTimedBonuses(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<TimedBonus> values(count);
    for (TimedBonus& entry : values) {
        entry.id = message->getU16();
        // Two bytes between the id and the duration are passed over; without this the duration
        // would be read from the wrong place.
        readIgnored(message, 2);
        entry.duration = message->getU32();
    }
    return values;
}

std::vector<AugmentEntry> readAugments(const InputMessagePtr& message)
{
    const uint8_t count = message->getU8();
    std::vector<AugmentEntry> values(count);
    for (AugmentEntry& entry : values) {
        entry.spellId = message->getU16();
        entry.type = message->getU8();
        entry.value = message->getDecimal();
    }
    return values;
}

// The tier comes only for items the upgrade classification covers.
std::vector<ItemSummaryEntry> readSummaryList(const InputMessagePtr& message)
{
    const uint16_t count = message->getU16();
    std::vector<ItemSummaryEntry> entries(count);
    for (ItemSummaryEntry& entry : entries) {
        // The id decides how long the entry is: six bytes without a tier, seven with one. The
        // client's own item data must therefore agree with the server's on the classification, or
        // the amount and all that follows are read from the wrong place. An id without a type is
        // read as having no tier.
        entry.itemId = message->getU16();
        const ThingTypePtr& type = g_things.getThingType(entry.itemId, ThingCategoryItem);
        if (type && type->getClassification() != 0)
            entry.tier = message->getU8();
        entry.amount = message->getU32();
    }
    return entries;
}

// Fills the fields in the order they are listed, and an initializer list keeps that order, so the
// list at the call is the message layout. Moving a name in it changes what is read into which
// field. The two functions below work the same way for other widths.
void readDoubles(const InputMessagePtr& message, std::initializer_list<double*> fields)
{
    for (double* field : fields)
        *field = message->getDecimal();
}

void readU16s(const InputMessagePtr& message, std::initializer_list<uint16_t*> fields)
{
    for (uint16_t* field : fields)
        *field = message->getU16();
}

void readU8s(const InputMessagePtr& message, std::initializer_list<uint8_t*> fields)
{
    for (uint8_t* field : fields)
        *field = message->getU8();
}

// A u16 count of looks: id, name, the addons of an outfit, type and the
// current flag.
template<typename Entry>
std::vector<Entry> readSheetLooks(const InputMessagePtr& message, uint16_t Entry::*id)
{
    const uint16_t count = message->getU16();
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) {
        // The caller names the member that takes the id, since outfits and familiars keep it in
        // lookType and mounts in mountId.
        entry.*id = message->getU16();
        entry.name = message->getString();
        // Decided when the template is compiled, so entry types other than the outfit need no
        // addons member, and no byte is read for them.
        if constexpr (std::is_same_v<Entry, CharacterOutfitEntry>)
            entry.addons = message->getU8();
        entry.type = message->getU8();
        entry.isCurrent = message->getU32();
    }
    return entries;
}

}

// Two bytes head the message, the page and an error byte. The page then selects a reader, which
// has to use up exactly the body of that page, because the next opcode starts right after it. Some
// pages have a function of their own, and the others are read here.
void ProtocolGame::parseCyclopediaCharacterInfo(const InputMessagePtr& message)
{
    const uint8_t kind = message->getU8();
    // An error keeps its body empty: what follows is the next opcode.
    if (message->getU8() != 0)
        return;

    switch (kind) {
        case PageDescription:
            // This page is read field by field but not kept; its strings vary in length, so it
            // cannot be passed over by a fixed number of bytes.
            message->getString();
            message->getString();
            message->getU16();
            getOutfit(message, false);
            message->getU8();
            if (g_game.getFeature(Zrc::GameFeatureCharacterExtras))
                message->getU8();
            message->getString();
            return;
        case PageGeneralStats:
            readSheetGeneralStats(message);
            return;
        case PageCombatStats:
            readSheetCombatStats(message);
            return;
        case PageRecentDeaths: {
            // Four bytes stand before the count here and on the kills page; neither page uses
            // them.
            readIgnored(message, 4);
            const uint16_t count = message->getU16();
            std::vector<RecentDeathEntry> deaths(count);
            for (RecentDeathEntry& entry : deaths) {
                entry.timestamp = message->getU32();
                entry.cause = message->getString();
            }
            g_game.processCyclopediaCharacterRecentDeaths(deaths);
            return;
        }
        case PageRecentKills: {
            readIgnored(message, 4);
            const uint16_t count = message->getU16();
            std::vector<RecentPvpKillEntry> kills(count);
            for (RecentPvpKillEntry& entry : kills) {
                entry.timestamp = message->getU32();
                entry.description = message->getString();
                entry.status = message->getU8();
            }
            g_game.processCyclopediaCharacterRecentKills(kills);
            return;
        }
        case PageItemSummary: {
            // The five lists share one layout and carry no label, so their order alone tells which
            // is which.
            CyclopediaCharacterItemSummary summary;
            summary.inventory = readSummaryList(message);
            summary.store = readSummaryList(message);
            summary.stash = readSummaryList(message);
            summary.depot = readSummaryList(message);
            summary.inbox = readSummaryList(message);
            g_game.processUpdateCyclopediaCharacterItemSummary(summary);
            return;
        }
        case PageAppearances:
            readSheetAppearances(message);
            return;
        case PageStoreSummary:
            readSheetStoreSummary(message);
            return;
        case PageInspection: {
            const uint8_t count = message->getU8();
            g_game.processParseCyclopediaCharacterInspection(parseCharacterInspection(message, count, 0));
            return;
        }
        case PageBadges: {
            const uint8_t first = message->getU8();
            const uint8_t second = message->getU8();
            const uint8_t third = message->getU8();
            const std::string text = message->getString();
            const uint8_t count = message->getU8();
            std::vector<std::tuple<uint32_t, std::string>> badges;
            badges.reserve(count);
            for (uint8_t i = 0; i < count; ++i) {
                const uint32_t id = message->getU32();
                badges.emplace_back(id, message->getString());
            }
            g_game.processParseCyclopediaCharacterBadges(first, second, third, text, badges);
            return;
        }
        case PageTitles: {
            // Titles are read only to reach the end of the page: per entry two strings and two
            // bytes, none of which is kept.
            message->getU8();
            const uint8_t count = message->getU8();
            for (uint8_t i = 0; i < count; ++i) {
                message->getString();
                message->getString();
                readIgnored(message, 2);
            }
            return;
        }
        case PageOffenceStats:
            readSheetOffenceStats(message);
            return;
        case PageDefenceStats:
            readSheetDefenceStats(message);
            return;
        case PageMiscStats:
            readSheetMiscStats(message);
            return;
        default:
            // A page without a reader: what follows belongs to it, not to
            // the next opcode.
            if (message->getUnreadSize() > 0) {
                // Logged before the skip, because the skip changes the unread size that the
                // message reports.
                g_logger.warning("[ProtocolGame::parseCyclopediaCharacterInfo] page {} is not read; {} bytes skipped",
                                 kind, message->getUnreadSize());
                protocolreading::skipRest(message);
            }
            return;
    }
}

void ProtocolGame::readSheetGeneralStats(const InputMessagePtr& message)
{
    CyclopediaCharacterGeneralStats stats;
    stats.experience = message->getU64();
    stats.level = message->getU16();
    // With the feature the percent comes as hundredths in two bytes, so 9950 gives 99; otherwise
    // it is one byte, stored as it comes.
    stats.levelPercent = g_game.getFeature(Zrc::GameFeatureHundredthLevelPercent)
        ? static_cast<uint16_t>(message->getU16() / PercentScale)
        : message->getU8();
    stats.baseExpGain = message->getU16();
    // Present only under the feature and not kept, yet its four bytes must go before the bonuses
    // can be read.
    if (g_game.getFeature(Zrc::GameFeatureCharacterExtras))
        message->getU32();
    readU16s(message, {&stats.lowLevelExpBonus, &stats.xpBoostPercent, &stats.staminaExpBonus,
                       &stats.xpBoostBonusRemainingTime});
    stats.canBuyXpBoost = message->getU8();
    stats.health = message->getU32();
    stats.maxHealth = message->getU32();
    stats.mana = message->getU32();
    stats.maxMana = message->getU32();
    stats.soul = message->getU8();
    readU16s(message, {&stats.staminaMinutes, &stats.regenerationCondition, &stats.offlineTrainingTime, &stats.speed,
                       &stats.baseSpeed});
    stats.capacity = message->getU32();
    stats.baseCapacity = message->getU32();
    stats.freeCapacity = message->getU32();
    readIgnored(message, 2);
    readU16s(message, {&stats.magicLevel, &stats.baseMagicLevel, &stats.loyaltyMagicLevel, &stats.magicLevelPercent});

    std::vector<Game::SheetSkill> skills;
    skills.reserve(SheetSkills);
    // Nine bytes per skill: a byte that is dropped, the level, the base, a 16-bit value that is
    // dropped, and the percent in hundredths. The list has no count in the message, so the seven
    // is part of the layout.
    for (int i = 0; i < SheetSkills; ++i) {
        message->getU8();
        const uint16_t level = message->getU16();
        const uint16_t base = message->getU16();
        message->getU16();
        skills.emplace_back(level, base, static_cast<uint16_t>(message->getU16() / PercentScale));
    }
    const std::vector<std::tuple<uint8_t, uint16_t>> pairs = readIdValuePairs(message);
    g_game.processParseCyclopediaCharacterGeneralStats(stats, skills, pairs);
}

void ProtocolGame::readSheetCombatStats(const InputMessagePtr& message)
{
    std::vector<Game::NumberedSkill> specialSkills;
    if (g_game.getFeature(Zrc::GameFeatureSpecialSkills)) {
        const bool all = g_game.getFeature(Zrc::GameFeatureAllSpecialSkills);
        // Skills 7 to 12 are expected, but without the second feature 10 and 12 are not in the
        // message. They are skipped before the reads, which leaves 7, 8, 9 and 11, or 16 bytes in
        // place of 24.
        for (uint8_t skill = FirstSpecialSkill; skill <= LastSpecialSkill; ++skill) {
            if (!all && (skill == 10 || skill == 12))
                continue;
            // Of the two numbers sent for a skill the first is kept. It is stored with the skill's
            // number because the list can have gaps.
            specialSkills.emplace_back(skill, message->getU16());
            message->getU16();
        }
    }
    std::vector<Game::NumberedSkill> extendedSkills;
    if (g_game.getFeature(Zrc::GameFeatureExtendedSkills)) {
        const uint8_t last = isFrom(SixteenSkillsVersion) ? 16 : 15;
        for (uint8_t skill = FirstExtendedSkill; skill <= last; ++skill) {
            extendedSkills.emplace_back(skill, message->getU16());
            message->getU16();
        }
    }
    // Eighteen bytes in a row: six passed over, five 16-bit values kept, and one more 16-bit value
    // dropped.
    readIgnored(message, 6);
    std::vector<uint16_t> values(5);
    for (uint16_t& value : values)
        value = message->getU16();
    message->getU16();

    CyclopediaCharacterCombatStats stats;
    stats.haveBlessings = message->getU8();
    message->getU8();
    stats.weaponMaxHitChance = message->getU16();
    stats.weaponElement = message->getU8();
    stats.weaponElementDamage = message->getU8();
    stats.weaponElementType = message->getU8();
    stats.armor = message->getU16();
    stats.defense = message->getU16();
    const double decimal = message->getDecimal();

    const std::vector<std::tuple<uint8_t, uint16_t>> pairs = readIdValuePairs(message);
    // The same kind of list as the one before it, but with 16-bit ids, so readIdValuePairs cannot
    // read it.
    const uint8_t wideCount = message->getU8();
    std::vector<std::tuple<uint16_t, uint16_t>> widePairs;
    widePairs.reserve(wideCount);
    for (uint8_t i = 0; i < wideCount; ++i) {
        const uint16_t first = message->getU16();
        widePairs.emplace_back(first, message->getU16());
    }
    g_game.processParseCyclopediaCharacterCombatStats(stats, decimal, specialSkills, extendedSkills, values, pairs,
                                                      widePairs);
}

void ProtocolGame::readSheetAppearances(const InputMessagePtr& message)
{
    // Colours of a list that is empty keep their initial values, as the message has none to set
    // them.
    CyclopediaCharacterColors colors;
    const std::vector<CharacterOutfitEntry> outfits = readSheetLooks(message, &CharacterOutfitEntry::lookType);
    // Colours come only behind a list that has entries.
    if (!outfits.empty())
        readU8s(message, {&colors.lookHead, &colors.lookBody, &colors.lookLegs, &colors.lookFeet});
    const std::vector<CharacterMountEntry> mounts = readSheetLooks(message, &CharacterMountEntry::mountId);
    if (!mounts.empty())
        readU8s(message, {&colors.lookMountHead, &colors.lookMountBody, &colors.lookMountLegs, &colors.lookMountFeet});
    // Familiars come last and have no colours behind them, whether or not the list has entries.
    const std::vector<CharacterFamiliarEntry> familiars =
        readSheetLooks(message, &CharacterFamiliarEntry::lookType);
    g_game.processParseCyclopediaCharacterAppearances(colors, outfits, mounts, familiars);
}

void ProtocolGame::readSheetStoreSummary(const InputMessagePtr& message)
{
    const uint32_t a = message->getU32();
    const uint32_t b = message->getU32();
    const uint8_t namedCount = message->getU8();
    std::vector<std::tuple<std::string, uint8_t>> named;
    named.reserve(namedCount);
    for (uint8_t i = 0; i < namedCount; ++i) {
        std::string text = message->getString();
        named.emplace_back(std::move(text), message->getU8());
    }
    const uint8_t c = message->getU8();
    const uint8_t d = message->getU8();
    // The feature test comes first so that && leaves the byte unread when the feature is off; the
    // value is false then.
    const bool e = g_game.getFeature(Zrc::GameFeatureSoulseals) && message->getU8() != 0;
    const uint8_t f = message->getU8();
    const bool g = message->getU8() != 0;
    const uint8_t h = message->getU8();
    const uint8_t valueCount = message->getU8();
    std::vector<uint16_t> values;
    values.reserve(valueCount);
    for (uint8_t i = 0; i < valueCount; ++i)
        values.push_back(static_cast<uint16_t>(message->getU8() + StoreValueBase));
    // The inner call reads a count byte, and that many bytes are then passed over: a count of 5
    // uses up six bytes in all, a count of 0 one.
    readIgnored(message, message->getU8());
    const uint16_t entryCount = message->getU16();
    std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries;
    entries.reserve(entryCount);
    // The counter is 16 bits wide like the count; a narrower one would wrap before reaching a
    // count above 255 and never end.
    for (uint16_t i = 0; i < entryCount; ++i) {
        const uint16_t id = message->getU16();
        std::string text = message->getString();
        entries.emplace_back(id, std::move(text), message->getU8());
    }
    // Scripts receive these values by position, so adding or moving an argument shifts what their
    // handlers see.
    raiseGameEvent("onParseCyclopediaStoreSummary", a, b, named, c, d, e, f, g, h, values, entries);
}

void ProtocolGame::readSheetOffenceStats(const InputMessagePtr& message)
{
    // From version 1510 on, extra fields stand between the old ones as well as behind them, which
    // is why the long lists of fields are split at the two flat values. Joining them would lose
    // the place of those values.
    const bool wide = isFrom(WideOffenceVersion);
    CyclopediaCharacterOffenceStats stats;
    readDoubles(message, {&stats.critChanceTotal, &stats.critChanceEquipment});
    if (wide)
        stats.critChanceFlat = message->getDecimal();
    readDoubles(message, {&stats.critChanceImbuement, &stats.critChanceWheel, &stats.critChanceConcoction,
                          &stats.critDamageTotal, &stats.critDamageEquipment});
    if (wide)
        stats.critDamageFlat = message->getDecimal();
    readDoubles(message, {&stats.critDamageImbuement, &stats.critDamageWheel, &stats.critDamageConcoction,
                          &stats.lifeLeechTotal, &stats.lifeLeechEquipment, &stats.lifeLeechImbuement,
                          &stats.lifeLeechWheel, &stats.lifeLeechEventBonus, &stats.manaLeechTotal,
                          &stats.manaLeechEquipment, &stats.manaLeechImbuement, &stats.manaLeechWheel,
                          &stats.manaLeechEventBonus, &stats.onslaught, &stats.onslaughtBase, &stats.onslaughtBonus,
                          &stats.onslaughtEventBonus, &stats.cleavePercent});
    // The list has no count in the message; its length is seven from version 1510 on and five
    // before, so it has to be sized before the loop reads into it.
    stats.perfectShotDamage.resize(wide ? 7 : 5);
    for (uint16_t& value : stats.perfectShotDamage)
        value = message->getU16();
    readU16s(message, {&stats.flatDamage, &stats.flatDamageBase, &stats.flatDamageWheel, &stats.weaponAttack,
                       &stats.weaponFlatModifier, &stats.weaponDamage});
    stats.weaponSkillType = message->getU8();
    readU16s(message, {&stats.weaponSkillLevel, &stats.weaponSkillModifier});
    stats.weaponElement = message->getU8();
    stats.weaponElementDamage = message->getDecimal();
    stats.weaponElementType = message->getU8();
    const uint8_t steps = message->getU8();
    stats.weaponAccuracy.resize(steps);
    for (AccuracyStep& step : stats.weaponAccuracy) {
        step.range = message->getU8();
        step.chance = message->getDecimal();
    }
    // Read as one block behind the older fields. For older clients these members keep their
    // initial values, and the record is handed over the same way.
    if (wide) {
        stats.damagePowerfulFoes = message->getDecimal();
        const uint16_t targets = message->getU16();
        stats.damageSpecificTargets.resize(targets);
        for (TargetDamage& target : stats.damageSpecificTargets) {
            target.name = message->getString();
            target.value = message->getDecimal();
        }
        stats.damageElements = readElementValues(message);
        readDoubles(message, {&stats.offensiveRuneDamage, &stats.autoAttackDamage});
        stats.critDamageElements = readElementValues(message);
        readDoubles(message, {&stats.critDamageOffensiveRunes, &stats.critDamageAutoAttack});
        readU16s(message, {&stats.lifeGainHit, &stats.manaGainHit, &stats.lifeGainKill, &stats.manaGainKill});
        // Three lists of one type in a row; only their order separates skills, damage spells and
        // healing spells.
        stats.extraDamageSkills = readSkillBonuses(message);
        stats.extraDamageSpells = readSkillBonuses(message);
        stats.extraHealingSpells = readSkillBonuses(message);
    }
    // A separate test, but version 1521 lies above 1510, so this block comes only after the one
    // above has been read.
    if (isFrom(PierceVersion)) {
        readDoubles(message, {&stats.damageHighHp, &stats.damageLowHp, &stats.armorPenetration});
        stats.elementalPierce = readElementValues(message);
    }
    g_game.processCyclopediaCharacterOffenceStats(stats);
}

void ProtocolGame::readSheetDefenceStats(const InputMessagePtr& message)
{
    CyclopediaCharacterDefenceStats stats;
    readDoubles(message, {&stats.dodgeTotal, &stats.dodgeBase, &stats.dodgeBonus});
    message->getDecimal();
    stats.dodgeWheel = message->getDecimal();
    stats.magicShieldCapacity = message->getU32();
    stats.magicShieldCapacityFlat = message->getU16();
    stats.magicShieldCapacityPercent = message->getDecimal();
    readU16s(message, {&stats.reflectPhysical, &stats.armor});
    if (g_game.getFeature(Zrc::GameFeatureHarmony))
        message->getU16();
    readU16s(message, {&stats.defense, &stats.defenseEquipment});
    stats.defenseSkillType = message->getU8();
    readU16s(message, {&stats.shieldingSkill, &stats.defenseWheel});
    message->getU16();
    readDoubles(message, {&stats.mitigation, &stats.mitigationBase, &stats.mitigationEquipment,
                          &stats.mitigationShield, &stats.mitigationWheel, &stats.mitigationCombatTactics});
    // The count covers marked and unmarked entries alike. With a count of 3 and marks 4, 1 and 4
    // the list gets two resistances, and the middle entry uses one byte where the others use more.
    const uint8_t count = message->getU8();
    for (uint8_t i = 0; i < count; ++i) {
        // Only a marked entry carries an element and its value.
        if (message->getU8() != ResistanceWithValue)
            continue;
        ElementValue& entry = stats.resistances.emplace_back();
        entry.element = message->getU8();
        entry.value = message->getDecimal();
    }
    g_game.processCyclopediaCharacterDefenceStats(stats);
}

void ProtocolGame::readSheetMiscStats(const InputMessagePtr& message)
{
    CyclopediaCharacterMiscStats stats;
    readDoubles(message, {&stats.momentumTotal, &stats.momentumBase, &stats.momentumBonus, &stats.momentumWheel});
    // One more decimal stands between the momentum and the dodge values; it is read to get past it
    // and not kept.
    message->getDecimal();
    readDoubles(message, {&stats.dodgeTotal, &stats.dodgeBase, &stats.dodgeBonus, &stats.dodgeWheel,
                          &stats.damageReflectionTotal, &stats.damageReflectionBase, &stats.damageReflectionBonus});
    stats.haveBlesses = message->getU8();
    stats.totalBlesses = message->getU8();
    // Both bonus lists use the layout of readTimedBonuses, and the three lists after them that of
    // readAugments. Nothing in the message names a list, so swapping two of these lines would swap
    // their contents without any sign of it.
    stats.concoctions = readTimedBonuses(message);
    stats.activeFoods = readTimedBonuses(message);
    stats.weaponProficiencyAugments = readAugments(message);
    stats.wheelAugments = readAugments(message);
    stats.equippedAugments = readAugments(message);
    g_game.processCyclopediaCharacterMiscStats(stats);
}
