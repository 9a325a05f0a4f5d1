#pragma once

#include "framework/lua/LuaBindings.h"

#include <string_view>

// Sets one named field of the table on top of the stack to a value converted
// by its own push: integers of every width whole, records as their tables.
// The table is a record's own, just made and without a metatable, so the
// field is set raw.
template<typename T>
void setRecordField(std::string_view name, const T& value)
{
    g_lua.pushString(name);
    luavalue_push(value);
    g_lua.rawSet(-3);
}
