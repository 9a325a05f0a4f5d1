#pragma once

// The header of binding and value-conversion files, open to every area: the
// script engine with its value conversions and the binder that turns native
// functions into script entries. Each area keeps its bindings beside what they
// bind; the ordered list of registrations is framework/app/FrameworkBindings.

#include "framework/lua/LuaBinder.h"
#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"

#include <string_view>
#include <type_traits>
#include <utility>

// The global table of a singleton, named once by the group that fills it:
//
//     LuaSingletonTable table("g_clock", g_clock);
//     table.bind("millis", &Clock::millis);
//
// bind takes a member function of the instance, or any other function or
// lambda, whose arguments are read from the script's stack.
template<typename C>
class LuaSingletonTable
{
public:
    // Creates the table.
    LuaSingletonTable(std::string_view name, C& instance) : m_name(name), m_instance(&instance)
    {
        g_lua.registerSingletonTable(name);
    }

    // Adds entries to a table an earlier group created.
    static LuaSingletonTable extend(std::string_view name, C& instance) { return LuaSingletonTable(name, &instance); }

    template<typename F>
    void bind(std::string_view field, F function) const
    {
        if constexpr (std::is_member_function_pointer_v<F>)
            g_lua.bindSingletonFunction(m_name, field, function, m_instance);
        else
            g_lua.bindSingletonFunction(m_name, field, std::move(function));
    }

    // An entry that works on the stack itself and returns its result count.
    template<typename F>
    void setFunction(std::string_view field, F function) const
    {
        g_lua.setStaticFunction(m_name, field, std::move(function));
    }

private:
    LuaSingletonTable(std::string_view name, C* instance) : m_name(name), m_instance(instance) {}

    std::string_view m_name;
    C* m_instance;
};
