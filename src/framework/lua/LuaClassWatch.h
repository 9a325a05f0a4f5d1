#pragma once

// Watches the class tables (methods, field methods, metatable) of every
// registered class, so that a lookup through them can be remembered. Each
// class table gets a metatable of the watch's own, which sees its new
// entries; scripts reach that metatable only through a view (what getmetatable
// and debug.getmetatable answer), whose writes reach it too. Every change a
// lookup could see, a new entry, a rawset, a write through a view,
// setmetatable or debug.setmetatable on a class table, a script dressing an
// object's userdata, moves LuaObject::lookupVersion. A class table given
// another metatable is no longer watched. The fast metatable of a class stays
// exact by the same watch: a "get_" field method, or a class table's
// metatable written or replaced, moves the class, and the classes below it,
// back to the class metatable for good.

struct lua_State;
struct LuaClassInfo;

// At state creation, before classes are registered: the table of class tables
// and the watching forms of setmetatable, rawset, debug.setmetatable and
// debug.getmetatable.
void installClassTableWatch(lua_State* state);

// At registration, with the class's methods, field-methods and metatable
// tables on the top of the stack (in that order); makes the fast metatable.
void watchClassTables(lua_State* state, LuaClassInfo& info);
