#pragma once

// Helpers of the record conversions: each sets one key of the table on top
// of the stack. That table is always one the conversion has just made, with
// no metatable, so keys are written raw: a page of offers sets thousands.

#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaValueCasts.h"

#include <string_view>
#include <vector>

namespace recordfields {

// Integers of every width arrive whole, as the value conversions push them.
template<typename T>
void set(std::string_view name, const T& value)
{
    lua_State* state = g_lua.getCurrentState();
    lua_pushlstring(state, name.data(), name.size());
    luavalue_push(value);
    lua_rawset(state, -3);
}

// An array sized to its elements, each pushed by push(element) at 1..n.
template<typename T, typename Push>
void setArray(std::string_view name, const std::vector<T>& values, Push push)
{
    lua_State* state = g_lua.getCurrentState();
    lua_pushlstring(state, name.data(), name.size());
    g_lua.createTable(static_cast<int>(values.size()), 0);
    int index = 0;
    for (const T& value : values) {
        push(value);
        g_lua.rawSeti(++index);
    }
    lua_rawset(state, -3);
}

}
