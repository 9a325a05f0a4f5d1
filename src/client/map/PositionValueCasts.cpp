/*
 * Converts positions to and from Lua tables, field by field, through the shared g_lua state.
 */
#include "client/map/PositionValueCasts.h"

int luavalue_push(const Position& position)
{
    if (!position.isDefined()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setIntegerField("x", position.x);
    setIntegerField("y", position.y);
    setIntegerField("z", position.z);
    return 1;
}

bool luavalue_cast(int index, Position& position)
{
    // The nil pushed for an undefined position is refused here too, and position keeps its value.
    if (!g_lua.isTable(index))
        return false;
    // Every coordinate is overwritten: a table without z is floor 0.
    position.x = integerField("x", index);
    position.y = integerField("y", index);
    // Keeps the low eight bits: 256 reads as floor 0.
    position.z = static_cast<uint8_t>(integerField("z", index));
    return true;
}
