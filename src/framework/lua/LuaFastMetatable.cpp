/*
 * Keeps a second metatable of a script class in step with the class's own, so that method lookups
 * can go straight to the methods table. makeFastMetatable creates it and stores it in the
 * registry; updateFastMetatable brings its content up to date and asks qualifies which "__index"
 * it gets. While the check is enabled, an update ends in checkFastMetatable, which reads both
 * tables again and works out the expected index by a separate path. Table access here is raw, so
 * no script metamethod runs on the way.
 */
#include "framework/lua/LuaFastMetatable.h"

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"

#include <string>
#include <string_view>

namespace {

// Lua allows this many __index steps before it reports a loop.
constexpr int MaxFieldMethodsChain = 100;

// The key is pushed before the table is read, so table must be an absolute or pseudo index: a
// relative -1 would name the key itself.
void pushRawField(lua_State* state, int table, const char* key)
{
    lua_pushstring(state, key);
    lua_rawget(state, table);
}

bool isGetterKey(lua_State* state, int index)
{
    // The type is tested first because lua_tolstring turns a number into a string in place, which
    // would break the lua_next walk this key belongs to.
    if (lua_type(state, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string_view(text, length).starts_with("get_");
}

// Whether a "get_" key can be reached from the field-methods value at index,
// through the "__index" tables of its metatables; anything that is not plain
// tables to the end (a function index, a loop) may answer one.
bool mayReachGetter(lua_State* state, int index)
{
    const int top = lua_gettop(state);
    lua_pushvalue(state, index);
    // Starts from the cautious answer: running out of steps or meeting a value that is not a table
    // leaves it true, and it turns false only where the chain ends in nil or in a table without a
    // metatable.
    bool reachable = true;
    for (int step = 0; step < MaxFieldMethodsChain; ++step) {
        if (lua_isnil(state, -1)) {
            reachable = false;
            break;
        }
        if (!lua_istable(state, -1))
            break;
        bool getter = false;
        lua_pushnil(state);
        while (lua_next(state, -2)) {
            lua_pop(state, 1);
            if (isGetterKey(state, -1)) {
                getter = true;
                lua_pop(state, 1);
                break;
            }
        }
        if (getter)
            break;
        if (!lua_getmetatable(state, -1)) {
            reachable = false;
            break;
        }
        pushRawField(state, lua_gettop(state), "__index");
        lua_replace(state, -3); // table, metatable -> next, metatable
        lua_pop(state, 1);
    }
    lua_settop(state, top);
    return reachable;
}

// Whether the class qualifies for the methods table as its copy's index (the
// header's rule); mt is the class metatable's stack index.
bool qualifies(lua_State* state, const LuaClassInfo& info, int mt)
{
    if (lua_getmetatable(state, mt)) {
        lua_pop(state, 1);
        return false;
    }
    const int top = lua_gettop(state);
    pushRawField(state, mt, "__index");
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.objectIndexRef);
    bool result = lua_rawequal(state, -1, -2) != 0;
    if (result) {
        pushRawField(state, mt, "methods");
        result = lua_istable(state, -1);
    }
    // The walk over the field methods runs only once the other tests have passed; a class without
    // "fieldmethods" hands over nil, which ends the chain at once.
    if (result) {
        pushRawField(state, mt, "fieldmethods");
        result = !mayReachGetter(state, lua_gettop(state));
    }
    lua_settop(state, top);
    return result;
}

void reportDifference(std::string_view className, std::string_view difference)
{
    g_logger.fatal("The fast metatable of {} differs from its class metatable: {}", className, difference);
}

std::string keyText(lua_State* state, int index)
{
    if (lua_type(state, index) == LUA_TSTRING)
        return lua_tostring(state, index);
    return std::string("a key of type ") + luaL_typename(state, index);
}

bool isKey(lua_State* state, int index, std::string_view name)
{
    if (lua_type(state, index) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return std::string_view(text, length) == name;
}

// Whether the rule asks for the methods table as the copy's "__index", worked
// out apart from the update's reading: the tables of the field-methods chain
// are collected first, then searched for a getter.
bool expectsMethodsIndex(lua_State* state, const LuaClassInfo& info, int mt)
{
    const int top = lua_gettop(state);
    if (lua_getmetatable(state, mt)) {
        lua_settop(state, top);
        return false;
    }
    pushRawField(state, mt, "__index");
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.objectIndexRef);
    const bool ownIndex = lua_rawequal(state, -1, -2) != 0;
    pushRawField(state, mt, "methods");
    const bool methodsTable = lua_istable(state, -1);
    lua_settop(state, top);
    if (!ownIndex || !methodsTable)
        return false;
    // The tables of the chain all stay on the stack, up to the limit, so room is asked for beyond
    // the slots Lua guarantees by default.
    lua_checkstack(state, MaxFieldMethodsChain + 4);
    pushRawField(state, mt, "fieldmethods");
    const int chain = lua_gettop(state);
    // Set when the chain finishes in nil or in a table without a metatable; a function index, or a
    // loop that uses up the limit, leaves it false, and the class then does not qualify.
    bool ends = false;
    while (lua_gettop(state) - chain < MaxFieldMethodsChain) {
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            ends = true;
            break;
        }
        if (!lua_istable(state, -1))
            break;
        if (!lua_getmetatable(state, -1)) {
            ends = true;
            break;
        }
        pushRawField(state, lua_gettop(state), "__index");
        // Drops the metatable from between the two, so that the slots from chain upwards hold the
        // links of the chain one after the other.
        lua_remove(state, -2);
    }
    bool getter = false;
    // With no field methods at all the nil was popped above, so the top lies below chain, the loop
    // does not run and no getter is found.
    for (int table = chain; ends && !getter && table <= lua_gettop(state); ++table) {
        lua_pushnil(state);
        while (lua_next(state, table)) {
            lua_pop(state, 1);
            if (isGetterKey(state, -1)) {
                getter = true;
                lua_pop(state, 1);
                break;
            }
        }
    }
    lua_settop(state, top);
    return ends && !getter;
}

}

void checkFastMetatable(lua_State* state, const LuaClassInfo& info)
{
    const int top = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.metatableRef);
    const int mt = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.fastMetatableRef);
    const int fast = lua_gettop(state);
    std::string difference;
    // Every key of the class metatable but the two the rule sets apart, with
    // the very same value.
    lua_pushnil(state);
    while (difference.empty() && lua_next(state, mt)) {
        if (!isKey(state, -2, "__index") && !isKey(state, -2, "__metatable")) {
            lua_pushvalue(state, -2);
            lua_rawget(state, fast);
            if (!lua_rawequal(state, -1, -2))
                difference = "the value of " + keyText(state, -3);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    if (!difference.empty())
        lua_pop(state, 1); // the key
    // No key the class metatable lacks.
    lua_pushnil(state);
    while (difference.empty() && lua_next(state, fast)) {
        lua_pop(state, 1);
        if (!isKey(state, -1, "__index") && !isKey(state, -1, "__metatable")) {
            lua_pushvalue(state, -1);
            lua_rawget(state, mt);
            if (lua_isnil(state, -1))
                difference = "the key " + keyText(state, -2) + " the class metatable lacks";
            lua_pop(state, 1);
        }
        if (!difference.empty())
            lua_pop(state, 1);
    }
    if (difference.empty()) {
        // getmetatable gives scripts the "__metatable" value when there is one, otherwise the
        // metatable itself; the copy must therefore name the class metatable rather than answer
        // with itself.
        pushRawField(state, mt, "__metatable");
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            lua_pushvalue(state, mt);
        }
        pushRawField(state, fast, "__metatable");
        if (!lua_rawequal(state, -1, -2))
            difference = "what getmetatable answers";
        lua_pop(state, 2);
    }
    if (difference.empty()) {
        pushRawField(state, mt, expectsMethodsIndex(state, info, mt) ? "methods" : "__index");
        pushRawField(state, fast, "__index");
        if (!lua_rawequal(state, -1, -2))
            difference = "the index";
        lua_pop(state, 2);
    }
    // The stack is restored before failed is called, so a handler that returns leaves the caller's
    // stack as it was.
    lua_settop(state, top);
    if (!difference.empty())
        FastMetatableCheck::failed(info.name, difference);
}

bool FastMetatableCheck::enabled = false;
void (*FastMetatableCheck::failed)(std::string_view className, std::string_view difference) = &reportDifference;

void makeFastMetatable(lua_State* state, LuaClassInfo& info)
{
    lua_createtable(state, 0, 12);
    // The address is taken while the table is on the stack, as luaL_ref pops it. The update then
    // finds both tables by their registry references, so info.metatableRef must already be set.
    info.fastMetatable = lua_topointer(state, -1);
    info.fastMetatableRef = luaL_ref(state, LUA_REGISTRYINDEX);
    updateFastMetatable(state, info);
}

void updateFastMetatable(lua_State* state, const LuaClassInfo& info)
{
    const int top = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.metatableRef);
    const int mt = lua_gettop(state);
    lua_rawgeti(state, LUA_REGISTRYINDEX, info.fastMetatableRef);
    const int fast = lua_gettop(state);
    // Keys the class metatable no longer has go; clearing a key as the walk
    // passes it is allowed.
    lua_pushnil(state);
    // A "__metatable" that an earlier update added for a class without one is cleared here too,
    // and put back below.
    while (lua_next(state, fast)) {
        lua_pop(state, 1);
        lua_pushvalue(state, -1);
        lua_rawget(state, mt);
        const bool gone = lua_isnil(state, -1);
        lua_pop(state, 1);
        if (gone) {
            lua_pushvalue(state, -1);
            lua_pushnil(state);
            lua_rawset(state, fast);
        }
    }
    lua_pushnil(state);
    while (lua_next(state, mt)) {
        // The key is copied and slipped under the value, as lua_rawset takes both while lua_next
        // still needs the key. "__index" is copied like the rest and stands unless the class
        // qualifies below.
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_rawset(state, fast);
    }
    lua_pushliteral(state, "__metatable");
    lua_rawget(state, mt);
    const bool ownMetatable = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (!ownMetatable) {
        lua_pushliteral(state, "__metatable");
        lua_pushvalue(state, mt);
        lua_rawset(state, fast);
    }
    // Comes after the copying, which would otherwise put the class's own "__index" back over the
    // methods table.
    if (qualifies(state, info, mt)) {
        lua_pushliteral(state, "__index");
        pushRawField(state, mt, "methods");
        lua_rawset(state, fast);
    }
    lua_settop(state, top);
    if (FastMetatableCheck::enabled) [[unlikely]]
        checkFastMetatable(state, info);
}

void LuaInterface::updateFastMetatables()
{
    if (!m_currentState)
        return;
    for (const auto& info : g_luaStateData.classes)
        updateFastMetatable(m_currentState, *info);
}
