#pragma once

// A thing type's trade records as Lua tables with named fields, for bindings.
// Scripts only read them: there is no conversion back.

#include "client/assets/RaceType.h"
#include "client/assets/ThingType.h"
#include "framework/lua/LuaBindings.h"

// {category, name, requiredLevel, restrictVocation, showAs, tradeAs}
int luavalue_push(const MarketData& market);
// {name, location, salePrice, buyPrice, currencyObjectTypeId,
// currencyQuestFlagDisplayName}; a list of them is an array.
int luavalue_push(const NpcSaleData& sale);
// {raceId, name, outfit, category, hasCategory, boss}; a list of them is an
// array.
int luavalue_push(const RaceType& race);
