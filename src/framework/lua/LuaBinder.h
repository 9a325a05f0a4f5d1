#pragma once

// Turns native functions into the callables that LuaInterface::pushNativeFunction
// keeps (int(LuaInterface*)): arguments are cast from the stack, the result is
// pushed.

#include "framework/lua/LuaInterface.h"
#include "framework/lua/LuaValueCasts.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Demangle.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace luabinder {

template<typename T>
using arg_t = std::remove_cvref_t<T>;

// Casts the arguments at first, first + 1, ... into a tuple; the last argument
// is read first, so its failure is the one reported.
template<typename... Args>
std::tuple<arg_t<Args>...> read_args(LuaInterface* lua, int first)
{
    constexpr int count = static_cast<int>(sizeof...(Args));
    std::tuple<arg_t<Args>...> args;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<count - 1 - I>(args) =
              lua->castValue<std::tuple_element_t<count - 1 - I, std::tuple<arg_t<Args>...>>>(first + count - 1 -
                                                                                             static_cast<int>(I))),
         ...);
    }(std::make_index_sequence<sizeof...(Args)>{});
    return args;
}

template<typename T>
struct is_multiple_result : std::false_type
{};
template<typename... T>
struct is_multiple_result<std::tuple<T...>> : std::true_type
{};
template<typename A, typename B>
struct is_multiple_result<std::pair<A, B>> : std::true_type
{};

// A bound function's result: a tuple or a pair returns its members as that many
// results, in order (a tuple inside a container stays one table); anything else
// is one value.
template<typename R>
int push_result(const R& result)
{
    if constexpr (is_multiple_result<R>::value)
        return std::apply([](const auto&... members) { return (0 + ... + luavalue_push(members)); }, result);
    else
        return luavalue_push(result);
}

template<typename Ret, typename F, typename Tuple>
int call_and_push(const F& function, Tuple&& args)
{
    if constexpr (std::is_void_v<Ret>) {
        std::apply(function, std::forward<Tuple>(args));
        return 0;
    } else {
        return push_result<std::remove_cvref_t<Ret>>(std::apply(function, std::forward<Tuple>(args)));
    }
}

// Makes the stack hold exactly count values: extra arguments are dropped,
// missing ones read as nil. Most calls pass exactly the declared arguments, and
// telling the height costs far less than setting it.
inline void fit_stack(lua_State* state, int count)
{
    if (lua_gettop(state) != count)
        lua_settop(state, count);
}

// Arguments whose cast reads the value where it stands and reads an index
// past the top as nil. A call taking only these needs no stack of exactly its
// declared height: a missing one reads as nil all the same, and extra ones
// stay below the results, which are taken from the top.
template<typename T>
inline constexpr bool reads_in_place = std::is_same_v<T, int> || std::is_same_v<T, bool>;

template<typename... Args>
void fit_stack_unless_in_place(lua_State* state)
{
    if constexpr (!(reads_in_place<arg_t<Args>> && ...))
        fit_stack(state, static_cast<int>(sizeof...(Args)));
}

// Forces the stack to exactly the declared argument count (unless every
// argument reads in place), casts every argument, calls, pushes the result.
// The arguments stay on the stack until the call returns, so text views handed
// to the function point into strings that cannot be collected meanwhile.
template<typename Ret, typename... Args, typename F>
int call_with_stack_args(LuaInterface* lua, const F& function)
{
    fit_stack_unless_in_place<Args...>(lua->getCurrentState());
    return call_and_push<Ret>(function, read_args<Args...>(lua, 1));
}

// A bound function as the engine keeps it. When the function itself has no
// state (a lambda capturing nothing) neither has this, and the engine then
// keeps nothing for it.
template<typename Ret, typename F, typename... Args>
struct BoundFunction
{
    [[no_unique_address]] F function;
    int operator()(LuaInterface* lua) const { return call_with_stack_args<Ret, Args...>(lua, function); }
};

template<typename Ret, typename... Args, typename F>
auto bind_fun_specializer(F function)
{
    return BoundFunction<Ret, F, Args...>{std::move(function)};
}

template<typename T>
struct callable_traits : callable_traits<decltype(&T::operator())>
{};
template<typename Ret, typename... Args>
struct callable_traits<Ret (*)(Args...)>
{
    using result = Ret;
    using args = std::tuple<Args...>;
};
template<typename Ret, typename... Args>
struct callable_traits<Ret (*)(Args...) noexcept> : callable_traits<Ret (*)(Args...)>
{};
template<typename Ret, typename... Args>
struct callable_traits<Ret(Args...)> : callable_traits<Ret (*)(Args...)>
{};
template<typename Ret, typename... Args>
struct callable_traits<std::function<Ret(Args...)>> : callable_traits<Ret (*)(Args...)>
{};
template<typename L, typename Ret, typename... Args>
struct callable_traits<Ret (L::*)(Args...) const> : callable_traits<Ret (*)(Args...)>
{};
template<typename L, typename Ret, typename... Args>
struct callable_traits<Ret (L::*)(Args...)> : callable_traits<Ret (*)(Args...)>
{};
template<typename L, typename Ret, typename... Args>
struct callable_traits<Ret (L::*)(Args...) const noexcept> : callable_traits<Ret (*)(Args...)>
{};
template<typename L, typename Ret, typename... Args>
struct callable_traits<Ret (L::*)(Args...) noexcept> : callable_traits<Ret (*)(Args...)>
{};

template<typename Ret, typename F, typename... Args>
auto bind_with_args(F function, std::tuple<Args...>*)
{
    return bind_fun_specializer<Ret, Args...>(std::move(function));
}

// Free functions, static functions and lambdas.
template<typename F>
auto bind_fun(F function)
{
    using Traits = callable_traits<std::decay_t<F>>;
    return bind_with_args<typename Traits::result>(std::move(function), static_cast<typename Traits::args*>(nullptr));
}

template<typename M>
struct member_traits;
template<typename C, typename Ret, typename... Args>
struct member_traits<Ret (C::*)(Args...)>
{
    using object = C;
    using result = Ret;
    using args = std::tuple<Args...>;
};
template<typename C, typename Ret, typename... Args>
struct member_traits<Ret (C::*)(Args...) const> : member_traits<Ret (C::*)(Args...)>
{};
template<typename C, typename Ret, typename... Args>
struct member_traits<Ret (C::*)(Args...) noexcept> : member_traits<Ret (C::*)(Args...)>
{};
template<typename C, typename Ret, typename... Args>
struct member_traits<Ret (C::*)(Args...) const noexcept> : member_traits<Ret (C::*)(Args...)>
{};

void warnNilObjectCall();

// The object argument of a member function that is not exactly a C: an object
// of a derived class, no object (nil, other userdata) or a value that fails.
template<typename C>
[[gnu::noinline]] C* cast_other_object_argument(LuaInterface* lua, int index)
{
    if (const LuaObjectPtr* slot = lua->toObjectSlot(index))
        return dynamic_cast<C*>(slot->get());
    // Past the top (an object not passed) counts as nil.
    if (lua_isnoneornil(lua->getCurrentState(), index) || lua->isUserdata(index))
        return nullptr;
    throw LuaBadValueCastException(lua->typeName(index), stdext::demangleType<std::shared_ptr<C>>());
}

// The object a member function is called on: the object of an object userdata
// when it is a C, else null (nil, other userdata, objects of other classes).
// No owner is taken here: an object whose userdata the collector finalises
// while a bound function runs is released only after the outermost bound
// function returns (LuaInterface::objectGc), so it outlives the call even when
// the call drops the script's last reference to it.
template<typename C>
C* cast_object_argument(LuaInterface* lua, int index)
{
    if (const LuaObjectPtr* slot = lua->toObjectSlot(index)) {
        LuaObject* object = slot->get();
        if (object && typeid(*object) == typeid(C))
            return static_cast<C*>(object);
    }
    return cast_other_object_argument<C>(lua, index);
}

// The object a callable bound as a member receives first: the object itself,
// a pointer to it or an owner of it.
template<typename Receiver, typename C>
decltype(auto) receiver_of(C* object)
{
    using R = arg_t<Receiver>;
    if constexpr (std::is_pointer_v<R>)
        return object;
    else if constexpr (std::is_same_v<R, C>)
        return (*object);
    else
        return std::static_pointer_cast<C>(object->shared_from_this());
}

// Calls on the object passed first: the arguments after it are read, then the
// object; no object (nil, another class's object) skips the call with a
// warning and gives the result type's default.
template<typename C, typename Ret, typename Receiver, typename F, typename... Args>
auto make_object_func_with_args(F function, std::tuple<Args...>*)
{
    return [function = std::move(function)](LuaInterface* lua) -> int {
        // The object's own cast reads it in place too.
        if constexpr (!(reads_in_place<arg_t<Args>> && ...))
            fit_stack(lua->getCurrentState(), static_cast<int>(sizeof...(Args)) + 1);
        auto args = read_args<Args...>(lua, 2);
        C* object = cast_object_argument<C>(lua, 1);
        if (!object) {
            warnNilObjectCall();
            if constexpr (std::is_void_v<Ret>)
                return 0;
            else
                return push_result(std::remove_cvref_t<Ret>{});
        }
        auto call = [&function, object](auto&&... values) -> Ret {
            return std::invoke(function, receiver_of<Receiver>(object), std::forward<decltype(values)>(values)...);
        };
        return call_and_push<Ret>(call, std::move(args));
    };
}

template<typename C, typename Ret, typename F, typename Receiver, typename... Args>
auto make_receiver_func_with_args(F function, std::tuple<Receiver, Args...>*)
{
    return make_object_func_with_args<C, Ret, Receiver>(std::move(function), static_cast<std::tuple<Args...>*>(nullptr));
}

// Member functions of class C, called on the object passed first; or any other
// callable whose first parameter takes that object (C&, C* or
// std::shared_ptr<C>), bound the same way.
template<typename C, typename M>
auto make_mem_func(M member)
{
    if constexpr (std::is_member_function_pointer_v<M>) {
        using Traits = member_traits<M>;
        return make_object_func_with_args<C, typename Traits::result, C*>(member,
                                                                        static_cast<typename Traits::args*>(nullptr));
    } else {
        using Traits = callable_traits<std::decay_t<M>>;
        static_assert(std::tuple_size_v<typename Traits::args> >= 1, "a member takes its object first");
        return make_receiver_func_with_args<C, typename Traits::result>(std::move(member),
                                                                        static_cast<typename Traits::args*>(nullptr));
    }
}

template<typename Ret, typename M, typename C, typename... Args>
auto make_mem_func_singleton_with_args(M member, C* instance, std::tuple<Args...>*)
{
    auto call = [member, instance](Args... args) -> Ret {
        return std::invoke(member, instance, std::forward<Args>(args)...);
    };
    return bind_fun_specializer<Ret, Args...>(std::move(call));
}

// Member functions called on one fixed instance (singletons).
template<typename M, typename C>
auto make_mem_func_singleton(M member, C* instance)
{
    using Traits = member_traits<M>;
    return make_mem_func_singleton_with_args<typename Traits::result>(member, instance,
                                                                     static_cast<typename Traits::args*>(nullptr));
}

// Members that work on the stack themselves: the object comes first, the member
// returns its own result count.
template<typename C>
auto bind_mem_fun(int (C::*member)(LuaInterface*))
{
    return [member](LuaInterface* lua) -> int {
        const auto object = lua->castValue<std::shared_ptr<C>>(1);
        if (!object) {
            warnNilObjectCall();
            return 0;
        }
        lua->remove(1);
        return (object.get()->*member)(lua);
    };
}

}

template<typename T>
std::string LuaInterface::className()
{
    return classNameOf(typeid(T));
}

template<typename C, typename Base>
void LuaInterface::registerClass()
{
    static_assert(std::is_base_of_v<LuaObject, C> && std::is_base_of_v<LuaObject, Base>);
    registerScriptClass(className<C>(), className<Base>());
}

template<typename C, typename F>
void LuaInterface::bindClassStaticFunction(std::string_view fieldName, F function)
{
    setClassFunction(className<C>(), fieldName, luabinder::bind_fun(std::move(function)));
}

template<typename C, typename F>
void LuaInterface::bindClassMemberFunction(std::string_view fieldName, F memberFunction)
{
    setClassFunction(className<C>(), fieldName, luabinder::make_mem_func<C>(memberFunction));
}

template<typename F>
void LuaInterface::bindSingletonFunction(std::string_view tableName, std::string_view fieldName, F function)
{
    setStaticFunction(tableName, fieldName, luabinder::bind_fun(std::move(function)));
}

template<typename F, typename C>
void LuaInterface::bindSingletonFunction(std::string_view tableName, std::string_view fieldName, F memberFunction,
                                         C* instance)
{
    setStaticFunction(tableName, fieldName, luabinder::make_mem_func_singleton(memberFunction, instance));
}

template<typename F>
void LuaInterface::bindGlobalFunction(std::string_view name, F function)
{
    setGlobalFunction(name, luabinder::bind_fun(std::move(function)));
}
