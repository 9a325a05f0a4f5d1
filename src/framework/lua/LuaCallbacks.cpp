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

constexpr size_t MaxRememberedMisses = 1024;

// The class found the name missing, and nothing a lookup could see has
// changed since.
bool isCurrentClassMiss(const LuaClassInfo& info, absl::string_view key)
{
    const auto miss = info.missingHandlers.find(key);
    return miss != info.missingHandlers.end() && miss->second == LuaObject::lookupVersion;
}

void reportLookupCheckFailure(const LuaObject& object, std::string_view field)
{
    g_logger.fatal("A remembered miss hides the handler '{}' of a {}: the lookup without remembering finds it",
                   field, object.getClassName());
}

}

void (*LuaObject::lookupCheckFailed)(const LuaObject& object, std::string_view field) = &reportLookupCheckFailure;

void LuaObject::checkRememberedMiss(std::string_view field) const
{
    if (!LuaInterface::mayCallScripts() || !g_lua.hasState())
        return;
    if (g_lua.findsHandlerUncached(const_cast<LuaObject&>(*this), field))
        lookupCheckFailed(*this, field);
}

bool LuaInterface::findsHandlerUncached(LuaObject& object, std::string_view field)
{
    // An object no owner holds is refused by every lookup, with a warning:
    // nothing to compare.
    if (object.weak_from_this().expired() || !hasScriptClass(object))
        return false;
    lua_State* state = m_currentState;
    const int top = lua_gettop(state);
    const NativeCallScope scope(*this);
    luacallbacks::CallTiming timing;
    const ObjectHandler handler = pushObjectHandler(object, field, timing, Lookup::Uncached);
    lua_settop(state, top);
    return handler.index != 0;
}

LuaInterface::ObjectHandler LuaInterface::pushObjectHandler(LuaObject& object, std::string_view field,
                                                           luacallbacks::CallTiming& timing, Lookup lookup)
{
    releasePendingRefs();
    const bool remembered = lookup == Lookup::Remembered;
    // The lookup without remembering is the check mode's, not a call: untimed.
    const auto startTiming = [&] {
        if (remembered)
            timing.start(object, field);
    };
    const auto fastClassOf = [this](const LuaObject& of) -> LuaClassInfo* {
        const LuaStateData::ClassMetatables* metatables = classMetatablesOf(of);
        return metatables && metatables->info && metatables->info->fast ? metatables->info : nullptr;
    };
    LuaClassInfo* fastClass = fastClassOf(object);
    bool ownFields = object.m_fieldsRef >= 0 && object.m_fieldsStateGeneration == stateGeneration();
    const absl::string_view key(field.data(), field.size());
    // While no userdata wears a metatable of a script's, an owned object
    // without fields reads only its class's methods: a miss the class
    // remembers needs no stack at all.
    if (remembered && fastClass && !ownFields && !g_luaStateData.userdataDressed &&
        !object.weak_from_this().expired() && isCurrentClassMiss(*fastClass, key)) {
        if (LuaObject::checkRememberedMisses) [[unlikely]]
            object.checkRememberedMiss(field);
        return {};
    }

    lua_State* state = m_currentState;
    const int top = lua_gettop(state);
    const int handlerIndex = top + 2;
    // The error handler of the call, then the object; the handler found is
    // put between them.
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.errorHandler);
    // The common event: a handler in the object's own fields, the object
    // with a userdata of the class's. The field is read first, so that the
    // object lands right above it.
    bool ownFieldMissing = false;
    if (fastClass && ownFields) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, object.m_fieldsRef);
        pushName(field);
        lua_rawget(state, -2);
        const int ownType = lua_type(state, -1);
        if (ownType == LUA_TNIL) {
            lua_settop(state, -3);
            ownFieldMissing = true;
        } else {
            lua_replace(state, -2);
            if (const ObjectUserdata* known = pushObjectUserdata(object); known && !known->dressedByScript) {
                startTiming();
                return {handlerIndex, ownType == LUA_TFUNCTION};
            }
            // Scripts dressed the userdata, or there is none yet: the
            // lookups below decide.
            lua_settop(state, top + 1);
        }
    }
    // An object with a userdata is owned by it; any other needs an owner to
    // get one (it may be under construction, or past its last owner).
    ObjectUserdata* userdata = pushObjectUserdata(object);
    if (!userdata) {
        if (const LuaObjectPtr self = object.weak_from_this().lock()) {
            pushScriptObject(self);
            userdata = static_cast<ObjectUserdata*>(lua_touserdata(state, -1));
            // Read again: making the userdata may have run a collection, and
            // with it scripts.
            fastClass = fastClassOf(object);
            ownFields = object.m_fieldsRef >= 0 && object.m_fieldsStateGeneration == stateGeneration();
            ownFieldMissing = false;
        } else {
            lua_settop(state, top);
            luacallbacks::warnObjectUnowned(object);
            return {};
        }
    }
    // A class that kept its fast metatable has no getters: the handler is the
    // object's own field, else the class's method. It is pushed above the
    // object.
    int type = LUA_TNIL;
    bool watched = false;
    // The version the lookup starts at: a script it runs may move it.
    const uint64_t version = LuaObject::lookupVersion;
    if (fastClass && !userdata->dressedByScript) {
        LuaClassInfo& info = *fastClass;
        if (remembered && !ownFields && isCurrentClassMiss(info, key)) {
            lua_settop(state, top);
            if (LuaObject::checkRememberedMisses) [[unlikely]]
                object.checkRememberedMiss(field);
            return {};
        }
        startTiming();
        if (ownFields && !ownFieldMissing) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, object.m_fieldsRef);
            pushName(field);
            lua_rawget(state, -2);
            type = lua_type(state, -1);
            if (type != LUA_TNIL)
                lua_replace(state, -2);
            else
                lua_settop(state, -3);
        }
        if (type == LUA_TNIL) {
            pushName(field);
            lua_rawgeti(state, LUA_REGISTRYINDEX, info.methodsRef);
            watched = true;
            getThroughIndexChain(state, handlerIndex + 1, &watched);
            type = lua_type(state, -1);
            lua_replace(state, -2);
            if (remembered && type == LUA_TNIL && watched && !ownFields && version == LuaObject::lookupVersion) {
                // Names are few (the events of the classes); a flood of
                // made-up ones starts the list over.
                if (info.missingHandlers.size() >= MaxRememberedMisses)
                    info.missingHandlers.clear();
                info.missingHandlers.insert_or_assign(key, version);
            }
        }
    } else {
        startTiming();
        watched = readObjectField(field);
        type = lua_type(state, -1);
    }
    if (type == LUA_TNIL) {
        lua_settop(state, top);
        if (remembered && watched && version == LuaObject::lookupVersion)
            object.rememberMiss(field);
        return {};
    }
    lua_insert(state, handlerIndex);
    return {handlerIndex, type == LUA_TFUNCTION};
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

void LuaInterface::pushName(std::string_view name)
{
    // Callers pass literals: a name's text stays at one address. The text is
    // compared all the same, so a buffer reused for another text is no harm.
    lua_State* state = m_currentState;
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
