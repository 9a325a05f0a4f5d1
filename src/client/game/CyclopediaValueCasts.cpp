/*
 * Builds a Lua table for a record by creating an empty table on the stack and then writing its
 * fields by name. The set and setArray helpers are given no target, so they work on the table on
 * top of the stack, and createTable must come before them. Lists of small rows go through the
 * local helpers, which fix the row's keys in one place for the lists sharing that row type. Only
 * the key strings reach scripts, so renaming a C++ member is invisible to them while changing a
 * string is not.
 */
#include "client/game/CyclopediaValueCasts.h"

#include "client/game/RecordFields.h"

using recordfields::set;
using recordfields::setArray;

namespace {

// A size hint, not a limit. Lua rounds the hash part up to a power of two, so 40 reserves 64 slots
// and the sixty keys of the offence page fit without a rehash.
constexpr int OffenceHint = 40;
// Reserves 32 slots after rounding, enough for the page's twenty-one keys.
constexpr int DefenceHint = 20;
// Reserves 16 slots after rounding, while the page writes eighteen keys, so the table grows once
// on the way.
constexpr int MiscHint = 14;

// Shared by damageElements, critDamageElements, elementalPierce and resistances; a key changed
// here changes in all four lists.
void setElementValues(std::string_view name, const std::vector<ElementValue>& values)
{
    // The callback has to leave one value on the stack for setArray to store. Its own createTable
    // puts the row on top, so the set calls after it fill the row and not the page beneath. An
    // entry with element 2 and value 7.5 becomes {element = 2, value = 7.5}.
    setArray(name, values, [](const ElementValue& entry) {
        g_lua.createTable(0, 2);
        set("element", entry.element);
        set("value", entry.value);
    });
}

// Gives the three skill and spell lists of the offence page one row shape, so a script can read
// them with the same code.
void setSkillBonuses(std::string_view name, const std::vector<SkillBonus>& values)
{
    setArray(name, values, [](const SkillBonus& entry) {
        g_lua.createTable(0, 3);
        set("skillId", entry.skillId);
        set("valueA", entry.valueA);
        set("valueB", entry.valueB);
    });
}

// For concoctions and activeFoods, whose rows differ only in the key they are stored under.
void setTimedBonuses(std::string_view name, const std::vector<TimedBonus>& values)
{
    setArray(name, values, [](const TimedBonus& entry) {
        g_lua.createTable(0, 2);
        set("id", entry.id);
        set("duration", entry.duration);
    });
}

// For the three augment lists of the misc page. The source of an augment is not in the row, only
// in the list's key.
void setAugments(std::string_view name, const std::vector<AugmentEntry>& values)
{
    setArray(name, values, [](const AugmentEntry& entry) {
        g_lua.createTable(0, 3);
        set("spellId", entry.spellId);
        set("type", entry.type);
        set("value", entry.value);
    });
}

// Used for all five places of the item summary. The tier is passed on with the id, so scripts can
// keep tiers of one item separate.
void setSummary(std::string_view name, const std::vector<ItemSummaryEntry>& values)
{
    setArray(name, values, [](const ItemSummaryEntry& entry) {
        g_lua.createTable(0, 2);
        set("itemId", entry.itemId);
        set("tier", entry.tier);
        set("amount", entry.amount);
    });
}

}

// Writes twenty-six keys, the number the table is sized for. Lua keys are case-sensitive: the
// boost is stored as XpBoostPercent, so a script asking for xpBoostPercent gets nil.
int luavalue_push(const CyclopediaCharacterGeneralStats& stats)
{
    g_lua.createTable(0, 26);
    set("xperiencee", stats.experience);
    set("level", stats.level);
    set("levelPercent", stats.levelPercent);
    set("baseExpGain", stats.baseExpGain);
    set("lowLevelExpBonus", stats.lowLevelExpBonus);
    set("XpBoostPercent", stats.xpBoostPercent);
    set("staminaExpBonus", stats.staminaExpBonus);
    set("XpBoostBonusRemainingTime", stats.xpBoostBonusRemainingTime);
    set("canBuyXpBoost", stats.canBuyXpBoost);
    set("health", stats.health);
    set("maxHealth", stats.maxHealth);
    set("mana", stats.mana);
    set("maxMana", stats.maxMana);
    set("soul", stats.soul);
    set("staminaMinutes", stats.staminaMinutes);
    set("regenerationCondition", stats.regenerationCondition);
    set("offlineTrainingTime", stats.offlineTrainingTime);
    set("speed", stats.speed);
    set("baseSpeed", stats.baseSpeed);
    set("capacity", stats.capacity);
    set("baseCapacity", stats.baseCapacity);
    set("freeCapacity", stats.freeCapacity);
    set("magicLevel", stats.magicLevel);
    set("baseMagicLevel", stats.baseMagicLevel);
    set("loyaltyMagicLevel", stats.loyaltyMagicLevel);
    set("magicLevelPercent", stats.magicLevelPercent);
    // The number of values left on the Lua stack. The fields are already stored inside the table,
    // so it stays 1 however many are added.
    return 1;
}

int luavalue_push(const CyclopediaCharacterCombatStats& stats)
{
    g_lua.createTable(0, 7);
    set("weaponElement", stats.weaponElement);
    set("weaponMaxHitChance", stats.weaponMaxHitChance);
    set("weaponElementDamage", stats.weaponElementDamage);
    set("weaponElementType", stats.weaponElementType);
    set("defense", stats.defense);
    set("armor", stats.armor);
    set("haveBlessings", stats.haveBlessings);
    return 1;
}

// The lines follow the order of the struct's members. Scripts look fields up by key and do not
// depend on that order, but keeping it makes a forgotten field easy to spot.
int luavalue_push(const CyclopediaCharacterOffenceStats& stats)
{
    g_lua.createTable(0, OffenceHint);
    set("critChanceTotal", stats.critChanceTotal);
    set("critChanceEquipament", stats.critChanceEquipment);
    set("critChanceFlat", stats.critChanceFlat);
    set("critChanceImbuement", stats.critChanceImbuement);
    set("critChanceWheel", stats.critChanceWheel);
    set("critChanceConcoction", stats.critChanceConcoction);
    set("critDamageTotal", stats.critDamageTotal);
    set("critDamageEquipament", stats.critDamageEquipment);
    set("critDamageFlat", stats.critDamageFlat);
    set("critDamageImbuement", stats.critDamageImbuement);
    set("critDamageWheel", stats.critDamageWheel);
    set("critDamageConcoction", stats.critDamageConcoction);
    set("lifeLeechTotal", stats.lifeLeechTotal);
    set("lifeLeechEquipament", stats.lifeLeechEquipment);
    set("lifeLeechImbuement", stats.lifeLeechImbuement);
    set("lifeLeechWheel", stats.lifeLeechWheel);
    set("lifeLeechEventBonus", stats.lifeLeechEventBonus);
    set("manaLeechTotal", stats.manaLeechTotal);
    set("manaLeechEquipament", stats.manaLeechEquipment);
    set("manaLeechImbuement", stats.manaLeechImbuement);
    set("manaLeechWheel", stats.manaLeechWheel);
    set("manaLeechEventBonus", stats.manaLeechEventBonus);
    set("onslaught", stats.onslaught);
    set("onslaughtBase", stats.onslaughtBase);
    set("onslaughtBonus", stats.onslaughtBonus);
    set("onslaughtEventBonus", stats.onslaughtEventBonus);
    set("cleavePercent", stats.cleavePercent);
    // The elements are plain numbers, so the callback pushes the value itself and builds no table;
    // scripts read a number from the array, not a row with keys.
    setArray("perfectShotDamage", stats.perfectShotDamage, [](uint16_t value) { luavalue_push(value); });
    set("flatDamage", stats.flatDamage);
    set("flatDamageBase", stats.flatDamageBase);
    set("flatDamageWheel", stats.flatDamageWheel);
    set("weaponAttack", stats.weaponAttack);
    set("weaponFlatModifier", stats.weaponFlatModifier);
    set("weaponDamage", stats.weaponDamage);
    set("weaponSkillType", stats.weaponSkillType);
    set("weaponSkillLevel", stats.weaponSkillLevel);
    set("weaponSkillModifier", stats.weaponSkillModifier);
    set("weaponElement", stats.weaponElement);
    set("weaponElementDamage", stats.weaponElementDamage);
    set("weaponElementType", stats.weaponElementType);
    // Built in place and not in a helper, since only this list has rows of range and chance.
    setArray("weaponAccuracy", stats.weaponAccuracy, [](const AccuracyStep& step) {
        g_lua.createTable(0, 2);
        set("range", step.range);
        set("chance", step.chance);
    });
    set("damagePowerfulFoes", stats.damagePowerfulFoes);
    // Rows carry a name where the element lists carry a code, so setElementValues cannot serve
    // here.
    setArray("damageSpecificTargets", stats.damageSpecificTargets, [](const TargetDamage& target) {
        g_lua.createTable(0, 2);
        set("name", target.name);
        set("value", target.value);
    });
    setElementValues("damageElements", stats.damageElements);
    set("offensiveRuneDamage", stats.offensiveRuneDamage);
    set("autoAttackDamage", stats.autoAttackDamage);
    setElementValues("critDamageElements", stats.critDamageElements);
    set("critDamageOffensiveRunes", stats.critDamageOffensiveRunes);
    set("critDamageAutoAttack", stats.critDamageAutoAttack);
    set("lifeGainHit", stats.lifeGainHit);
    set("manaGainHit", stats.manaGainHit);
    set("lifeGainKill", stats.lifeGainKill);
    set("manaGainKill", stats.manaGainKill);
    setSkillBonuses("extraDamageSkills", stats.extraDamageSkills);
    setSkillBonuses("extraDamageSpells", stats.extraDamageSpells);
    setSkillBonuses("extraHealingSpells", stats.extraHealingSpells);
    set("damageHighHp", stats.damageHighHp);
    set("damageLowHp", stats.damageLowHp);
    set("armorPenetration", stats.armorPenetration);
    setElementValues("elementalPierce", stats.elementalPierce);
    return 1;
}

// Twenty plain values and one list. The dodge values are written under the same keys as in the
// misc page, but from this record's own fields.
int luavalue_push(const CyclopediaCharacterDefenceStats& stats)
{
    g_lua.createTable(0, DefenceHint);
    set("dodgeTotal", stats.dodgeTotal);
    set("dodgeBase", stats.dodgeBase);
    set("dodgeBonus", stats.dodgeBonus);
    set("dodgeWheel", stats.dodgeWheel);
    set("magicShieldCapacity", stats.magicShieldCapacity);
    set("magicShieldCapacityFlat", stats.magicShieldCapacityFlat);
    set("magicShieldCapacityPercent", stats.magicShieldCapacityPercent);
    set("reflectPhysical", stats.reflectPhysical);
    set("armor", stats.armor);
    set("defense", stats.defense);
    set("defenseEquipment", stats.defenseEquipment);
    set("defenseSkillType", stats.defenseSkillType);
    set("shieldingSkill", stats.shieldingSkill);
    set("defenseWheel", stats.defenseWheel);
    set("mitigation", stats.mitigation);
    set("mitigationBase", stats.mitigationBase);
    set("mitigationEquipment", stats.mitigationEquipment);
    set("mitigationShield", stats.mitigationShield);
    set("mitigationWheel", stats.mitigationWheel);
    set("mitigationCombatTactics", stats.mitigationCombatTactics);
    setElementValues("resistances", stats.resistances);
    return 1;
}

// Thirteen plain values followed by five lists, which come in two row shapes: timed bonuses and
// augments.
int luavalue_push(const CyclopediaCharacterMiscStats& stats)
{
    g_lua.createTable(0, MiscHint);
    set("momentumTotal", stats.momentumTotal);
    set("momentumBase", stats.momentumBase);
    set("momentumBonus", stats.momentumBonus);
    set("momentumWheel", stats.momentumWheel);
    set("dodgeTotal", stats.dodgeTotal);
    set("dodgeBase", stats.dodgeBase);
    set("dodgeBonus", stats.dodgeBonus);
    set("dodgeWheel", stats.dodgeWheel);
    set("damageReflectionTotal", stats.damageReflectionTotal);
    set("damageReflectionBase", stats.damageReflectionBase);
    set("damageReflectionBonus", stats.damageReflectionBonus);
    set("haveBlesses", stats.haveBlesses);
    set("totalBlesses", stats.totalBlesses);
    setTimedBonuses("concoctions", stats.concoctions);
    setTimedBonuses("activeFoods", stats.activeFoods);
    setAugments("weaponProficiencyAugments", stats.weaponProficiencyAugments);
    setAugments("wheelAugments", stats.wheelAugments);
    setAugments("equippedAugments", stats.equippedAugments);
    return 1;
}

// The outer table holds nothing but the five lists. An inbox row with itemId 100, tier 2 and
// amount 5 is reached through the key inbox, and its tier then reads 2.
int luavalue_push(const CyclopediaCharacterItemSummary& summary)
{
    g_lua.createTable(0, 5);
    setSummary("inventory", summary.inventory);
    setSummary("store", summary.store);
    setSummary("stash", summary.stash);
    setSummary("depot", summary.depot);
    setSummary("inbox", summary.inbox);
    return 1;
}

// Outfit and mount colours lie side by side in one flat table, told apart by the Mount in the key.
int luavalue_push(const CyclopediaCharacterColors& colors)
{
    g_lua.createTable(0, 8);
    set("lookHead", colors.lookHead);
    set("lookBody", colors.lookBody);
    set("lookLegs", colors.lookLegs);
    set("lookFeet", colors.lookFeet);
    set("lookMountHead", colors.lookMountHead);
    set("lookMountBody", colors.lookMountBody);
    set("lookMountLegs", colors.lookMountLegs);
    set("lookMountFeet", colors.lookMountFeet);
    return 1;
}

// Pushes a single row; gathering rows into a list is up to the caller.
int luavalue_push(const CharacterOutfitEntry& entry)
{
    g_lua.createTable(0, 5);
    set("lookType", entry.lookType);
    set("name", entry.name);
    set("addons", entry.addons);
    set("type", entry.type);
    set("isCurrent", entry.isCurrent);
    return 1;
}

// Uses mountId as the identifying key, so script code written for outfit rows cannot read it
// through lookType.
int luavalue_push(const CharacterMountEntry& entry)
{
    g_lua.createTable(0, 4);
    set("mountId", entry.mountId);
    set("name", entry.name);
    set("type", entry.type);
    set("isCurrent", entry.isCurrent);
    return 1;
}

// The outfit row without addons; that key reads as nil here.
int luavalue_push(const CharacterFamiliarEntry& entry)
{
    g_lua.createTable(0, 4);
    set("lookType", entry.lookType);
    set("name", entry.name);
    set("type", entry.type);
    set("isCurrent", entry.isCurrent);
    return 1;
}

int luavalue_push(const RecentDeathEntry& entry)
{
    g_lua.createTable(0, 2);
    set("timestamp", entry.timestamp);
    set("cause", entry.cause);
    return 1;
}

// Unlike a death row, the text is stored under description and not cause, and a status is added.
int luavalue_push(const RecentPvpKillEntry& entry)
{
    g_lua.createTable(0, 3);
    set("timestamp", entry.timestamp);
    set("description", entry.description);
    set("status", entry.status);
    return 1;
}
