#include "framework/lua/LuaClassWatch.h"

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaStateData.h"

#include <string_view>

#include <absl/container/flat_hash_map.h>

namespace {

// Which of its class's tables a class table is.
enum class ClassTable { Methods, FieldMethods, Metatable };

ClassTable kindOf(const LuaClassInfo& info, const void* table)
{
    if (table == info.metatable)
        return ClassTable::Metatable;
    lua_State* state = g_lua.getCurrentState();
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.fieldMethodsRef);
    const bool fieldMethods = lua_topointer(state, -1) == table;
    lua_pop(state, 1);
    return fieldMethods ? ClassTable::FieldMethods : ClassTable::Methods;
}

bool isGetterName(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string_view(text, length).starts_with("get_");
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

// A class table got a new entry (stack: table, key, value), by assignment or
// by rawset; the entry is stored.
void classTableWritten(LuaClassInfo& info, ClassTable kind)
{
    ++LuaObject::classTablesVersion;
    lua_State* state = g_lua.getCurrentState();
    lua_settop(state, 3);
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, 1);
    if (kind == ClassTable::FieldMethods && isGetterName(state, 2)) {
        leaveFastMetatables(info);
    } else if (kind == ClassTable::Metatable && info.fast) {
        // Everything but the index reaches the fast metatable too.
        size_t length = 0;
        const char* key = lua_type(state, 2) == LUA_TSTRING ? lua_tolstring(state, 2, &length) : nullptr;
        if (key && std::string_view(key, length) == "__index") {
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

// The class that a class table belongs to, or null for any other value.
LuaClassInfo* classOfTable(lua_State* state, int index)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.classTables);
    lua_pushvalue(state, index);
    lua_rawget(state, -2);
    auto* info = static_cast<LuaClassInfo*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    return info;
}

// setmetatable or debug.setmetatable was called on a class table (argument 1).
int classTableChanged(LuaInterface* lua)
{
    if (LuaClassInfo* info = classOfTable(lua->getCurrentState(), 1)) {
        ++LuaObject::classTablesVersion;
        leaveFastMetatables(*info);
    }
    return 0;
}

// rawset on a class table: (table, key, value).
int classTableRawset(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    if (LuaClassInfo* info = classOfTable(state, 1))
        classTableWritten(*info, kindOf(*info, lua_topointer(state, 1)));
    return 0;
}

// debug.setmetatable gave an object's userdata (argument 1) another metatable.
int userdataDressed(LuaInterface* lua)
{
    if (lua->toObjectSlot(1)) {
        ++LuaObject::classTablesVersion;
        static_cast<ObjectUserdata*>(lua_touserdata(lua->getCurrentState(), 1))->dressedByScript = true;
        g_luaStateData.userdataDressed = true;
    }
    return 0;
}

// Lua runs this with the table of class tables and the natives above.
constexpr std::string_view WatchScript = R"(
local classTables, changed, written, dressed = ...
local setmetatable, rawset = setmetatable, rawset
_G.setmetatable = function(t, mt)
    local result = setmetatable(t, mt)
    if classTables[t] ~= nil then changed(t) end
    return result
end
_G.rawset = function(t, k, v)
    if classTables[t] ~= nil then
        written(t, k, v)
        return t
    end
    return rawset(t, k, v)
end
local debug = debug
if type(debug) == 'table' and debug.setmetatable then
    local debugSetmetatable = debug.setmetatable
    debug.setmetatable = function(o, mt)
        local result = debugSetmetatable(o, mt)
        if classTables[o] ~= nil then
            changed(o)
        elseif type(o) == 'userdata' then
            dressed(o)
        end
        return result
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
    g_lua.pushNativeFunction(&classTableRawset);
    g_lua.pushNativeFunction(&userdataDressed);
    if (lua_pcall(state, 4, 0, 0) != 0)
        throw LuaException(g_lua.popString(), 0);
}

void watchClassTables(lua_State* state, LuaClassInfo& info)
{
    // stack: methods, fieldmethods, metatable
    ++LuaObject::classTablesVersion;
    LuaClassInfo* const watched = &info;
    info.metatable = lua_topointer(state, -1);
    lua_pushvalue(state, -3);
    info.methodsRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, -2);
    info.fieldMethodsRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, -1);
    info.metatableRef = luaL_ref(state, LUA_REGISTRYINDEX);

    // New entries of every class table are seen.
    const auto pushWriteHook = [state, watched](ClassTable kind) {
        g_lua.pushNativeFunction([watched, kind](LuaInterface*) {
            classTableWritten(*watched, kind);
            return 0;
        });
        lua_setfield(state, -2, "__newindex");
    };
    if (!lua_getmetatable(state, -3))
        lua_newtable(state);
    pushWriteHook(ClassTable::Methods);
    lua_setmetatable(state, -4);
    if (!lua_getmetatable(state, -2))
        lua_newtable(state);
    pushWriteHook(ClassTable::FieldMethods);
    lua_setmetatable(state, -3);
    lua_createtable(state, 0, 1);
    pushWriteHook(ClassTable::Metatable);
    lua_setmetatable(state, -2);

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

    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.classTables);
    for (int index : {-4, -3, -2}) {
        lua_pushvalue(state, index);
        lua_pushlightuserdata(state, watched);
        lua_rawset(state, -3);
    }
    lua_pop(state, 1);
}
