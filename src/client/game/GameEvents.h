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
