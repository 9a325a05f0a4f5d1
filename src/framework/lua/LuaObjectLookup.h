#pragma once

// The lookup of the handler an object's field holds, as a script reads
// object[field] (LuaObjectLookup.cpp).

struct lua_State;
struct LuaClassInfo;

// At state creation: the Lua function that finds a handler, and the tables it
// knows classes by.
void installObjectLookup(lua_State* state);

// At registration: the class's index closure and its fast metatable become
// known to the lookup.
void noteClassMetatables(lua_State* state, const LuaClassInfo& info);
