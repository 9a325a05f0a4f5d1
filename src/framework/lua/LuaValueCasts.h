#pragma once

// Conversions of native values to script values and back. Each push leaves
// exactly one value and returns 1; each cast reads one value, never pops, never
// throws and reports success.

#include "framework/lua/LuaInterface.h"

#include "framework/core/stdext/Demangle.h"

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

// Any other raw pointer would silently become a boolean.
template<typename T>
int luavalue_push(T* pointer) = delete;

int luavalue_push(bool value);
int luavalue_push(char value);
int luavalue_push(signed char value);
int luavalue_push(unsigned char value);
int luavalue_push(short value);
int luavalue_push(unsigned short value);
int luavalue_push(int value);
int luavalue_push(unsigned int value);
int luavalue_push(long value);
int luavalue_push(unsigned long value);
int luavalue_push(long long value);
int luavalue_push(unsigned long long value);
int luavalue_push(float value);
int luavalue_push(double value);
int luavalue_push(const std::string& text);
int luavalue_push(std::string_view text);
int luavalue_push(const char* text);

bool luavalue_cast(int index, bool& out);
bool luavalue_cast(int index, char& out);
bool luavalue_cast(int index, signed char& out);
bool luavalue_cast(int index, unsigned char& out);
bool luavalue_cast(int index, short& out);
bool luavalue_cast(int index, unsigned short& out);
bool luavalue_cast(int index, int& out);
bool luavalue_cast(int index, unsigned int& out);
bool luavalue_cast(int index, long& out);
bool luavalue_cast(int index, unsigned long& out);
bool luavalue_cast(int index, long long& out);
bool luavalue_cast(int index, unsigned long long& out);
bool luavalue_cast(int index, float& out);
bool luavalue_cast(int index, double& out);
bool luavalue_cast(int index, std::string& out);
bool luavalue_cast(int index, std::string_view& out);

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

// Script-visible objects: every push makes a new userdata holding one more owner;
// an empty pointer is nil.
template<typename T>
    requires std::derived_from<T, LuaObject>
int luavalue_push(const std::shared_ptr<T>& object)
{
    if (!object) {
        g_lua.pushNil();
        return 1;
    }
    if constexpr (std::is_same_v<T, LuaObject>)
        g_lua.pushScriptObject(object);
    else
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

template<typename T>
T LuaInterface::castValue(int index)
{
    T out{};
    if (!luavalue_cast(index, out))
        throw LuaBadValueCastException(typeName(index), stdext::demangleType<T>());
    return out;
}

template<typename T>
T LuaInterface::popValue()
{
    T value = castValue<T>(-1);
    pop(1);
    return value;
}
