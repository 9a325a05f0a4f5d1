/*
 * Plain value structs without methods, which the luavalue_push overloads in
 * CyclopediaValueCasts.cpp turn into Lua tables. The small structs are mostly rows for the vectors
 * inside the larger page structs. Numbers start at 0, strings and vectors start empty, so a
 * freshly made record can be pushed before anything fills it. A field added here stays unknown to
 * scripts until a line that sets its key is added to the matching push.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pages of a character's sheet as the server sends them. Fields a
// version does not carry stay 0 or empty.

struct ElementValue
{
    uint8_t element = 0;
    double value = 0;
};

// A row of weaponAccuracy, keeping a chance together with the range it applies to.
struct AccuracyStep
{
    uint8_t range = 0;
    double chance = 0;
};

// Identified by a name where ElementValue has a numeric code, so the two cannot share one type.
struct TargetDamage
{
    std::string name;
    double value = 0;
};

// Serves three lists of the offence page. The row does not say whether it belongs to skills,
// damage spells or healing spells; only the list holding it does.
struct SkillBonus
{
    uint8_t skillId = 0;
    double valueA = 0;
    double valueB = 0;
};

// Shared by concoctions and activeFoods, again told apart only by the list.
struct TimedBonus
{
    uint16_t id = 0;
    uint32_t duration = 0;
};

struct AugmentEntry
{
    uint16_t spellId = 0;
    uint8_t type = 0;
    double value = 0;
};

struct CyclopediaCharacterGeneralStats
{
    // 64 bits wide, unlike the other amounts here: above 4,294,967,295 a uint32_t would wrap.
    uint64_t experience = 0;
    uint16_t level = 0;
    uint16_t levelPercent = 0;
    uint16_t baseExpGain = 0;
    uint16_t lowLevelExpBonus = 0;
    uint16_t xpBoostPercent = 0;
    uint16_t staminaExpBonus = 0;
    uint16_t xpBoostBonusRemainingTime = 0;
    // A byte and not a bool. Lua treats the number 0 as true, so a script has to compare the value
    // instead of just testing it.
    uint8_t canBuyXpBoost = 0;
    uint32_t health = 0;
    uint32_t maxHealth = 0;
    uint32_t mana = 0;
    uint32_t maxMana = 0;
    uint8_t soul = 0;
    uint16_t staminaMinutes = 0;
    uint16_t regenerationCondition = 0;
    uint16_t offlineTrainingTime = 0;
    uint16_t speed = 0;
    uint16_t baseSpeed = 0;
    uint32_t capacity = 0;
    uint32_t baseCapacity = 0;
    uint32_t freeCapacity = 0;
    uint16_t magicLevel = 0;
    uint16_t baseMagicLevel = 0;
    uint16_t loyaltyMagicLevel = 0;
    uint16_t magicLevelPercent = 0;
};

// Some names recur in the offence page with other types: weaponElementDamage is a byte here and a
// double there, so a fraction would be lost when copying from that page to this one.
struct CyclopediaCharacterCombatStats
{
    uint8_t weaponElement = 0;
    uint16_t weaponMaxHitChance = 0;
    uint8_t weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    uint16_t defense = 0;
    uint16_t armor = 0;
    uint8_t haveBlessings = 0;
};

struct CyclopediaCharacterOffenceStats
{
    double critChanceTotal = 0, critChanceEquipment = 0, critChanceFlat = 0, critChanceImbuement = 0;
    double critChanceWheel = 0, critChanceConcoction = 0;
    double critDamageTotal = 0, critDamageEquipment = 0, critDamageFlat = 0, critDamageImbuement = 0;
    double critDamageWheel = 0, critDamageConcoction = 0;
    double lifeLeechTotal = 0, lifeLeechEquipment = 0, lifeLeechImbuement = 0, lifeLeechWheel = 0;
    double lifeLeechEventBonus = 0;
    double manaLeechTotal = 0, manaLeechEquipment = 0, manaLeechImbuement = 0, manaLeechWheel = 0;
    double manaLeechEventBonus = 0;
    double onslaught = 0, onslaughtBase = 0, onslaughtBonus = 0, onslaughtEventBonus = 0;
    double cleavePercent = 0;
    // Bare numbers with no key of their own, so the position in the vector is all that tells the
    // entries apart.
    std::vector<uint16_t> perfectShotDamage;
    uint16_t flatDamage = 0, flatDamageBase = 0, flatDamageWheel = 0;
    uint16_t weaponAttack = 0, weaponFlatModifier = 0, weaponDamage = 0;
    uint8_t weaponSkillType = 0;
    uint16_t weaponSkillLevel = 0, weaponSkillModifier = 0;
    uint8_t weaponElement = 0;
    double weaponElementDamage = 0;
    uint8_t weaponElementType = 0;
    std::vector<AccuracyStep> weaponAccuracy;
    double damagePowerfulFoes = 0;
    std::vector<TargetDamage> damageSpecificTargets;
    std::vector<ElementValue> damageElements;
    double offensiveRuneDamage = 0, autoAttackDamage = 0;
    std::vector<ElementValue> critDamageElements;
    double critDamageOffensiveRunes = 0, critDamageAutoAttack = 0;
    uint16_t lifeGainHit = 0, manaGainHit = 0, lifeGainKill = 0, manaGainKill = 0;
    std::vector<SkillBonus> extraDamageSkills, extraDamageSpells, extraHealingSpells;
    double damageHighHp = 0, damageLowHp = 0, armorPenetration = 0;
    std::vector<ElementValue> elementalPierce;
};

// The four dodge fields also exist in the misc page. The two records hold separate copies and
// nothing here keeps them equal.
struct CyclopediaCharacterDefenceStats
{
    double dodgeTotal = 0, dodgeBase = 0, dodgeBonus = 0, dodgeWheel = 0;
    uint32_t magicShieldCapacity = 0;
    uint16_t magicShieldCapacityFlat = 0;
    double magicShieldCapacityPercent = 0;
    uint16_t reflectPhysical = 0, armor = 0, defense = 0, defenseEquipment = 0;
    uint8_t defenseSkillType = 0;
    uint16_t shieldingSkill = 0, defenseWheel = 0;
    double mitigation = 0, mitigationBase = 0, mitigationEquipment = 0, mitigationShield = 0;
    double mitigationWheel = 0, mitigationCombatTactics = 0;
    std::vector<ElementValue> resistances;
};

struct CyclopediaCharacterMiscStats
{
    double momentumTotal = 0, momentumBase = 0, momentumBonus = 0, momentumWheel = 0;
    double dodgeTotal = 0, dodgeBase = 0, dodgeBonus = 0, dodgeWheel = 0;
    double damageReflectionTotal = 0, damageReflectionBase = 0, damageReflectionBonus = 0;
    uint8_t haveBlesses = 0, totalBlesses = 0;
    std::vector<TimedBonus> concoctions, activeFoods;
    std::vector<AugmentEntry> weaponProficiencyAugments, wheelAugments, equippedAugments;
};

// The tier stands beside the id, so a search by itemId alone cannot tell two tiers of an item
// apart.
struct ItemSummaryEntry
{
    uint16_t itemId = 0;
    uint8_t tier = 0;
    uint32_t amount = 0;
};

// A row does not record where the item lies; that is known only from which of the five lists it is
// in.
struct CyclopediaCharacterItemSummary
{
    std::vector<ItemSummaryEntry> inventory, store, stash, depot, inbox;
};

// The outfit's colours, then the mount's; 0 when the page sends none.
struct CyclopediaCharacterColors
{
    uint8_t lookHead = 0, lookBody = 0, lookLegs = 0, lookFeet = 0;
    uint8_t lookMountHead = 0, lookMountBody = 0, lookMountLegs = 0, lookMountFeet = 0;
};

struct CharacterOutfitEntry
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t addons = 0;
    uint8_t type = 0;
    uint32_t isCurrent = 0;
};

// Keyed by mountId where outfits and familiars use lookType, and without addons, hence a type of
// its own.
struct CharacterMountEntry
{
    uint16_t mountId = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;
};

struct CharacterFamiliarEntry
{
    uint16_t lookType = 0;
    std::string name;
    uint8_t type = 0;
    uint32_t isCurrent = 0;
};

struct RecentDeathEntry
{
    uint32_t timestamp = 0;
    std::string cause;
};

struct RecentPvpKillEntry
{
    uint32_t timestamp = 0;
    std::string description;
    uint8_t status = 0;
};
