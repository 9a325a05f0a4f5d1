#include "framework/lua/LuaValueCasts.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double MaxExactInteger = 9007199254740992.0; // 2^53

bool castFloatingBase(int index, double& out)
{
    lua_State* state = g_lua.getCurrentState();
    out = lua_tonumber(state, index);
    return out != 0 || std::isnan(out) || lua_isnumber(state, index) || lua_isnil(state, index);
}

// Truncation toward zero; values a 64-bit integer cannot hold (and NaN) give 0
// instead of an undefined conversion.
int64_t truncateToInt64(double value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<int64_t>(value);
}

// Only integers that a double holds exactly.
template<typename T>
bool castWideInteger(int index, T& out)
{
    double value = 0;
    if (!castFloatingBase(index, value))
        return false;
    if (!std::isfinite(value) || value != std::trunc(value))
        return false;
    constexpr double lowest = std::is_signed_v<T> ? -MaxExactInteger : 0.0;
    if (value < lowest || value > MaxExactInteger)
        return false;
    out = static_cast<T>(value);
    return true;
}

template<typename T>
bool castNarrowInteger(int index, T& out)
{
    int value = 0;
    if (!luavalue_cast(index, value))
        return false;
    out = static_cast<T>(value);
    return true;
}

}

// Push

int luavalue_push(char value)
{
    g_lua.pushInteger(static_cast<signed char>(value));
    return 1;
}

int luavalue_push(signed char value)
{
    g_lua.pushInteger(value);
    return 1;
}

int luavalue_push(unsigned char value)
{
    g_lua.pushInteger(value);
    return 1;
}

int luavalue_push(short value)
{
    g_lua.pushInteger(value);
    return 1;
}

int luavalue_push(unsigned short value)
{
    g_lua.pushInteger(value);
    return 1;
}

int luavalue_push(unsigned int value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

int luavalue_push(long value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

int luavalue_push(unsigned long value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

int luavalue_push(long long value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

int luavalue_push(unsigned long long value)
{
    g_lua.pushNumber(static_cast<double>(value));
    return 1;
}

int luavalue_push(float value)
{
    g_lua.pushNumber(value);
    return 1;
}

int luavalue_push(const char* text)
{
    if (text)
        lua_pushstring(g_lua.getCurrentState(), text);
    else
        g_lua.pushNil();
    return 1;
}

// Cast

bool luavalue_cast(int index, char& out) { return castNarrowInteger(index, out); }
bool luavalue_cast(int index, signed char& out) { return castNarrowInteger(index, out); }
bool luavalue_cast(int index, unsigned char& out) { return castNarrowInteger(index, out); }
bool luavalue_cast(int index, short& out) { return castNarrowInteger(index, out); }
bool luavalue_cast(int index, unsigned short& out) { return castNarrowInteger(index, out); }

bool luavalue_cast(int index, unsigned int& out)
{
    double value = 0;
    if (!castFloatingBase(index, value))
        return false;
    out = static_cast<unsigned int>(static_cast<uint64_t>(truncateToInt64(value)) & 0xffffffffu);
    return true;
}

bool luavalue_cast(int index, long& out) { return castWideInteger(index, out); }
bool luavalue_cast(int index, unsigned long& out) { return castWideInteger(index, out); }
bool luavalue_cast(int index, long long& out) { return castWideInteger(index, out); }
bool luavalue_cast(int index, unsigned long long& out) { return castWideInteger(index, out); }

bool luavalue_cast(int index, float& out)
{
    double value = 0;
    if (!castFloatingBase(index, value))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool luavalue_cast(int index, double& out) { return castFloatingBase(index, out); }

bool luavalue_cast(int index, std::string& out)
{
    out = g_lua.toString(index);
    return true;
}


namespace luavalue_detail {

void throwBadCast(int index, std::string_view cppTypeName)
{
    throw LuaBadValueCastException(g_lua.typeName(index), cppTypeName);
}

}
