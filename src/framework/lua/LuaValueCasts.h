#pragma once

// Conversions of native values to script values and back. Each push leaves
// exactly one value and returns 1; each cast reads one value, never pops, never
// throws and reports success.

#include "framework/lua/LuaInterface.h"

#include "framework/core/stdext/Demangle.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

// Any other raw pointer would silently become a boolean.
template<typename T>
int luavalue_push(T* pointer) = delete;

// The most common conversions are inline: bound functions call them per argument.
inline int luavalue_push(bool value)
{
    g_lua.pushBoolean(value);
    return 1;
}
inline int luavalue_push(int value)
{
    g_lua.pushInteger(value);
    return 1;
}
inline int luavalue_push(double value)
{
    g_lua.pushNumber(value);
    return 1;
}
inline int luavalue_push(std::string_view text)
{
    g_lua.pushString(text);
    return 1;
}
inline int luavalue_push(const std::string& text)
{
    g_lua.pushString(text);
    return 1;
}

// Numbers and numeric strings; nil, and an index past the top, read as 0.
// Anything that is not numeric converts to 0, so only 0 needs a type check.
inline bool luavalue_cast(int index, int& out)
{
    lua_State* state = g_lua.getCurrentState();
    const auto value = static_cast<uint64_t>(lua_tointeger(state, index));
    out = static_cast<int32_t>(static_cast<uint32_t>(value & 0xffffffffu));
    return value != 0 || lua_isnumber(state, index) || lua_isnoneornil(state, index);
}
inline bool luavalue_cast(int index, bool& out)
{
    out = g_lua.toBoolean(index);
    return true;
}
inline bool luavalue_cast(int index, std::string_view& out)
{
    out = g_lua.toStringView(index);
    return true;
}

int luavalue_push(char value);
int luavalue_push(signed char value);
int luavalue_push(unsigned char value);
int luavalue_push(short value);
int luavalue_push(unsigned short value);
int luavalue_push(unsigned int value);
int luavalue_push(long value);
int luavalue_push(unsigned long value);
int luavalue_push(long long value);
int luavalue_push(unsigned long long value);
int luavalue_push(float value);
int luavalue_push(const char* text);

bool luavalue_cast(int index, char& out);
bool luavalue_cast(int index, signed char& out);
bool luavalue_cast(int index, unsigned char& out);
bool luavalue_cast(int index, short& out);
bool luavalue_cast(int index, unsigned short& out);
bool luavalue_cast(int index, unsigned int& out);
bool luavalue_cast(int index, long& out);
bool luavalue_cast(int index, unsigned long& out);
bool luavalue_cast(int index, long long& out);
bool luavalue_cast(int index, unsigned long long& out);
bool luavalue_cast(int index, float& out);
bool luavalue_cast(int index, double& out);
bool luavalue_cast(int index, std::string& out);

// Enumerations travel as their integer value.
template<typename T>
    requires std::is_enum_v<T>
int luavalue_push(T value)
{
    using Underlying = std::underlying_type_t<T>;
    if constexpr (sizeof(Underlying) == 1)
        return luavalue_push(static_cast<int>(static_cast<unsigned char>(value)));
    else
        return luavalue_push(static_cast<int>(value));
}

template<typename T>
    requires std::is_enum_v<T>
bool luavalue_cast(int index, T& out)
{
    int value = 0;
    if (!luavalue_cast(index, value))
        return false;
    out = static_cast<T>(static_cast<std::underlying_type_t<T>>(value));
    return true;
}

// Script-visible objects: the first push makes the userdata that holds one more
// owner, later ones push that userdata while it lives; an empty pointer is nil.
template<typename T>
    requires std::derived_from<T, LuaObject>
int luavalue_push(const std::shared_ptr<T>& object)
{
    if (!object) {
        g_lua.pushNil();
        return 1;
    }
    // An object known to scripts needs no owner of its type converted.
    if constexpr (std::is_same_v<T, LuaObject>)
        g_lua.pushScriptObject(object);
    else if (!g_lua.pushKnownScriptObject(*object))
        g_lua.pushScriptObject(std::static_pointer_cast<LuaObject>(object));
    return 1;
}

// nil and userdata that hold no object of this engine read as an empty pointer;
// an object of another class too. Any other value fails.
template<typename T>
    requires std::derived_from<T, LuaObject>
bool luavalue_cast(int index, std::shared_ptr<T>& out)
{
    const LuaObjectPtr* slot = g_lua.toObjectSlot(index);
    if (!slot || !*slot) {
        out.reset();
        return g_lua.isNil(index) || g_lua.isUserdata(index);
    }
    if constexpr (std::is_same_v<T, LuaObject>) {
        out = *slot;
    } else {
        const LuaObject& object = **slot;
        if (typeid(object) == typeid(T))
            out = std::static_pointer_cast<T>(*slot);
        else
            out = std::dynamic_pointer_cast<T>(*slot);
    }
    return true;
}

// Containers, framework records and held callbacks; declared before the
// operations below so that their calls find them for standard-library types.
#include "framework/lua/LuaRecordCasts.h"
#include "framework/lua/LuaFunctionCasts.h"
#include "framework/lua/LuaContainerCasts.h"

template<typename... T>
int LuaInterface::pushValues(const T&... values)
{
    return (0 + ... + luavalue_push(values));
}

template<typename T>
void LuaObject::setField(std::string_view key, const T& value)
{
    luavalue_push(value);
    storeField(key);
}

namespace luavalue_detail {
[[noreturn, gnu::cold]] void throwBadCast(int index, std::string_view cppTypeName);
}

template<typename T>
inline __attribute__((always_inline)) T LuaInterface::castValue(int index)
{
    T out{};
    if (!luavalue_cast(index, out)) [[unlikely]]
        luavalue_detail::throwBadCast(index, stdext::demangleType<T>());
    return out;
}

template<typename T>
T LuaInterface::popValue()
{
    T value = castValue<T>(-1);
    pop(1);
    return value;
}
