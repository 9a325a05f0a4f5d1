#include "framework/lua/LuaClassWatch.h"

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaStateData.h"

#include <string_view>

#include <absl/container/flat_hash_map.h>

namespace {

bool isGetterName(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string_view(text, length).starts_with("get_");
}

bool isKey(lua_State* state, int index, std::string_view name)
{
    if (lua_type(state, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string_view(text, length) == name;
}

bool descendsFrom(const LuaClassInfo& info, const LuaClassInfo& ancestor)
{
    for (const LuaClassInfo* c = &info; c; c = c->base) {
        if (c == &ancestor)
            return true;
    }
    return false;
}

// The class and every class below it leave their fast metatables for good;
// objects wearing one change to the class metatable.
void leaveFastMetatables(LuaClassInfo& changed)
{
    absl::flat_hash_map<const void*, int> slowed; // fast metatable -> class metatable
    for (const auto& info : g_luaStateData.classes) {
        if (info->fast && descendsFrom(*info, changed)) {
            info->fast = false;
            slowed.emplace(info->fastMetatable, info->metatableRef);
        }
    }
    if (slowed.empty())
        return;
    lua_State* state = g_lua.getCurrentState();
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectUserdata);
    lua_pushnil(state);
    while (lua_next(state, -2)) { // cache, key, userdata
        if (lua_getmetatable(state, -1)) {
            const auto it = slowed.find(lua_topointer(state, -1));
            lua_pop(state, 1);
            if (it != slowed.end()) {
                lua_rawgeti(state, LUA_REGISTRYINDEX, it->second);
                lua_setmetatable(state, -2);
            }
        }
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
}

int absoluteStackIndex(lua_State* state, int index)
{
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + index + 1;
}

// The class of the value at index when it is a class table, or the view of a
// class table's metatable (view tells which), and which of the class's tables
// it stands for; null for any other value.
LuaClassInfo* classTableAt(lua_State* state, int index, ClassTable& kind, bool& view)
{
    index = absoluteStackIndex(state, index);
    const void* table = lua_topointer(state, index);
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.classTables);
    lua_pushvalue(state, index);
    lua_rawget(state, -2);
    view = lua_istable(state, -1);
    if (view) { // the class table it stands for
        table = lua_topointer(state, -1);
        lua_rawget(state, -2);
    }
    auto* info = static_cast<LuaClassInfo*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    if (!info)
        return nullptr;
    for (const ClassTable candidate : {ClassTable::Methods, ClassTable::FieldMethods, ClassTable::Metatable}) {
        if (info->table(candidate) == table)
            kind = candidate;
    }
    return info;
}

// A class table got a new entry (stack: table, key, value) by assignment or
// by rawset: stored as its metatable's view says, what it changes is seen.
void classTableWritten(LuaClassInfo& info, ClassTable kind)
{
    lua_State* state = g_lua.getCurrentState();
    lua_settop(state, 3);
    ++LuaObject::lookupVersion;
    // The __newindex a script gave the table through the view comes first.
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.scriptMetatableRef(kind));
    lua_getfield(state, -1, "__newindex");
    lua_remove(state, -2);
    if (lua_isnil(state, -1)) {
        lua_pop(state, 1);
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_rawset(state, 1);
    } else if (lua_isfunction(state, -1)) {
        lua_pushvalue(state, 1);
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_call(state, 3, 0);
    } else {
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_settable(state, -3);
        lua_pop(state, 1);
    }
    if (kind == ClassTable::FieldMethods && isGetterName(state, 2)) {
        leaveFastMetatables(info);
    } else if (kind == ClassTable::Metatable && info.fast) {
        // Everything but the index reaches the fast metatable too.
        if (isKey(state, 2, "__index")) {
            leaveFastMetatables(info);
        } else {
            lua_rawgeti(state, LUA_REGISTRYINDEX, info.fastMetatableRef);
            lua_pushvalue(state, 2);
            lua_pushvalue(state, 3);
            lua_rawset(state, -3);
            lua_pop(state, 1);
        }
    }
}

// A write through the view of a class table's metatable (stack: view, key,
// value): the script's picture of the metatable and the metatable itself
// take it, but for the entries the watch keeps for itself.
void viewWritten(LuaClassInfo& info, ClassTable kind)
{
    lua_State* state = g_lua.getCurrentState();
    lua_settop(state, 3);
    ++LuaObject::lookupVersion;
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.scriptMetatableRef(kind));
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, -3);
    lua_pop(state, 1);
    if (!isKey(state, 2, "__newindex") && !isKey(state, 2, "__metatable")) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, info.watchedMetatableRef(kind));
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_rawset(state, -3);
        lua_pop(state, 1);
    }
    // As a new metatable would.
    leaveFastMetatables(info);
}

// rawset on a class table or a view: (table, key, value).
int watchedRawset(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    lua_settop(state, 3);
    ClassTable kind = ClassTable::Methods;
    bool view = false;
    LuaClassInfo* info = classTableAt(state, 1, kind, view);
    if (!info)
        return 0;
    if (view)
        viewWritten(*info, kind);
    else
        classTableWritten(*info, kind);
    lua_settop(state, 1);
    return 1;
}

// setmetatable or debug.setmetatable on a class table (argument 1, the
// metatable argument 2): the table takes it, and from then on is no longer
// watched.
int classTableChanged(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    lua_settop(state, 2);
    const int type = lua_type(state, 2);
    luaL_argcheck(state, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
    ClassTable kind = ClassTable::Methods;
    bool view = false;
    if (LuaClassInfo* info = classTableAt(state, 1, kind, view)) {
        ++LuaObject::lookupVersion;
        lua_pushvalue(state, 2);
        lua_setmetatable(state, 1);
        // A view given a metatable of its own only stops showing the class
        // table's metatable.
        if (!view)
            leaveFastMetatables(*info);
    }
    lua_settop(state, 1);
    return 1;
}

// debug.setmetatable gave an object's userdata (argument 1) another metatable.
int userdataDressed(LuaInterface* lua)
{
    if (lua->toObjectSlot(1)) {
        ++LuaObject::lookupVersion;
        static_cast<ObjectUserdata*>(lua_touserdata(lua->getCurrentState(), 1))->dressedByScript = true;
        g_luaStateData.userdataDressed = true;
    }
    return 0;
}

// Lua runs this with the table of class tables and the natives above. Class
// tables and the views of their metatables are known by the table of class
// tables; getmetatable answers the view of a class table's metatable, through
// its __metatable, and so does debug.getmetatable.
constexpr std::string_view WatchScript = R"(
local classTables, changed, written, dressed = ...
local setmetatable, rawset, getmetatable = setmetatable, rawset, getmetatable
_G.setmetatable = function(t, mt)
    if classTables[t] ~= nil then return changed(t, mt) end
    return setmetatable(t, mt)
end
_G.rawset = function(t, k, v)
    if classTables[t] ~= nil then return written(t, k, v) end
    return rawset(t, k, v)
end
local debug = debug
if type(debug) == 'table' and debug.setmetatable then
    local debugSetmetatable, debugGetmetatable = debug.setmetatable, debug.getmetatable
    debug.setmetatable = function(o, mt)
        if classTables[o] ~= nil then
            changed(o, mt)
            return true
        end
        local result = debugSetmetatable(o, mt)
        if type(o) == 'userdata' then dressed(o) end
        return result
    end
    if debugGetmetatable then
        debug.getmetatable = function(o)
            if classTables[o] ~= nil then return getmetatable(o) end
            return debugGetmetatable(o)
        end
    end
end
)";

}

void installClassTableWatch(lua_State* state)
{
    const ScopedLuaState scope(g_lua, state);
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_pushvalue(state, -1);
    g_luaStateData.refs.classTables = luaL_ref(state, LUA_REGISTRYINDEX);

    if (luaL_loadbuffer(state, WatchScript.data(), WatchScript.size(), "=class tables") != 0)
        throw LuaException(g_lua.popString(), 0);
    lua_insert(state, -2);
    g_lua.pushNativeFunction(&classTableChanged);
    g_lua.pushNativeFunction(&watchedRawset);
    g_lua.pushNativeFunction(&userdataDressed);
    if (lua_pcall(state, 4, 0, 0) != 0)
        throw LuaException(g_lua.popString(), 0);
}

void watchClassTables(lua_State* state, LuaClassInfo& info)
{
    // stack: methods, fieldmethods, metatable
    ++LuaObject::lookupVersion;
    LuaClassInfo* const watched = &info;
    info.metatable = lua_topointer(state, -1);
    lua_pushvalue(state, -3);
    info.methodsRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, -2);
    info.fieldMethodsRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, -1);
    info.metatableRef = luaL_ref(state, LUA_REGISTRYINDEX);
    info.methods = lua_topointer(state, -3);
    info.fieldMethods = lua_topointer(state, -2);

    // Each class table gets a metatable of the watch's own: it sees the new
    // entries of the table, and scripts reach it only through its view, an
    // empty table whose reads show the script's picture of the metatable and
    // whose writes reach both.
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.classTables); // ..., classTables
    const auto watch = [state, watched](int tableIndex, ClassTable kind) {
        const int table = absoluteStackIndex(state, tableIndex);
        // The script's picture: what the metatable held so far.
        lua_newtable(state);
        const int picture = lua_gettop(state);
        if (lua_getmetatable(state, table)) {
            lua_pushnil(state);
            while (lua_next(state, -2)) {
                lua_pushvalue(state, -2);
                lua_insert(state, -2);
                lua_rawset(state, picture);
            }
            lua_pop(state, 1);
        }
        lua_pushvalue(state, picture);
        watched->scriptMetatableRefs[static_cast<int>(kind)] = luaL_ref(state, LUA_REGISTRYINDEX);

        // The view.
        lua_newtable(state);
        const int view = lua_gettop(state);
        lua_createtable(state, 0, 2);
        lua_pushvalue(state, picture);
        lua_setfield(state, -2, "__index");
        g_lua.pushNativeFunction([watched, kind](LuaInterface*) {
            viewWritten(*watched, kind);
            return 0;
        });
        lua_setfield(state, -2, "__newindex");
        lua_setmetatable(state, view);

        // The metatable itself.
        lua_newtable(state);
        lua_pushnil(state);
        while (lua_next(state, picture)) {
            lua_pushvalue(state, -2);
            lua_insert(state, -2);
            lua_rawset(state, -4);
        }
        g_lua.pushNativeFunction([watched, kind](LuaInterface*) {
            classTableWritten(*watched, kind);
            return 0;
        });
        lua_setfield(state, -2, "__newindex");
        lua_pushvalue(state, view);
        lua_setfield(state, -2, "__metatable");
        g_luaStateData.watchedMetatables.insert(lua_topointer(state, -1));
        lua_pushvalue(state, -1);
        watched->watchedMetatableRefs[static_cast<int>(kind)] = luaL_ref(state, LUA_REGISTRYINDEX);
        lua_setmetatable(state, table);

        // Both the table and its view are known as the class's.
        lua_pushvalue(state, view);
        lua_pushvalue(state, table);
        lua_rawset(state, -5); // classTables[view] = table
        lua_pushvalue(state, table);
        lua_pushlightuserdata(state, watched);
        lua_rawset(state, -5); // classTables[table] = class
        lua_pop(state, 2); // picture, view
    };
    watch(-4, ClassTable::Methods);
    watch(-3, ClassTable::FieldMethods);
    watch(-2, ClassTable::Metatable);
    lua_pop(state, 1);

    // The fast metatable: the metatable's entries, the methods table as the
    // index, and the class metatable as what getmetatable answers.
    lua_createtable(state, 0, 10);
    lua_pushnil(state);
    while (lua_next(state, -3)) { // ..., metatable, fast, key, value
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, -4);
    }
    lua_pushvalue(state, -4);
    lua_setfield(state, -2, "__index");
    lua_pushvalue(state, -2);
    lua_setfield(state, -2, "__metatable");
    info.fastMetatable = lua_topointer(state, -1);
    info.fastMetatableRef = luaL_ref(state, LUA_REGISTRYINDEX);
}
