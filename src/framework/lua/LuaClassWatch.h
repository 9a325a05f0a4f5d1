#pragma once

// Keeps the fast metatable of a class honest. Objects wearing it find methods
// through the methods table alone, which is exact only while no field getter
// can exist for the class and its class tables keep the metatables the
// registration gave them. Every way a script changes that (assigning or rawset
// of a "get_" field method, setmetatable on a class table, rawset or a new
// entry on the class metatable) moves the class, and the classes below it,
// back to the class metatable for good. Those changes, a new entry in any
// class table and a class's registration also move
// LuaObject::classTablesVersion.

struct lua_State;
struct LuaClassInfo;

// At state creation, before classes are registered: the table of class tables
// and the watching forms of setmetatable, rawset and debug.setmetatable.
void installClassTableWatch(lua_State* state);

// At registration, with the class's methods, field-methods and metatable
// tables on the top of the stack (in that order); makes the fast metatable.
void watchClassTables(lua_State* state, LuaClassInfo& info);
