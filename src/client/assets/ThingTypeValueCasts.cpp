/*
 * Turns trade and race records into Lua tables, one luavalue_push overload per record type. An
 * overload creates its table first, then pushes a value and names it with setField, so the table
 * stays just below the value being stored and is the one result left on the stack.
 */
#include "client/assets/ThingTypeValueCasts.h"

#include "client/core/ThingValueCasts.h"

namespace {

void setStringField(std::string_view name, std::string_view value)
{
    g_lua.pushString(value);
    g_lua.setField(name);
}

// Unsigned 32-bit values keep their value: an int field would turn the upper
// half negative.
void setUnsignedField(std::string_view name, uint32_t value)
{
    // Pushed as an unsigned 32-bit value: 4294967295 stays itself, where an int would give -1.
    luavalue_push(value);
    g_lua.setField(name);
}

}

int luavalue_push(const MarketData& market)
{
    g_lua.createTable(0, 6);
    setIntegerField("category", market.category);
    setStringField("name", market.name);
    setIntegerField("requiredLevel", market.requiredLevel);
    setIntegerField("restrictVocation", market.restrictVocation);
    setIntegerField("showAs", market.showAs);
    setIntegerField("tradeAs", market.tradeAs);
    return 1;
}

int luavalue_push(const NpcSaleData& sale)
{
    g_lua.createTable(0, 6);
    setStringField("name", sale.name);
    setStringField("location", sale.location);
    setUnsignedField("salePrice", sale.salePrice);
    setUnsignedField("buyPrice", sale.buyPrice);
    setUnsignedField("currencyObjectTypeId", sale.currencyObjectTypeId);
    setStringField("currencyQuestFlagDisplayName", sale.currencyQuestFlagDisplayName);
    return 1;
}

int luavalue_push(const RaceType& race)
{
    g_lua.createTable(0, 6);
    setUnsignedField("raceId", race.raceId);
    setStringField("name", race.name);
    // The nested push leaves one value above the race table, and setField moves it into that
    // table.
    luavalue_push(race.outfit);
    g_lua.setField("outfit");
    setIntegerField("category", static_cast<int32_t>(race.category));
    g_lua.pushBoolean(race.hasCategory);
    g_lua.setField("hasCategory");
    g_lua.pushBoolean(race.boss);
    g_lua.setField("boss");
    return 1;
}
