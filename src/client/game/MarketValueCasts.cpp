/*
 * Flattens a market offer into a Lua array, where a value's place is its only name; holderName is
 * not passed on.
 */
#include "client/game/MarketValueCasts.h"

int luavalue_push(const MarketOffer& offer)
{
    g_lua.createTable(9, 0);
    int index = 0;
    const auto add = [&index](auto value) {
        luavalue_push(value);
        g_lua.rawSeti(++index);
    };
    // The order of these calls is the format: action lands at index 1 and tier at 9, so an
    // insertion shifts every later value.
    add(offer.action);
    add(offer.amount);
    add(offer.counter);
    add(offer.itemId);
    add(offer.price);
    add(offer.state);
    add(offer.timestamp);
    add(offer.requestKind);
    add(offer.tier);
    return 1;
}
