#pragma once

// The forge's records as Lua tables; prices arrive whole.

#include "client/game/ForgeRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const ForgeTierPrice& price);
int luavalue_push(const ForgeClassPrices& prices);
int luavalue_push(const ForgeFusionGrade& grade);
// The convergence dust keys only with convergence.
int luavalue_push(const ForgeData& data);
int luavalue_push(const ForgeResultData& result);
int luavalue_push(const ForgeItem& item);
int luavalue_push(const ForgeTransfer& transfer);
int luavalue_push(const ForgeOpenData& data);
int luavalue_push(const ForgeHistoryEntry& entry);
