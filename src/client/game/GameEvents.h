#pragma once

#include "framework/lua/LuaCallbacks.h"

#include <string_view>

// Raises an event of the script table "g_game"; a missing handler, or no
// script state at all, costs nothing.
template<typename... T>
void raiseGameEvent(std::string_view event, const T&... args)
{
    if (g_lua.hasState())
        g_lua.callGlobalField("g_game", event, args...);
}

// Whether raising the event would reach a script. A parser whose arguments
// cost much to build asks once and builds them only then. Off the script
// thread the raise itself warns, so it is let through.
inline bool hasGameEventHandler(std::string_view event)
{
    if (!g_lua.hasState())
        return false;
    if (!LuaInterface::mayCallScripts())
        return true;
    g_lua.getGlobalField("g_game", event);
    const bool handled = !g_lua.isNil();
    g_lua.pop();
    return handled;
}
