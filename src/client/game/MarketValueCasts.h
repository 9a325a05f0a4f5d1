#pragma once

// A market offer as the browse event's array of nine numbers: {action,
// amount, counter, itemId, price, state, timestamp, requestKind, tier}.

#include "client/game/MarketRecords.h"
#include "framework/lua/LuaBindings.h"

int luavalue_push(const MarketOffer& offer);
