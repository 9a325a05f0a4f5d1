#pragma once

// What the engine keeps beside one Lua state, shared by the files of the
// engine (state and stack, class registry, object metamethods). One structure,
// filled where a state is created and reset where it is closed.

#include "framework/lua/LuaObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <lua.hpp>

class LuaInterface;


// A registered script class: its three tables as registration made them, and
// its fast metatable, the copy of its metatable ("_mt") that objects without
// fields of their own wear (LuaFastMetatable.h).
struct LuaClassInfo
{
    std::string name;
    std::string baseName;
    int methodsRef = LUA_NOREF;
    int fieldMethodsRef = LUA_NOREF;
    int metatableRef = LUA_NOREF;
    int fastMetatableRef = LUA_NOREF;
    // The class's own "__index" closure, held so that its address names it
    // for as long as the state lives.
    int objectIndexRef = LUA_NOREF;
    // The addresses of the metatable and the fast metatable, to know them on
    // the stack.
    const void* metatable = nullptr;
    const void* fastMetatable = nullptr;
    const void* objectIndex = nullptr;
};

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
        // Weak values: the one userdata of each object known to scripts, by
        // the object's address.
        int objectUserdata = LUA_NOREF;
        // The handler lookup (LuaObjectLookup.h) and its weak-keyed tables:
        // every class's index closure, and each fast metatable to its class
        // metatable.
        int findHandler = LUA_NOREF;
        // By count of arguments, the lookup and call in one; the last takes
        // any count.
        static constexpr int DispatchArities = 8;
        int dispatchHandlers[DispatchArities + 1] = {};
        int objectIndexes = LUA_NOREF;
        int fastCopies = LUA_NOREF;
    };

    // The metatables an object of one dynamic type wears.
    struct ClassMetatables
    {
        int metatableRef = LUA_NOREF;
        int fastMetatableRef = LUA_NOREF; // the metatable itself when there is no fast one
        LuaClassInfo* info = nullptr;     // null for a class metatable that was not registered here
    };

    // The setter names of recently used object keys. An entry keeps
    // its key string alive through a registry reference, so the address of the
    // key's text names it: Lua makes one string of each text and never moves it.
    struct KeyNames
    {
        const char* key = nullptr;
        int keyRef = LUA_NOREF;
        int setterRef = LUA_NOREF;
    };
    static constexpr size_t KeyNameSlots = 512;

    // Event and field names pushed from native code, kept as Lua strings by
    // the address of their native text (LuaInterface::pushName).
    struct InternedName
    {
        const char* text = nullptr; // the Lua string's bytes
        size_t length = 0;
        int ref = LUA_NOREF;
    };
    static constexpr size_t NameSlots = 256;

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

    // Read at every call into scripts: together, ahead of the large tables.
    Refs refs;
    const std::type_info* lastMetatableType = nullptr;
    ClassMetatables lastMetatables;

    // The registered classes, by script name (re-registering a name replaces
    // its entry; the old one stays for the closures that know it).
    absl::flat_hash_map<std::string, LuaClassInfo*> classesByName;
    std::vector<std::unique_ptr<LuaClassInfo>> classes;

    // The metatables of the classes, by dynamic type (the most recent entry is
    // kept above).
    absl::flat_hash_map<std::type_index, ClassMetatables> metatables;
    // The script names of the dynamic types met, for those not registered yet.
    absl::flat_hash_map<std::type_index, std::string> classNames;

    // Objects whose last script owner was finalised while a bound function
    // ran; released once the outermost bound function has returned.
    std::vector<LuaObjectPtr> deferredReleases;

    // Registry references released off the owner thread, waiting for it.
    std::mutex pendingMutex;
    std::vector<PendingRef> pendingRefs;

    bool collecting = false;

    std::array<KeyNames, KeyNameSlots> keyNames;
    std::array<InternedName, NameSlots> names;
};

extern LuaStateData g_luaStateData;

// The metatables of the object's class, or null when its class was never
// registered (its metatable global is nil). Events are raised on the same
// object, or objects of one class, many times in a row: the last type is
// answered without hashing.
const LuaStateData::ClassMetatables* findClassMetatables(const LuaObject& object);
inline const LuaStateData::ClassMetatables* classMetatablesOf(const LuaObject& object)
{
    if (&typeid(object) == g_luaStateData.lastMetatableType)
        return &g_luaStateData.lastMetatables;
    return findClassMetatables(object);
}

// Pushes the userdata the object has and answers its block, or pushes nothing
// and answers null when the object has none.
ObjectUserdata* pushObjectUserdata(const LuaObject& object);

// Replaces the table on top by table[key], key being the value at keyIndex. A
// chain of __index tables, the shape class inheritance has, is followed with
// raw reads, which see exactly what Lua would see; an __index of any other
// kind is left to the protected lookup (safeGetTable).
void getThroughIndexChain(lua_State* state, int keyIndex);

// t[key] with metamethods, where t is at index and key on the top (popped).
// Pushes the value; a value that cannot be indexed, or a metamethod that fails,
// gives nil, so native code never raises an unprotected script error here.
void safeGetTable(lua_State* state, int index);
