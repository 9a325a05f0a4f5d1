#pragma once

// Script functions handed to native code as callbacks. Part of the value
// conversions: include "framework/lua/LuaValueCasts.h", which brings this in.
//
// The callback holds its function only weakly: the script keeps it alive. A
// call after the function was collected, or after its state was closed, logs
// the failure and does nothing else; so does a call whose function fails.

#include "framework/core/Logger.h"

#include <cstdint>
#include <functional>

template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out);

namespace luafunctions {

template<typename... Args>
void callHeld(int id, uint32_t generation, const Args&... args)
{
    try {
        g_lua.pushHeldFunction(id, generation);
        const int count = g_lua.pushValues(args...);
        g_lua.pop(g_lua.protectedCall(count, -1));
    } catch (const LuaException& e) {
        g_logger.error("Lua function callback failed: {}", e.what());
    }
}

}

// A function becomes a callback holding a weak reference to it; nil an empty
// callback; anything else fails.
template<typename... Args>
bool luavalue_cast(int index, std::function<void(Args...)>& out)
{
    if (g_lua.isFunction(index)) {
        g_lua.pushValue(index);
        const int id = g_lua.storeWeakRef();
        const uint32_t generation = g_lua.stateGeneration();
        out = [id, generation](Args... args) { luafunctions::callHeld(id, generation, args...); };
        return true;
    }
    if (g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    return false;
}
