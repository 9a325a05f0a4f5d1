#pragma once

// The daily reward wall's records as Lua tables.

#include "client/game/DailyRewardRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const DailyRewardSelectableItem& item);
int luavalue_push(const DailyRewardBundleItem& item);
int luavalue_push(const DailyRewardDay& day);
int luavalue_push(const DailyRewardBonus& bonus);
int luavalue_push(const DailyRewardData& data);
