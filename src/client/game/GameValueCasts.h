#pragma once

// The game's small records as Lua tables with named fields, for script events
// and bindings. Each push leaves exactly one fresh table.

#include "client/game/GameRecords.h"
#include "framework/lua/LuaBindings.h"

// {killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining, skullTime}
int luavalue_push(const UnjustifiedPoints& points);
// {npcIds = {id, ...}, buttons = {{id, text}, ...}}
int luavalue_push(const NpcChatWindowData& window);
// {inspectionType, creatureId, name, item, imbuements = {id, ...},
// descriptions = {{key, value}, ...}}
int luavalue_push(const ItemInspection& inspection);
// {inspectionType, creatureId, inventoryItems, playerName, outfit,
// playerDescriptions}; each inventory item as {slot, name, item, imbuements,
// descriptions}, its slot the entry's inspectionType.
int luavalue_push(const CharacterInspection& inspection);
