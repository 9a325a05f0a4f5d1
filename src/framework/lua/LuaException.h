#pragma once

#include "framework/core/stdext/Exception.h"

#include <string>
#include <string_view>

// A script error as seen from native code: the text carries the Lua message and
// the script stack that led to it.
class LuaException : public stdext::exception
{
public:
    // Empties the current Lua stack frame, then builds the text. A negative trace
    // level means the message already ends with a traceback.
    LuaException(std::string_view message, int traceLevel);
    LuaException(const LuaException&) = default;
    ~LuaException() override = default;

    const char* what() const noexcept override { return m_luaMessage.c_str(); }

protected:
    // Leaves the stack alone; the subclass fills the text.
    LuaException() = default;

    std::string m_luaMessage;
};

// A script value that does not convert to the native type a binding asked for.
class LuaBadValueCastException : public LuaException
{
public:
    LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName);
    LuaBadValueCastException(const LuaBadValueCastException&) = default;
    ~LuaBadValueCastException() override = default;
};
