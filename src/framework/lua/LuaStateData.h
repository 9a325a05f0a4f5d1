#pragma once

// What the engine keeps beside one Lua state, shared by the files of the
// engine (state and stack, class registry, object metamethods). One structure,
// filled where a state is created and reset where it is closed.

#include "framework/lua/LuaObject.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <typeindex>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <lua.hpp>

class LuaInterface;

// The block of an object userdata. The tag tells blocks made by this engine
// from any other userdata a script can hand over (files, proxies, function
// holders), which are never read as objects.
struct ObjectUserdata
{
    LuaObjectPtr object;
    const void* tag;
};

extern const char g_objectTag;

struct LuaStateData
{
    // Values made once per state and kept in the registry, so that hot paths
    // push them without allocating a closure or hashing a name each time.
    struct Refs
    {
        int errorHandler = LUA_NOREF;
        int protectedGet = LUA_NOREF;
        int protectedSet = LUA_NOREF;
        int methodsName = LUA_NOREF;
        int fieldMethodsName = LUA_NOREF;
        int indexName = LUA_NOREF;
    };

    // The getter and setter names of recently used object keys. An entry keeps
    // its key string alive through a registry reference, so the address of the
    // key's text names it: Lua makes one string of each text and never moves it.
    struct KeyNames
    {
        const char* key = nullptr;
        int keyRef = LUA_NOREF;
        int getterRef = LUA_NOREF;
        int setterRef = LUA_NOREF;
    };
    static constexpr size_t KeyNameSlots = 512;

    struct PendingRef
    {
        int ref;
        uint32_t generation;
    };

    // Fills what belongs to a new state.
    void create(lua_State* state);
    // Drops what belonged to the state that was closed.
    void reset();
    // Releases the objects whose release waited for the outermost bound
    // function to return.
    void releaseDeferredObjects();

    Refs refs;
    std::array<KeyNames, KeyNameSlots> keyNames;

    // Metatable references of the classes, by dynamic type, and the most
    // recent entry of that cache.
    absl::flat_hash_map<std::type_index, int> metatables;
    const std::type_info* lastMetatableType = nullptr;
    int lastMetatableRef = LUA_NOREF;

    // Objects whose last script owner was finalised while a bound function
    // ran; released once the outermost bound function has returned.
    std::vector<LuaObjectPtr> deferredReleases;

    // Registry references released off the owner thread, waiting for it.
    std::mutex pendingMutex;
    std::vector<PendingRef> pendingRefs;

    bool collecting = false;
};

extern LuaStateData g_luaStateData;

// t[key] with metamethods, where t is at index and key on the top (popped).
// Pushes the value; a value that cannot be indexed, or a metamethod that fails,
// gives nil, so native code never raises an unprotected script error here.
void safeGetTable(lua_State* state, int index);
