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
