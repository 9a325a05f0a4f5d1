/*
 * Builds the texts of script errors once, at construction, so that what() merely hands out the
 * stored string.
 */
#include "framework/lua/LuaException.h"

#include "framework/lua/LuaInterface.h"

#include <fmt/format.h>

LuaException::LuaException(std::string_view message, int traceLevel)
{
    // Clearing drops stack values, not the running calls, so the traceback below can still walk
    // them.
    if (g_lua.hasState())
        g_lua.clearStack();

    if (traceLevel < 0)
        m_luaMessage = fmt::format("LUA ERROR:\n{}", message);
    else
        m_luaMessage = fmt::format("LUA ERROR: {}", g_lua.traceback(message, traceLevel));
}

LuaBadValueCastException::LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName)
{
    const std::string message = fmt::format("attempt to cast a '{}' lua value to '{}'", luaTypeName, cppTypeName);
    m_luaMessage = fmt::format("LUA ERROR: {}", g_lua.traceback(message, 0));
}
