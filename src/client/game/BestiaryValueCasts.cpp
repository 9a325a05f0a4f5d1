/*
 * Builds the Lua tables in which scripts receive the bestiary, charm and bosstiary records. Each
 * push creates one table, fills it by name and returns 1, the number of values left on the stack.
 * Larger records nest smaller ones: a monster page holds its loot, the charms record its charms,
 * and the slots record up to three slot tables. Fields tied to a monster's level or to a filled
 * slot are left out when they do not apply, so scripts find nil there.
 */
#include "client/game/BestiaryValueCasts.h"

#include "client/game/RecordFields.h"

using recordfields::set;
using recordfields::setArray;

namespace {

// The two hints only presize the tables. A monster page has 12 to 21 keys and the slots table 12
// to 15; Lua grows a table that needs more.
constexpr int MonsterPageHint = 16;
constexpr int BosstiarySlotsHint = 13;
// The current level from which a page shows its combat figures, and below it the level that adds
// the element map and the location.
constexpr uint8_t CombatValuesLevel = 2;
constexpr uint8_t CombatMapLevel = 3;

// Writes one slot as flat keys of the table being built. The caller passes the key names because
// they follow no common pattern: the today slot's id goes out as boostedBossId.
void setSlot(std::string_view unlockedKey, std::string_view idKey, std::string_view dataKey,
             const BosstiarySlot& slot)
{
    set(unlockedKey, slot.unlocked);
    set(idKey, slot.bossId);
    // The flag and the id are set even for a locked or empty slot; only the data key is missing
    // then. An empty optional must not be dereferenced.
    if (slot.data)
        set(dataKey, *slot.data);
}

}

int luavalue_push(const BestiaryRaceData& entry)
{
    g_lua.createTable(0, 4);
    set("race", entry.race);
    set("bestClass", entry.bestClass);
    set("count", entry.count);
    set("unlockedCount", entry.unlockedCount);
    return 1;
}

int luavalue_push(const BestiaryOverviewMonster& entry)
{
    g_lua.createTable(0, 4);
    set("id", entry.id);
    set("currentLevel", entry.currentLevel);
    set("occurrence", entry.occurrence);
    set("creatureAnimusMasteryBonus", entry.creatureAnimusMasteryBonus);
    return 1;
}

int luavalue_push(const BestiaryLootItem& entry)
{
    g_lua.createTable(0, 5);
    set("itemId", entry.itemId);
    set("diffculty", entry.difficulty);
    set("specialEvent", entry.specialEvent);
    set("name", entry.name);
    set("amount", entry.amount);
    return 1;
}

int luavalue_push(const BestiaryMonsterData& page)
{
    // Scripts look fields up by these exact keys, which are not always the member names: className
    // goes out as class. Changing a key makes scripts that use it read nil.
    g_lua.createTable(0, MonsterPageHint);
    set("id", page.id);
    set("class", page.className);
    set("currentLevel", page.currentLevel);
    set("AnimusMasteryPoints", page.animusMasteryPoints);
    set("AnimusMasteryBonus", page.animusMasteryBonus);
    set("killCounter", page.killCounter);
    set("thirdDifficulty", page.thirdDifficulty);
    set("secondUnlock", page.secondUnlock);
    set("lastProgressKillCount", page.lastProgressKillCount);
    set("difficulty", page.difficulty);
    set("ocorrence", page.occurrence);
    // The callback returns nothing and hands its element over on the stack, so it must leave
    // exactly one value there.
    setArray("loot", page.loot, [](const BestiaryLootItem& item) { luavalue_push(item); });
    // Level 1 stops at the 12 keys above, level 2 adds these seven, and level 3 adds combat and
    // location as well.
    if (page.currentLevel >= CombatValuesLevel) {
        set("charmValue", page.charmValue);
        set("attackMode", page.attackMode);
        set("maxHealth", page.maxHealth);
        set("experience", page.experience);
        set("speed", page.speed);
        set("armor", page.armor);
        set("mitigation", page.mitigation);
    }
    if (page.currentLevel >= CombatMapLevel) {
        g_lua.createTable(static_cast<int>(page.combat.size()), 0);
        for (const auto& [element, value] : page.combat) {
            // Value first, then the store, which takes it off the stack so that the combat table
            // is on top again for the next element.
            luavalue_push(value);
            // Elements count from 0 and Lua arrays from 1, so element 0 lands at key 1. Elements
            // missing from the map leave gaps: elements 0 and 3 fill keys 1 and 4, and a script
            // should not rely on the table's length.
            g_lua.rawSeti(element + 1);
        }
        // An empty map still sets an empty table, so from level 3 on scripts can loop over it
        // without a nil check.
        g_lua.setField("combat");
        set("location", page.location);
    }
    return 1;
}

int luavalue_push(const CharmData& charm)
{
    g_lua.createTable(0, 10);
    set("id", charm.id);
    set("name", charm.name);
    set("description", charm.description);
    set("unlockPrice", charm.unlockPrice);
    set("unlocked", charm.unlocked);
    set("asignedStatus", charm.assignedStatus);
    set("raceId", charm.raceId);
    set("removeRuneCost", charm.removeRuneCost);
    set("availableCharmSlots", charm.availableCharmSlots);
    set("tier", charm.tier);
    return 1;
}

int luavalue_push(const BestiaryCharmsData& charms)
{
    g_lua.createTable(0, 5);
    set("points", charms.points);
    set("resetAllCharmsCost", charms.resetAllCharmsCost);
    set("availableCharmSlots", charms.availableCharmSlots);
    setArray("charms", charms.charms, [](const CharmData& charm) { luavalue_push(charm); });
    // A plain array of race ids, unlike the charms above, which are tables.
    setArray("finishedMonsters", charms.finishedMonsters, [](uint16_t raceId) { luavalue_push(raceId); });
    return 1;
}

int luavalue_push(const BosstiaryData& entry)
{
    // isTrackerActived is a byte, not a bool. Lua counts the number 0 as true, so a script has to
    // compare it with 0.
    g_lua.createTable(0, 4);
    set("raceId", entry.raceId);
    set("category", entry.category);
    set("kills", entry.kills);
    set("isTrackerActived", entry.isTrackerActived);
    return 1;
}

int luavalue_push(const BossCooldownData& entry)
{
    g_lua.createTable(0, 2);
    set("bossRaceId", entry.bossRaceId);
    set("cooldownTime", entry.cooldownTime);
    return 1;
}

int luavalue_push(const BosstiarySlotData& slot)
{
    g_lua.createTable(0, 7);
    set("bossRace", slot.bossRace);
    set("killCount", slot.killCount);
    set("lootBonus", slot.lootBonus);
    set("killBonus", slot.killBonus);
    set("bossRaceRepeat", slot.bossRaceRepeat);
    set("removePrice", slot.removePrice);
    set("inactive", slot.inactive);
    return 1;
}

int luavalue_push(const BosstiarySlotsData& slots)
{
    g_lua.createTable(0, BosstiarySlotsHint);
    set("playerPoints", slots.playerPoints);
    set("totalPointsNextBonus", slots.totalPointsNextBonus);
    set("currentBonus", slots.currentBonus);
    set("nextBonus", slots.nextBonus);
    setSlot("isSlotOneUnlocked", "bossIdSlotOne", "slotOneData", slots.slotOne);
    setSlot("isSlotTwoUnlocked", "bossIdSlotTwo", "slotTwoData", slots.slotTwo);
    setSlot("isTodaySlotUnlocked", "boostedBossId", "todaySlotData", slots.todaySlot);
    set("bossesUnlocked", slots.bossesUnlocked);
    // An unlocked boss has no push of its own here; its two-field table is built in place and left
    // on the stack as the element.
    setArray("bossesUnlockedData", slots.bossesUnlockedData, [](const BosstiaryUnlockedBoss& boss) {
        g_lua.createTable(0, 2);
        set("bossId", boss.bossId);
        set("bossRace", boss.bossRace);
    });
    return 1;
}
