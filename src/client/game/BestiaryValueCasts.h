#pragma once

// The bestiary, charm and bosstiary records as Lua tables, keys spelled as
// the scripts know them. Each push leaves exactly one fresh table.

#include "client/game/BestiaryRecords.h"
#include "framework/lua/LuaBindings.h"

// {race, bestClass, count, unlockedCount}
int luavalue_push(const BestiaryRaceData& entry);
// {id, currentLevel, occurrence, creatureAnimusMasteryBonus}
int luavalue_push(const BestiaryOverviewMonster& entry);
// {itemId, diffculty, specialEvent, name, amount}
int luavalue_push(const BestiaryLootItem& entry);
// From level 2 the combat values, from level 3 also "combat" (element + 1 to
// value) and "location".
int luavalue_push(const BestiaryMonsterData& page);
int luavalue_push(const CharmData& charm);
int luavalue_push(const BestiaryCharmsData& charms);
// {raceId, category, kills, isTrackerActived}
int luavalue_push(const BosstiaryData& entry);
// {bossRaceId, cooldownTime}
int luavalue_push(const BossCooldownData& entry);
int luavalue_push(const BosstiarySlotData& slot);
// A slot's data key is present only when the slot holds one.
int luavalue_push(const BosstiarySlotsData& slots);
