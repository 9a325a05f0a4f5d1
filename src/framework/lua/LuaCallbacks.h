#pragma once

// Calls from native code into scripts: events raised on fields of global tables
// (g_game.onGameStart) and on fields of script-visible objects (a creature's
// onPositionChange). Every such call goes through the templates below, which
// enforce the owner-thread rule, time the call for g_stats, convert arguments
// only once a handler is known to exist, and leave the script stack as they
// found it.

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"

#include "framework/core/Stats.h"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace luacallbacks {

void warnGlobalFieldOffThread(std::string_view table, std::string_view field);
void warnObjectFieldOffThread(std::string_view field);
void warnObjectUnowned(const LuaObject& object);

// Pushes table.field of a global table and answers true, or pushes nothing and
// answers false when it is nil (or the table is).
bool pushGlobalField(std::string_view table, std::string_view field);

// The timing of one script call (category STATS_LUA, named "<owner>:<field>").
// The name is composed only while statistics are recording, so a call made
// while they are paused allocates nothing for it.
class CallTiming
{
public:
    CallTiming() = default;
    CallTiming(std::string_view owner, std::string_view field)
    {
        if (!g_stats.isPaused()) [[unlikely]]
            open(owner, field);
    }
    CallTiming(const CallTiming&) = delete;
    CallTiming& operator=(const CallTiming&) = delete;

    // Starts the timing of a call on an object's field, made later than the
    // timing's construction: once the object is known to be owned.
    void start(const LuaObject& object, std::string_view field)
    {
        if (!g_stats.isPaused()) [[unlikely]]
            open(object, field);
    }

private:
    void open(std::string_view owner, std::string_view field);
    void open(const LuaObject& object, std::string_view field);

    std::optional<StatsScope> m_scope;
};

// Reads the result of a value-form call: the topmost of the n values the
// handler left, after which all n are popped. A value that does not convert
// gives the default.
template<typename R>
R popCallResult(int n)
{
    R result{};
    luavalue_cast(-1, result);
    g_lua.pop(n);
    return result;
}

}

template<typename R, typename... T>
R LuaInterface::callGlobalField(std::string_view table, std::string_view field, const T&... args)
{
    if (!LuaInterface::mayCallScripts()) {
        luacallbacks::warnGlobalFieldOffThread(table, field);
        if constexpr (!std::is_void_v<R>)
            return R{};
        else
            return;
    }

    const int n = callGlobalFieldImpl(table, field, args...);
    if constexpr (std::is_void_v<R>) {
        pop(n);
    } else {
        if (n < 1)
            return R{};
        R result{};
        if (!luavalue_cast(-1, result)) {
            // Nothing of the call may stay behind on the stack, the failed value included.
            const std::string luaType(typeName(-1));
            pop(n);
            throw LuaBadValueCastException(luaType, stdext::demangleType<R>());
        }
        pop(n);
        return result;
    }
}

template<typename... T>
int LuaInterface::callGlobalFieldImpl(std::string_view table, std::string_view field, const T&... args)
{
    const luacallbacks::CallTiming timing(table, field);
    if (!luacallbacks::pushGlobalField(table, field))
        return 0;
    const int numArgs = pushValues(args...);
    return callHandlers(numArgs, -1);
}

template<typename... T>
int LuaObject::luaCallLuaField(std::string_view field, const T&... args)
{
    if (!LuaInterface::mayCallScripts()) {
        luacallbacks::warnObjectFieldOffThread(field);
        return 0;
    }

    // Objects may be used by native code without a script state.
    if (!g_lua.hasState())
        return -1;
    const LuaInterface::NativeCallScope scope(g_lua);
    return callOwnedField(field, isHandlerPresent(field), args...);
}

template<typename... T>
int LuaObject::callOwnedField(std::string_view field, bool present, const T&... args)
{
    luacallbacks::CallTiming timing;
    // A name found before most likely has its handler still: the lookup and
    // the call go in one, the arguments converted ahead of the lookup.
    if (present) {
        const LuaInterface::ObjectHandler dispatch = g_lua.pushObjectDispatch(*this, field, timing, sizeof...(T));
        if (!dispatch.index)
            return -1;
        const int pushed = g_lua.pushValues(args...);
        return g_lua.callObjectDispatch(dispatch, sizeof...(T), pushed);
    }
    const LuaInterface::ObjectHandler handler = g_lua.pushObjectHandler(*this, field, timing);
    if (!handler.index)
        return -1;
    return g_lua.callObjectHandler(handler, g_lua.pushValues(args...) + 1);
}

template<typename R, typename... T>
R LuaObject::callLuaField(std::string_view field, const T&... args)
{
    if constexpr (std::is_void_v<R>) {
        // The thread comes first: the cache belongs to the thread that may call
        // into scripts and is never read or written from another.
        if (!LuaInterface::mayCallScripts()) {
            luacallbacks::warnObjectFieldOffThread(field);
            return;
        }
        const HandlerState state = handlerState(field);
        if (state == HandlerState::Missing || !g_lua.hasState())
            return;
        callLuaFieldPast(field, state == HandlerState::Present, args...);
    } else {
        const int n = luaCallLuaField(field, args...);
        if (n < 1)
            return R{};
        return luacallbacks::popCallResult<R>(n);
    }
}

template<typename... T>
void LuaObject::callLuaFieldPast(std::string_view field, bool present, const T&... args)
{
    // The record is written before the scope ends: until then an object whose
    // last owner a handler dropped is kept (its userdata's release waits for
    // the outermost native call), and without a userdata nothing in the
    // scripts can release it.
    const LuaInterface::NativeCallScope scope(g_lua);
    const int n = callOwnedField(field, present, args...);
    g_lua.pop(n);
    // A present name stays present.
    if (!present)
        noteHandlerLookup(field, n);
}

template<typename... T>
void LuaObject::callLuaFieldUncached(std::string_view field, const T&... args)
{
    g_lua.pop(luaCallLuaField(field, args...));
}
