#include "framework/lua/LuaCallbacks.h"

#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace luacallbacks {

void warnGlobalFieldOffThread(std::string_view table, std::string_view field)
{
    g_logger.warning("CallGlobalField({}, {}) is being called outside the context of the lua call.", table, field);
}

void warnObjectFieldOffThread(std::string_view field)
{
    g_logger.warning("LuaCallLuaField({}) is being called outside the context of the lua call.", field);
}

void warnObjectUnowned(const LuaObject& object)
{
    g_logger.warning("({}):luaCallLuaField: Calling lua during object construction is not allowed.",
                     object.getClassName());
}

bool pushGlobalField(std::string_view table, std::string_view field)
{
    // Every event raised on a global table looks its handler up here, and
    // most find none: the names are interned, and a miss leaves at once.
    // The type read for the nil test tells a plain table too, so that only a
    // table with a metatable, or a value of another kind, takes the general
    // lookup.
    lua_State* state = g_lua.getCurrentState();
    g_lua.pushName(table);
    // The environment of globals is always a table.
    if (lua_getmetatable(state, LUA_GLOBALSINDEX)) {
        lua_settop(state, -2);
        safeGetTable(state, LUA_GLOBALSINDEX);
    } else {
        lua_rawget(state, LUA_GLOBALSINDEX);
    }
    const int tableType = lua_type(state, -1);
    if (tableType == LUA_TNIL) {
        lua_settop(state, -2);
        return false;
    }
    // A value that cannot be indexed reads as a missing table.
    g_lua.pushName(field);
    if (tableType != LUA_TTABLE) {
        safeGetTable(state, -2);
    } else if (lua_getmetatable(state, -2)) {
        lua_settop(state, -2);
        safeGetTable(state, -2);
    } else {
        lua_rawget(state, -2);
    }
    if (lua_type(state, -1) == LUA_TNIL) {
        lua_settop(state, -3);
        return false;
    }
    lua_remove(state, -2);
    return true;
}

void CallTiming::open(const LuaObject& object, std::string_view field)
{
    open(object.getClassName(), field);
}

void CallTiming::open(std::string_view owner, std::string_view field)
{
    fmt::basic_memory_buffer<char, 128> name;
    name.append(owner);
    name.push_back(':');
    name.append(field);
    m_scope.emplace(STATS_LUA, std::string_view(name.data(), name.size()), std::string_view());
}

}

namespace {
void reportFailedHandler();
}

LuaInterface::ObjectHandler LuaInterface::pushObjectLookup(LuaObject& object, std::string_view field,
                                                          luacallbacks::CallTiming& timing, int lookupRef)
{
    releasePendingRefs();
    lua_State* state = m_currentState;
    const int top = lua_gettop(state);
    // The error handler of the call; what is called goes above it.
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.errorHandler);
    lua_rawgeti(state, LUA_REGISTRYINDEX, lookupRef);
    // An object with a userdata is owned by it; any other needs an owner (it
    // may be under construction, or past its last owner).
    if (!object.m_hasUserdata && object.weak_from_this().expired()) {
        lua_settop(state, top);
        luacallbacks::warnObjectUnowned(object);
        return {};
    }
    timing.start(object, field);
    const LuaStateData::ClassMetatables* metatables = classMetatablesOf(object);
    if (!metatables) {
        // A class never registered: pushing the object reports it.
        lua_settop(state, top);
        pushScriptObject(object.weak_from_this().lock());
        lua_settop(state, top);
        return {};
    }
    if (lookupRef == g_luaStateData.refs.findHandler)
        lua_pushnil(state); // the userdata, found by the object
    lua_pushlightuserdata(state, &object);
    lua_pushinteger(state, metatables->metatableRef);
    const bool ownFields =
        object.m_fieldsRef >= 0 && object.m_fieldsStateGeneration == LuaObject::fieldsGeneration(stateGeneration());
    lua_pushinteger(state, ownFields ? object.m_fieldsRef : -1);
    pushName(field);
    return {top + 2, true};
}

LuaInterface::ObjectHandler LuaInterface::pushObjectHandler(LuaObject& object, std::string_view field,
                                                           luacallbacks::CallTiming& timing)
{
    const ObjectHandler lookup = pushObjectLookup(object, field, timing, g_luaStateData.refs.findHandler);
    if (!lookup.index)
        return {};
    lua_State* state = m_currentState;
    const int top = lookup.index - 2;
    if (lua_pcall(state, 5, 2, 0) != 0) {
        const std::string message = popString();
        g_logger.error("Unable to read a lua field: {}", message);
        lua_settop(state, top);
        return {};
    }
    const int type = lua_type(state, lookup.index);
    if (type == LUA_TNIL) {
        lua_settop(state, top);
        return {};
    }
    return {lookup.index, type == LUA_TFUNCTION};
}

LuaInterface::ObjectHandler LuaInterface::pushObjectDispatch(LuaObject& object, std::string_view field,
                                                            luacallbacks::CallTiming& timing, int numArgs)
{
    return pushObjectLookup(object, field, timing, dispatcherRef(numArgs));
}

int LuaInterface::dispatcherRef(int numArgs)
{
    const int arity = numArgs >= 0 && numArgs < LuaStateData::Refs::DispatchArities ? numArgs
                                                                                    : LuaStateData::Refs::DispatchArities;
    return g_luaStateData.refs.dispatchHandlers[arity];
}

int LuaInterface::callObjectDispatch(ObjectHandler dispatch, int expectedArgs, int numArgs)
{
    lua_State* state = m_currentState;
    const int errorHandlerIndex = dispatch.index - 1;
    // An argument that took more than one value.
    if (numArgs != expectedArgs) [[unlikely]] {
        lua_rawgeti(state, LUA_REGISTRYINDEX, dispatcherRef(numArgs));
        lua_replace(state, dispatch.index);
    }
    if (lua_pcall(state, 4 + numArgs, LUA_MULTRET, errorHandlerIndex) != 0) {
        reportFailedHandler();
        return 0;
    }
    // Nothing: no handler; else true and the handler's results.
    const int results = lua_gettop(state) - errorHandlerIndex - 1;
    if (results <= 0) {
        lua_settop(state, errorHandlerIndex - 1);
        return results;
    }
    lua_remove(state, errorHandlerIndex);
    lua_remove(state, errorHandlerIndex);
    return results;
}

namespace {

uint64_t load64(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

uint32_t load32(const char* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// Equality of an interned name's text with a native one, a word at a time:
// every event raised compares one or two names, and a byte loop took most of
// the lookup's time.
bool sameName(const char* interned, size_t length, std::string_view name)
{
    if (length != name.size())
        return false;
    const char* text = name.data();
    if (length >= 8) {
        // The last word may overlap the one before: no tail loop.
        for (size_t at = 0; at + 8 < length; at += 8)
            if (load64(interned + at) != load64(text + at))
                return false;
        return load64(interned + length - 8) == load64(text + length - 8);
    }
    if (length >= 4)
        return load32(interned) == load32(text) && load32(interned + length - 4) == load32(text + length - 4);
    for (size_t at = 0; at < length; ++at)
        if (interned[at] != text[at])
            return false;
    return true;
}

}

namespace {

// Pushes the name and answers its entry.
void internName(lua_State* state, std::string_view name)
{
    // Callers pass literals: a name's text stays at one address. The text is
    // compared all the same, so a buffer reused for another text is no harm.
    LuaStateData::InternedName& entry =
        g_luaStateData.names[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % LuaStateData::NameSlots];
    if (entry.text && sameName(entry.text, entry.length, name)) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, entry.ref);
        return;
    }
    lua_pushlstring(state, name.data(), name.size());
    lua_pushvalue(state, -1);
    if (entry.ref == LUA_NOREF)
        entry.ref = luaL_ref(state, LUA_REGISTRYINDEX);
    else
        lua_rawseti(state, LUA_REGISTRYINDEX, entry.ref);
    // The registry holds the string, so its text stays where it is.
    entry.text = lua_tolstring(state, -1, &entry.length);
}

}

void LuaInterface::pushName(std::string_view name)
{
    internName(m_currentState, name);
}

namespace {

// A handler that raised an error: logged as a protected call and the handler
// call log it, and the stack frame is emptied as the thrown error empties it.
[[gnu::cold]] void reportFailedHandler()
{
    const std::string message = g_lua.popString();
    g_logger.error("Lua exception: {}", message);
    const LuaException failure(message, -1);
    g_logger.error("Protected lua call failed: {}", failure.what());
}

}

int LuaInterface::callObjectHandler(ObjectHandler handler, int numArgs)
{
    lua_State* state = m_currentState;
    const int errorHandlerIndex = handler.index - 1;
    if (handler.isFunction) {
        if (lua_pcall(state, numArgs, LUA_MULTRET, errorHandlerIndex) != 0) {
            reportFailedHandler();
            return 0;
        }
        const int results = lua_gettop(state) - errorHandlerIndex;
        if (results == 0)
            lua_settop(state, errorHandlerIndex - 1);
        else
            lua_remove(state, errorHandlerIndex);
        return results;
    }
    // Tables of handlers and values that cannot be called.
    lua_remove(state, errorHandlerIndex);
    return callHandlers(numArgs, -1);
}
