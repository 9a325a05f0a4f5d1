#pragma once

// Lists, maps and tuples as Lua tables. Part of the value conversions: include
// "framework/lua/LuaValueCasts.h", which brings this in at the right place.
//
// Sequences and sets become arrays 1..n (an element that pushes nil leaves a
// hole), maps keyed tables, tuples fixed arrays. Reading walks any table and keeps every
// entry whose parts convert; entries that do not are skipped without a word.

#include <deque>
#include <list>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>

// Everything is declared first so that nested containers find each other.
template<typename T, typename A>
int luavalue_push(const std::vector<T, A>& values);
template<typename T, typename A>
int luavalue_push(const std::deque<T, A>& values);
template<typename T, typename A>
int luavalue_push(const std::list<T, A>& values);
template<typename T, typename C, typename A>
int luavalue_push(const std::set<T, C, A>& values);
template<typename K, typename V, typename C, typename A>
int luavalue_push(const std::map<K, V, C, A>& entries);
template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const std::unordered_map<K, V, H, E, A>& entries);
template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const absl::flat_hash_map<K, V, H, E, A>& entries);
template<typename... T>
int luavalue_push(const std::tuple<T...>& values);

template<typename T, typename A>
bool luavalue_cast(int index, std::vector<T, A>& out);
template<typename T, typename A>
bool luavalue_cast(int index, std::deque<T, A>& out);
template<typename T, typename A>
bool luavalue_cast(int index, std::list<T, A>& out);
template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& out);
template<typename T, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_set<T, H, E, A>& out);
template<typename K, typename V, typename C, typename A>
bool luavalue_cast(int index, std::map<K, V, C, A>& out);
template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_map<K, V, H, E, A>& out);
template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, absl::flat_hash_map<K, V, H, E, A>& out);

namespace luacontainers {

template<typename Sequence>
int pushSequence(const Sequence& values)
{
    g_lua.createTable(static_cast<int>(values.size()), 0);
    int i = 0;
    for (const auto& value : values) {
        luavalue_push(value);
        g_lua.rawSeti(++i, -2);
    }
    return 1;
}

template<typename Map>
int pushMap(const Map& entries)
{
    g_lua.newTable();
    for (const auto& [key, value] : entries) {
        luavalue_push(key);
        luavalue_push(value);
        g_lua.rawSet(-3);
    }
    return 1;
}

// Walks the table at index and hands each pair (key at -2, value at -1) to
// visit, which must leave the stack as it found it.
template<typename Visit>
bool walkTable(int index, Visit&& visit)
{
    if (!g_lua.isTable(index))
        return false;
    g_lua.pushNil();
    const int table = index < 0 ? index - 1 : index;
    while (g_lua.next(table)) {
        visit();
        g_lua.pop(1);
    }
    return true;
}

template<typename Sequence>
bool castSequence(int index, Sequence& out)
{
    return walkTable(index, [&out] {
        typename Sequence::value_type value{};
        if (luavalue_cast(-1, value))
            out.push_back(std::move(value));
    });
}

template<typename Set>
bool castSet(int index, Set& out)
{
    return walkTable(index, [&out] {
        typename Set::value_type value{};
        if (luavalue_cast(-1, value))
            out.insert(std::move(value));
    });
}

template<typename Map>
bool castMap(int index, Map& out)
{
    return walkTable(index, [&out] {
        typename Map::mapped_type value{};
        if (!luavalue_cast(-1, value))
            return;
        // The key is read from a copy: reading a number as text turns the slot
        // into a string, and lua_next must get the key back unchanged.
        typename Map::key_type key{};
        g_lua.pushValue(-2);
        const bool keyRead = luavalue_cast(-1, key);
        g_lua.pop(1);
        if (keyRead)
            out.insert_or_assign(std::move(key), std::move(value));
    });
}

}

template<typename T, typename A>
int luavalue_push(const std::vector<T, A>& values)
{
    return luacontainers::pushSequence(values);
}

template<typename T, typename A>
int luavalue_push(const std::deque<T, A>& values)
{
    return luacontainers::pushSequence(values);
}

template<typename T, typename A>
int luavalue_push(const std::list<T, A>& values)
{
    return luacontainers::pushSequence(values);
}

// A set is a list in its own order.
template<typename T, typename C, typename A>
int luavalue_push(const std::set<T, C, A>& values)
{
    return luacontainers::pushSequence(values);
}

template<typename K, typename V, typename C, typename A>
int luavalue_push(const std::map<K, V, C, A>& entries)
{
    return luacontainers::pushMap(entries);
}

template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const std::unordered_map<K, V, H, E, A>& entries)
{
    return luacontainers::pushMap(entries);
}

template<typename K, typename V, typename H, typename E, typename A>
int luavalue_push(const absl::flat_hash_map<K, V, H, E, A>& entries)
{
    return luacontainers::pushMap(entries);
}

template<typename... T>
int luavalue_push(const std::tuple<T...>& values)
{
    g_lua.newTable();
    // Last element first, as the table is filled from its end.
    [&values]<std::size_t... I>(std::index_sequence<I...>) {
        constexpr std::size_t count = sizeof...(T);
        ((luavalue_push(std::get<count - 1 - I>(values)), g_lua.rawSeti(static_cast<int>(count - I), -2)), ...);
    }(std::index_sequence_for<T...>{});
    return 1;
}

template<typename T, typename A>
bool luavalue_cast(int index, std::vector<T, A>& out)
{
    return luacontainers::castSequence(index, out);
}

template<typename T, typename A>
bool luavalue_cast(int index, std::deque<T, A>& out)
{
    return luacontainers::castSequence(index, out);
}

template<typename T, typename A>
bool luavalue_cast(int index, std::list<T, A>& out)
{
    return luacontainers::castSequence(index, out);
}

template<typename T, typename C, typename A>
bool luavalue_cast(int index, std::set<T, C, A>& out)
{
    return luacontainers::castSet(index, out);
}

template<typename T, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_set<T, H, E, A>& out)
{
    return luacontainers::castSet(index, out);
}

template<typename K, typename V, typename C, typename A>
bool luavalue_cast(int index, std::map<K, V, C, A>& out)
{
    return luacontainers::castMap(index, out);
}

template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, std::unordered_map<K, V, H, E, A>& out)
{
    return luacontainers::castMap(index, out);
}

template<typename K, typename V, typename H, typename E, typename A>
bool luavalue_cast(int index, absl::flat_hash_map<K, V, H, E, A>& out)
{
    return luacontainers::castMap(index, out);
}
