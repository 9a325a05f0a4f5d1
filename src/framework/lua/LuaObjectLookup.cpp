#include "framework/lua/LuaObjectLookup.h"

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"

#include <string_view>

// How native code finds the handler an object's field holds: as a script reads
// object[field], by the metatable the object wears (its class metatable in
// place of the fast copy), with the class rules while that metatable's
// "__index" is a class's own index closure: a getter "get_" .. field through
// its "fieldmethods", the object's own fields, its "methods". The walk runs in
// Lua, where a table read costs a fraction of one through the C interface;
// every read that could raise (an "__index" function, a value that is not a
// table) goes through a protected native helper that logs and answers nil, so
// the walk itself never fails.

namespace {

constexpr std::string_view FinderScript = R"(
local objectIndexes, fastCopies, userdataOf, safeGet, callGetter, indexCall, makeUserdata, callHandlers = ...
local rawget, type, getmetatable, registry = rawget, type, debug.getmetatable, debug.getregistry()

-- "get_" .. key by key, made once a key.
local getterNames = {}
local function getterName(key)
    local name = getterNames[key]
    if name == nil then
        name = 'get_' .. key
        getterNames[key] = name
    end
    return name
end

-- t[k] as Lua reads it: a chain of __index tables read raw, anything else
-- through the protected read. The first steps are written out, so that a
-- lookup through the usual chains compiles into the trace of its caller;
-- longer chains go on in a loop, up to the steps Lua allows.
local unrolled = 8
local function getDeep(t, k)
    for _ = unrolled + 1, 100 do
        local v = rawget(t, k)
        if v ~= nil then return v end
        local m = getmetatable(t)
        if m == nil then return nil end
        local i = rawget(m, '__index')
        if i == nil then return nil end
        if type(i) ~= 'table' then return safeGet(t, k) end
        t = i
    end
    return safeGet(t, k)
end
local get
do
    local step = [[
    v = rawget(t, k) if v ~= nil then return v end
    m = getmetatable(t) if m == nil then return nil end
    i = rawget(m, '__index') if i == nil then return nil end
    if type(i) ~= 'table' then return safeGet(t, k) end
    t = i
]]
    local source = 'local rawget, getmetatable, type, safeGet, getDeep = ...\n' ..
        'return function(t, k)\n' ..
        '    if type(t) ~= "table" then return safeGet(t, k) end\n' ..
        '    local v, m, i\n' .. string.rep(step, unrolled) ..
        '    return getDeep(t, k)\nend\n'
    get = loadstring(source, '=[object lookup chain]')(rawget, getmetatable, type, safeGet, getDeep)
end

-- metatable[name]: raw while the metatable has no metatable of its own.
local function field(mt, name)
    if getmetatable(mt) == nil then return rawget(mt, name) end
    return safeGet(mt, name)
end

-- The object's userdata, or nil and the object (a light userdata) to find it
-- by; the registry references of its class metatable and of its fields table
-- (-1 for none); the key. Answers the value and the object's userdata, made
-- when there is something to call with it; nil when the value is nil.
local function find(userdata, object, classMtRef, fieldsRef, key)
    local mt
    if userdata == nil then userdata = userdataOf[object] end
    if userdata ~= nil then
        mt = getmetatable(userdata)
        if mt == nil then return nil end
        mt = fastCopies[mt] or mt
    else
        mt = registry[classMtRef]
    end
    local fields
    if fieldsRef >= 0 then fields = registry[fieldsRef] end
    local index = rawget(mt, '__index')
    local value
    if objectIndexes[index] then
        local fieldmethods = field(mt, 'fieldmethods')
        if fieldmethods ~= nil then
            local getter = get(fieldmethods, getterName(key))
            if getter ~= nil then
                userdata = userdata or makeUserdata(object)
                value = callGetter(getter, userdata)
                if value == nil then return nil end
                return value, userdata
            end
        end
        if fields ~= nil then
            value = rawget(fields, key)
            if value ~= nil then return value, userdata or makeUserdata(object) end
        end
        local methods = field(mt, 'methods')
        if methods == nil then return nil end
        value = get(methods, key)
    elseif index == nil then
        return nil
    elseif type(index) == 'function' then
        userdata = userdata or makeUserdata(object)
        value = indexCall(index, userdata, key)
    else
        value = get(index, key)
    end
    if value == nil then return nil end
    return value, userdata or makeUserdata(object)
end

-- The same lookup, then the call of what it found with the object and the
-- arguments: nothing when nothing was found, else true and the results. One
-- function per count of arguments: a fixed arity keeps them compiled, with
-- the lookup, into one trace (a tail call could not be: the handler would
-- return to the native frame).
local function dispatcher(arguments)
    local names = {}
    for i = 1, arguments do names[i] = 'a' .. i end
    local list = table.concat(names, ', ')
    local source = [[
local find, type, callHandlers = ...
return function(object, classMtRef, fieldsRef, key]] .. (arguments > 0 and ', ' .. list or '') .. [[)
    local handler, userdata = find(nil, object, classMtRef, fieldsRef, key)
    if handler == nil then return end
    if type(handler) == 'function' then return true, handler(userdata]] .. (arguments > 0 and ', ' .. list or '') .. [[) end
    return true, callHandlers(handler, userdata]] .. (arguments > 0 and ', ' .. list or '') .. [[)
end
]]
    return loadstring(source, '=[object dispatch]')(find, type, callHandlers)
end
local dispatch = {}
for arguments = 0, 7 do dispatch[arguments + 1] = dispatcher(arguments) end
-- Any other count.
dispatch[#dispatch + 1] = function(object, classMtRef, fieldsRef, key, ...)
    local handler, userdata = find(nil, object, classMtRef, fieldsRef, key)
    if handler == nil then return end
    if type(handler) == 'function' then return true, handler(userdata, ...) end
    return true, callHandlers(handler, userdata, ...)
end

return find, dispatch
)";

// safeGet(t, k): t[k] under protection, nil when it fails (logged).
int safeGet(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    lua_settop(state, 2);
    safeGetTable(state, 1);
    return 1;
}

// callGetter(getter, object): the getter's one result, as an object read
// calls it.
int callGetter(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    lua_settop(state, 2);
    lua->callHandlers(1, 1);
    // A getter that failed or gave a wrong count leaves the nil on the top.
    lua_pushvalue(state, -1);
    lua_replace(state, 1);
    lua_settop(state, 1);
    return 1;
}

// indexCall(index, object, key): an "__index" function's answer, nil when it
// fails (logged as a failed read).
int indexCall(LuaInterface* lua)
{
    lua_State* state = lua->getCurrentState();
    lua_settop(state, 3);
    if (lua_pcall(state, 2, 1, 0) != 0) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        g_logger.error("Unable to read a lua field: {}", std::string_view(text ? text : "", text ? length : 0));
        lua_settop(state, 0);
        lua_pushnil(state);
    }
    return 1;
}

// callHandlers(handler, object, ...): a table of handlers, or a value that
// cannot be called, as native calls treat them.
int callHandlers(LuaInterface* lua)
{
    return lua->callHandlers(lua_gettop(lua->getCurrentState()) - 1, -1);
}

// makeUserdata(object): the userdata of an object native code is raising an
// event on, made now; nil when no owner holds the object any more.
int makeUserdata(LuaInterface* lua)
{
    auto* object = static_cast<LuaObject*>(lua_touserdata(lua->getCurrentState(), 1));
    if (object) {
        if (const LuaObjectPtr self = object->weak_from_this().lock()) {
            lua->pushScriptObject(self);
            return 1;
        }
    }
    lua_pushnil(lua->getCurrentState());
    return 1;
}

int makeWeakKeyedTable(lua_State* state)
{
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    lua_pushvalue(state, -1);
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

}

void installObjectLookup(lua_State* state)
{
    const ScopedLuaState scope(g_lua, state);
    if (luaL_loadbuffer(state, FinderScript.data(), FinderScript.size(), "=[object lookup]") != 0)
        throw LuaException(g_lua.popString(), 0);
    g_luaStateData.refs.objectIndexes = makeWeakKeyedTable(state);
    g_luaStateData.refs.fastCopies = makeWeakKeyedTable(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectUserdata);
    g_lua.pushNativeFunction(&safeGet);
    g_lua.pushNativeFunction(&callGetter);
    g_lua.pushNativeFunction(&indexCall);
    g_lua.pushNativeFunction(&makeUserdata);
    g_lua.pushNativeFunction(&callHandlers);
    if (lua_pcall(state, 8, 2, 0) != 0)
        throw LuaException(g_lua.popString(), 0);
    for (int arguments = 0; arguments <= LuaStateData::Refs::DispatchArities; ++arguments) {
        lua_rawgeti(state, -1, arguments + 1);
        g_luaStateData.refs.dispatchHandlers[arguments] = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    lua_pop(state, 1);
    g_luaStateData.refs.findHandler = luaL_ref(state, LUA_REGISTRYINDEX);
}

void noteClassMetatables(lua_State* state, const LuaClassInfo& info)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectIndexes);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.objectIndexRef);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    lua_pop(state, 1);
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.fastCopies);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.fastMetatableRef);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.metatableRef);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}
