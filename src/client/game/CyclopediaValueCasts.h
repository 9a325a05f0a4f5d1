#pragma once

// The pages of a character's sheet as Lua tables, keys spelled as the
// scripts know them. Each push leaves exactly one fresh table.

#include "client/game/CyclopediaRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const CyclopediaCharacterGeneralStats& stats);
int luavalue_push(const CyclopediaCharacterCombatStats& stats);
// Sixty keys in a table sized for forty.
int luavalue_push(const CyclopediaCharacterOffenceStats& stats);
int luavalue_push(const CyclopediaCharacterDefenceStats& stats);
int luavalue_push(const CyclopediaCharacterMiscStats& stats);
int luavalue_push(const CyclopediaCharacterItemSummary& summary);
int luavalue_push(const CyclopediaCharacterColors& colors);
int luavalue_push(const CharacterOutfitEntry& entry);
int luavalue_push(const CharacterMountEntry& entry);
int luavalue_push(const CharacterFamiliarEntry& entry);
int luavalue_push(const RecentDeathEntry& entry);
int luavalue_push(const RecentPvpKillEntry& entry);
