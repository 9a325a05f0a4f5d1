#pragma once

// The fast metatable of a script class: a copy of its metatable ("_mt") worn by
// the objects without fields of their own, whose "__index" is the class's
// methods table itself, so that obj:method() is found by Lua without native
// code. Objects with fields of their own, and every lookup native code makes,
// go by "_mt" itself.
//
// Its one rule, brought about at each update: every key is _mt's, with _mt's
// value (keys _mt lost are gone); "__metatable" is _mt's own, else _mt; and
// "__index" is the table _mt.methods holds while the class qualifies, else
// _mt.__index. A class qualifies while _mt has no metatable, _mt.__index is the
// class's own objectIndex, _mt.methods is a table, and no "get_" key can be
// reached through _mt.fieldmethods and the "__index" tables of its
// metatables, followed to the end. The update runs for a class whenever a new
// object of it reaches scripts, and for every class at invalidateEventCache:
// edits of methods tables reach every object at once, edits of _mt or of a
// field-methods table reach objects already in scripts' hands at the next
// update.

#include <string_view>

struct lua_State;
struct LuaClassInfo;

// At registration, with the class's metatable on the top: makes the copy.
void makeFastMetatable(lua_State* state, LuaClassInfo& info);
void updateFastMetatable(lua_State* state, const LuaClassInfo& info);

// The check of the tests: after every update, the copy is compared with _mt by
// the rule above, computed apart, and a difference is reported to failed
// (which by default ends the process with a fatal line).
struct FastMetatableCheck
{
    static bool enabled;
    static void (*failed)(std::string_view className, std::string_view difference);
};
void checkFastMetatable(lua_State* state, const LuaClassInfo& info);
