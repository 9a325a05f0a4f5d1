#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaBinder.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Demangle.h"
#include "framework/core/stdext/ThreadId.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <typeindex>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <cxxabi.h>
#include <fmt/format.h>

LuaInterface g_lua;
std::atomic<int16_t> LuaInterface::ownerThreadId{-1};

namespace {

// The block of an object userdata. The tag tells blocks made by this engine
// from any other userdata a script can hand over (files, proxies, function
// holders), which are never read as objects.
struct ObjectUserdata
{
    LuaObjectPtr object;
    const void* tag;
};

const char g_objectTag = 0;
// Registry key of the traceback function as the libraries installed it, used
// when a script removed or broke debug.traceback.
const char g_tracebackKey = 0;

// Values made once per state and kept in the registry, so that hot paths push
// them without allocating a closure or hashing a name each time.
struct StateRefs
{
    int errorHandler = LUA_NOREF;
    int protectedGet = LUA_NOREF;
    int protectedSet = LUA_NOREF;
    int methodsName = LUA_NOREF;
    int fieldMethodsName = LUA_NOREF;
    int indexName = LUA_NOREF;
};

StateRefs g_refs;

// The getter and setter names of recently used object keys. An entry keeps its
// key string alive through a registry reference, so the address of the key's
// text names it: Lua makes one string of each text and never moves it.
struct KeyNames
{
    const char* key = nullptr;
    int keyRef = LUA_NOREF;
    int getterRef = LUA_NOREF;
    int setterRef = LUA_NOREF;
};

constexpr size_t KeyNameSlots = 512;
std::array<KeyNames, KeyNameSlots> g_keyNames;

struct PendingRef
{
    int ref;
    uint32_t generation;
};

std::mutex g_pendingMutex;
std::vector<PendingRef> g_pendingRefs;

// Metatable references of the classes, by dynamic type; valid for one state.
absl::flat_hash_map<std::type_index, int>& metatableCache()
{
    static absl::flat_hash_map<std::type_index, int> cache;
    return cache;
}

// The most recent entry of the cache.
const std::type_info* g_lastMetatableType = nullptr;
int g_lastMetatableRef = LUA_NOREF;

bool g_collecting = false;

int absoluteIndex(lua_State* state, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        return lua_gettop(state) + index + 1;
    return index;
}

int protectedGetTable(lua_State* state)
{
    lua_gettable(state, 1);
    return 1;
}

int protectedSetTable(lua_State* state)
{
    lua_settable(state, 1);
    return 0;
}

bool needsProtection(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TTABLE)
        return true;
    if (!lua_getmetatable(state, index))
        return false;
    lua_pop(state, 1);
    return true;
}

bool isIndexable(lua_State* state, int index)
{
    const int type = lua_type(state, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA || type == LUA_TSTRING;
}

// t[key] with metamethods, where t is at index and key on the top (popped).
// Pushes the value; a value that cannot be indexed, or a metamethod that fails,
// gives nil, so native code never raises an unprotected script error here.
void safeGetTable(lua_State* state, int index)
{
    index = absoluteIndex(state, index);
    if (!needsProtection(state, index)) {
        lua_rawget(state, index);
        return;
    }
    if (!isIndexable(state, index)) {
        lua_pop(state, 1);
        lua_pushnil(state);
        return;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_refs.protectedGet);
    lua_pushvalue(state, index);
    lua_pushvalue(state, -3);
    if (lua_pcall(state, 2, 1, 0) != 0) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        g_logger.error("Unable to read a lua field: {}", std::string_view(text ? text : "", text ? length : 0));
        lua_pop(state, 1);
        lua_pushnil(state);
    }
    lua_remove(state, -2); // the key
}

// t[key] = value with key and value on the top (both popped).
void safeSetTable(lua_State* state, int index)
{
    index = absoluteIndex(state, index);
    if (!needsProtection(state, index)) {
        lua_rawset(state, index);
        return;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_refs.protectedSet);
    lua_pushvalue(state, index);
    lua_pushvalue(state, -4);
    lua_pushvalue(state, -4);
    if (lua_pcall(state, 3, 0, 0) != 0) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        g_logger.error("Unable to write a lua field: {}", std::string_view(text ? text : "", text ? length : 0));
        lua_pop(state, 1);
    }
    lua_pop(state, 2);
}

int keepRef(lua_State* state)
{
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

void createStateRefs(lua_State* state)
{
    g_refs = StateRefs{};
    lua_pushcfunction(state, &LuaInterface::errorHandler);
    g_refs.errorHandler = keepRef(state);
    lua_pushcfunction(state, protectedGetTable);
    g_refs.protectedGet = keepRef(state);
    lua_pushcfunction(state, protectedSetTable);
    g_refs.protectedSet = keepRef(state);
    lua_pushliteral(state, "methods");
    g_refs.methodsName = keepRef(state);
    lua_pushliteral(state, "fieldmethods");
    g_refs.fieldMethodsName = keepRef(state);
    lua_pushliteral(state, "__index");
    g_refs.indexName = keepRef(state);
    g_keyNames.fill(KeyNames{});
}

// Objects whose last script owner was finalised while a bound function ran;
// released once the outermost bound function has returned.
std::vector<LuaObjectPtr> g_deferredReleases;

void releaseDeferredObjects()
{
    while (!g_deferredReleases.empty()) {
        // Destructors may run scripts that defer further objects.
        std::vector<LuaObjectPtr> released;
        released.swap(g_deferredReleases);
    }
}

struct NativeCallDepth
{
    explicit NativeCallDepth(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~NativeCallDepth()
    {
        if (--m_depth == 0 && !g_deferredReleases.empty()) [[unlikely]]
            releaseDeferredObjects();
    }
    int32_t& m_depth;
};

}

// Lifecycle

void LuaInterface::init()
{
    createState();

    pushThread();
    getEnv();
    m_globalsRef = ref();
    pop();

    registerScriptClass("LuaObject", "LuaObject");
    setClassFunction("LuaObject", "getClassName", luabinder::make_mem_func<LuaObject>(&LuaObject::getClassName));
    setClassFunction("LuaObject", "getFieldsTable", &LuaObject::getFieldsTable);
}

void LuaInterface::createState()
{
    m_currentState = luaL_newstate();
    if (!m_currentState) {
        g_logger.fatal("Unable to create lua state");
        return;
    }
    m_stateGeneration.fetch_add(1, std::memory_order_acq_rel);
    createStateRefs(m_currentState);
    m_stateThreadId.store(stdext::currentThreadId(), std::memory_order_release);
    m_nativeCallDepth = 0;
    m_liveObjectCount = 0;
    m_liveFunctionCount = 0;

    luaL_openlibs(m_currentState);

    lua_State* state = m_currentState;
    lua_pushlightuserdata(state, const_cast<char*>(&g_tracebackKey));
    lua_getglobal(state, "debug");
    lua_getfield(state, -1, "traceback");
    lua_remove(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);

    // Weak-value table of the script functions held by native code.
    newTable();
    newTable();
    pushString("v");
    setField("__mode");
    setMetatable();
    m_weakTableRef = ref();

    // Modules come only from the virtual file system: Lua's own searchers get
    // nothing to search, so they never reach the current directory or native
    // libraries (the defaults would, and would honour environment variables).
    lua_getglobal(state, "package");
    pushString("");
    setField("path");
    pushString("");
    setField("cpath");
    // Nor may scripts reach native code: no library loading, no foreign
    // function interface.
    lua_pushnil(state);
    lua_setfield(state, -2, "loadlib");
    for (const char* table : {"preload", "loaded"}) {
        lua_getfield(state, -1, table);
        if (lua_istable(state, -1)) {
            lua_pushnil(state);
            lua_setfield(state, -2, "ffi");
        }
        lua_pop(state, 1);
    }
    pop();
    lua_pushnil(state);
    lua_setglobal(state, "ffi");

    installScriptLoaders();
}

void LuaInterface::terminate()
{
    closeState();
}

void LuaInterface::closeState()
{
    if (!m_currentState)
        return;
    lua_close(m_currentState);
    m_currentState = nullptr;
    releaseDeferredObjects();
    metatableCache().clear();
    g_lastMetatableType = nullptr;
    std::lock_guard lock(g_pendingMutex);
    g_pendingRefs.clear();
    m_hasPendingRefs.store(false, std::memory_order_release);
}

void LuaInterface::fullGarbageCollect()
{
    if (g_collecting || !m_currentState)
        return;
    g_collecting = true;
    releasePendingRefs();
    lua_gc(m_currentState, LUA_GCCOLLECT, 0);
    lua_gc(m_currentState, LUA_GCCOLLECT, 0);
    g_collecting = false;
}

// Releases across threads

void LuaInterface::releaseObjectRef(int ref, uint32_t generation)
{
    if (ref < 0)
        return;
    if (isOnOwnerThread()) {
        if (m_currentState && generation == stateGeneration())
            luaL_unref(m_currentState, LUA_REGISTRYINDEX, ref);
        return;
    }
    std::lock_guard lock(g_pendingMutex);
    g_pendingRefs.push_back({ref, generation});
    m_hasPendingRefs.store(true, std::memory_order_release);
}

void LuaInterface::releasePendingRefs()
{
    if (!m_hasPendingRefs.load(std::memory_order_acquire) || !isOnOwnerThread())
        return;
    std::vector<PendingRef> pending;
    {
        std::lock_guard lock(g_pendingMutex);
        pending.swap(g_pendingRefs);
        m_hasPendingRefs.store(false, std::memory_order_release);
    }
    if (!m_currentState)
        return;
    const uint32_t generation = stateGeneration();
    for (const PendingRef& entry : pending) {
        if (entry.generation == generation)
            luaL_unref(m_currentState, LUA_REGISTRYINDEX, entry.ref);
    }
}

// Native functions

void LuaInterface::pushNativeFunction(LuaCppFunction function)
{
    lua_State* state = m_currentState;
    auto** block = static_cast<LuaCppFunction**>(lua_newuserdata(state, sizeof(LuaCppFunction*)));
    *block = nullptr;
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, &LuaInterface::collectNativeFunction);
    lua_setfield(state, -2, "__gc");
    lua_setmetatable(state, -2);
    *block = new LuaCppFunction(std::move(function));
    ++m_liveFunctionCount;
    lua_pushcclosure(state, &LuaInterface::nativeFunctionTrampoline, 1);
}

int LuaInterface::collectNativeFunction(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    auto** block = static_cast<LuaCppFunction**>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    if (block && *block) {
        delete *block;
        *block = nullptr;
        --g_lua.m_liveFunctionCount;
    }
    return 0;
}

void* LuaInterface::getUpvalueUserdata()
{
    return lua_touserdata(m_currentState, lua_upvalueindex(1));
}

int LuaInterface::nativeFunctionTrampoline(lua_State* state)
{
    LuaInterface& lua = g_lua;
    ScopedLuaState scope(lua, state);
    auto* const* block = static_cast<LuaCppFunction* const*>(lua_touserdata(state, lua_upvalueindex(1)));

    enum class Failure { Native, Standard, Unknown } failure = Failure::Unknown;
    std::string what;
    {
        NativeCallDepth depth(lua.m_nativeCallDepth);
        try {
            // A holder already finalised (only while the state closes) has no function left.
            if (!block || !*block)
                throw stdext::exception("native function was released");
            return (**block)(&lua);
        } catch (const stdext::exception& e) {
            failure = Failure::Native;
            what = e.what();
        } catch (const std::exception& e) {
            failure = Failure::Standard;
            what = e.what();
        } catch (...) {
            // A script error raised inside the function unwinds as a foreign
            // exception: let it go on to the script's own handler.
            if (!abi::__cxa_current_exception_type())
                throw;
        }
    }

    std::string message;
    switch (failure) {
        case Failure::Native: message = fmt::format("C++ call failed: {}", lua.traceback(what, 0)); break;
        case Failure::Standard: message = fmt::format("C++ std::exception: {}", lua.traceback(what, 0)); break;
        case Failure::Unknown: message = lua.traceback("Unknown C++ exception", 0); break;
    }
    lua_settop(state, 0);
    lua_pushlstring(state, message.data(), message.size());
    scope.restore();
    lua_error(state);
    return 0;
}

// Registration

void LuaInterface::registerScriptClass(std::string_view className, std::string_view baseName)
{
    const std::string name(className);

    // Each of the class's tables is a global that knows the class and its base.
    const auto pushClassTable = [&](const std::string& global) {
        newTable();
        pushValue(-1);
        setGlobal(global);
        pushString(name);
        setField("__name");
        pushString(baseName);
        setField("__baseName");
    };
    pushClassTable(name);
    pushClassTable(name + "_fieldmethods");
    pushClassTable(name + "_mt");

    // stack: methods, fieldmethods, metatable
    pushNativeFunction(&LuaInterface::objectIndex);
    setField("__index");
    pushNativeFunction(&LuaInterface::objectNewIndex);
    setField("__newindex");
    pushNativeFunction(&LuaInterface::objectEq);
    setField("__eq");
    // The collector is a plain C function: when the state closes, holders of
    // native functions may be finalised before the objects that use them.
    pushCClosure(&LuaInterface::objectGc, 0);
    setField("__gc");
    pushValue(-3);
    setField("methods");
    pushValue(-2);
    setField("fieldmethods");

    if (!className.empty() && className != "LuaObject") {
        newTable();
        getGlobal(baseName);
        setField("__index");
        setMetatable(-4);

        newTable();
        getGlobal(std::string(baseName) + "_fieldmethods");
        setField("__index");
        setMetatable(-3);
    }
    pop(3);
}

void LuaInterface::registerSingletonTable(std::string_view name)
{
    newTable();
    setGlobal(name);
}

void LuaInterface::setGlobalFunction(std::string_view name, LuaCppFunction function)
{
    pushNativeFunction(std::move(function));
    setGlobal(name);
}

void LuaInterface::setClassFunction(std::string_view tableName, std::string_view fieldName, LuaCppFunction function)
{
    getGlobal(tableName);
    pushNativeFunction(std::move(function));
    setField(fieldName);
    pop();
}

void LuaInterface::setStaticFunction(std::string_view tableName, std::string_view fieldName, LuaCppFunction function)
{
    setClassFunction(tableName, fieldName, std::move(function));
}

std::string LuaInterface::classNameOf(const std::type_info& type)
{
    std::string_view name = stdext::demangleName(type.name());
    constexpr std::string_view prefix = "class ";
    if (name.starts_with(prefix))
        name.remove_prefix(prefix.size());
    return std::string(name);
}

// Objects

void LuaInterface::pushScriptObject(const LuaObjectPtr& object)
{
    lua_State* state = m_currentState;
    pushClassMetatable(*object);
    if (lua_isnil(state, -1)) {
        g_logger.fatal("Metatable for class '{}' not found, did you bind the C++ class?", object->getClassName());
        return; // not reached: a fatal line ends the process
    }
    auto* block = static_cast<ObjectUserdata*>(lua_newuserdata(state, sizeof(ObjectUserdata)));
    new (block) ObjectUserdata{object, &g_objectTag};
    ++m_liveObjectCount;
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_remove(state, -2);
}

void LuaInterface::pushClassMetatable(const LuaObject& object)
{
    // Events are raised on the same object, or objects of one class, many times
    // in a row: the last type is answered without hashing its name.
    const std::type_info& typeInfo = typeid(object);
    if (&typeInfo == g_lastMetatableType) {
        getRef(g_lastMetatableRef);
        return;
    }
    auto& cache = metatableCache();
    const std::type_index type(typeInfo);
    auto it = cache.find(type);
    if (it == cache.end()) {
        getGlobal(object.getClassName() + "_mt");
        if (isNil())
            return; // left uncached: the class may still be registered
        it = cache.emplace(type, ref()).first;
    }
    g_lastMetatableType = &typeInfo;
    g_lastMetatableRef = it->second;
    getRef(it->second);
}

const LuaObjectPtr* LuaInterface::toObjectSlot(int index)
{
    lua_State* state = m_currentState;
    // Light userdata have no length, so only full userdata of this size pass.
    auto* block = static_cast<ObjectUserdata*>(lua_touserdata(state, index));
    if (!block || lua_objlen(state, index) != sizeof(ObjectUserdata) || block->tag != &g_objectTag)
        return nullptr;
    return &block->object;
}

LuaObjectPtr LuaInterface::toScriptObject(int index)
{
    const LuaObjectPtr* slot = toObjectSlot(index);
    return slot ? *slot : LuaObjectPtr();
}

LuaObjectPtr LuaInterface::popScriptObject()
{
    LuaObjectPtr object = toScriptObject(-1);
    pop();
    return object;
}

namespace {

// The key of an index or new-index event read as text, as it stays in its slot:
// a number becomes its text form, any other value that is not a string the
// empty text. Returns the text.
const char* keyAsText(lua_State* state, int index)
{
    if (const char* text = lua_tolstring(state, index, nullptr)) // a number is converted in place
        return text;
    lua_pushliteral(state, "");
    lua_replace(state, index);
    return lua_tolstring(state, index, nullptr);
}

// The names "get_" .. key and "set_" .. key of the string key at keyIndex whose
// text is at key, made once per key while it stays among the recent ones.
const KeyNames& keyNamesOf(lua_State* state, int keyIndex, const char* key)
{
    KeyNames& entry = g_keyNames[(reinterpret_cast<uintptr_t>(key) >> 4) % KeyNameSlots];
    if (entry.key == key)
        return entry;
    entry.key = nullptr;
    for (int* ref : {&entry.keyRef, &entry.getterRef, &entry.setterRef}) {
        luaL_unref(state, LUA_REGISTRYINDEX, *ref);
        *ref = LUA_NOREF;
    }
    lua_pushvalue(state, keyIndex);
    entry.keyRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushliteral(state, "get_");
    lua_pushvalue(state, keyIndex);
    lua_concat(state, 2);
    entry.getterRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushliteral(state, "set_");
    lua_pushvalue(state, keyIndex);
    lua_concat(state, 2);
    entry.setterRef = luaL_ref(state, LUA_REGISTRYINDEX);
    entry.key = key;
    return entry;
}

// Pushes metatable[name] for the metatable at index; true when that is a table.
// Pushes nothing and answers false otherwise.
bool pushTableField(lua_State* state, int index, int nameRef)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, nameRef);
    lua_rawget(state, index);
    if (lua_type(state, -1) == LUA_TTABLE)
        return true;
    lua_settop(state, -2);
    return false;
}

// Lua allows this many __index steps before it reports a loop.
constexpr int MaxIndexChain = 100;

// Replaces the table on top by table[key], key being the value at keyIndex. A
// chain of __index tables, the shape class inheritance has, is followed here
// with raw reads, which see exactly what Lua would see; an __index of any other
// kind is left to the protected lookup.
void getThroughIndexChain(lua_State* state, int keyIndex)
{
    for (int step = 0; step < MaxIndexChain; ++step) {
        lua_pushvalue(state, keyIndex);
        lua_rawget(state, -2); // table, value
        if (lua_type(state, -1) != LUA_TNIL) {
            lua_replace(state, -2);
            return;
        }
        if (!lua_getmetatable(state, -2)) { // table, nil
            lua_replace(state, -2);
            return;
        }
        lua_rawgeti(state, LUA_REGISTRYINDEX, g_refs.indexName);
        lua_rawget(state, -2); // table, nil, metatable, __index
        const int type = lua_type(state, -1);
        if (type == LUA_TNIL) {
            lua_settop(state, -3);
            lua_replace(state, -2);
            return;
        }
        if (type != LUA_TTABLE) {
            lua_settop(state, -4);
            break;
        }
        lua_replace(state, -4);
        lua_settop(state, -3); // next table
    }
    // Let Lua finish the lookup, or report the loop, under protection.
    lua_pushvalue(state, keyIndex);
    safeGetTable(state, -2);
    lua_replace(state, -2);
}

}

int LuaInterface::objectIndex(LuaInterface* lua)
{
    // stack: object, key; the key is made text in its slot.
    lua_State* state = lua->m_currentState;
    lua_settop(state, 2);
    const char* key = keyAsText(state, 2);
    const bool hasMetatable = lua_getmetatable(state, 1); // slot 3 when present

    // 1. A getter "get_" .. key, inherited ones included.
    if (hasMetatable) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, keyNamesOf(state, 2, key).getterRef); // slot 4
        if (pushTableField(state, 3, g_refs.fieldMethodsName)) {
            getThroughIndexChain(state, 4);
            if (lua_type(state, -1) != LUA_TNIL) {
                lua_pushvalue(state, 1);
                lua->callHandlers(1, 1);
                return 1;
            }
        }
        lua_settop(state, 3);
    }

    // 2. The object's own fields. The userdata in slot 1 keeps the object alive.
    if (const LuaObjectPtr* slot = lua->toObjectSlot(1); slot && *slot && (*slot)->hasFieldsTable()) {
        (*slot)->pushFieldAt(2);
        if (lua_type(state, -1) != LUA_TNIL)
            return 1;
        lua_settop(state, -2);
    }

    // 3. The class methods, inherited ones included.
    if (hasMetatable && pushTableField(state, 3, g_refs.methodsName)) {
        getThroughIndexChain(state, 2);
        return 1;
    }
    lua_pushnil(state);
    return 1;
}

int LuaInterface::objectNewIndex(LuaInterface* lua)
{
    // stack: object, key, value; the key is made text in its slot.
    lua_State* state = lua->m_currentState;
    lua_settop(state, 3);
    const char* text = keyAsText(state, 2);
    const std::string_view key(text, lua_objlen(state, 2));
    const LuaObjectPtr object = lua->toScriptObject(1);

    if (object && key.starts_with("on"))
        object->noteHandlerAssigned(key);

    if (lua_getmetatable(state, 1)) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, keyNamesOf(state, 2, text).setterRef); // slot 5
        if (pushTableField(state, 4, g_refs.fieldMethodsName)) {
            getThroughIndexChain(state, 5);
            if (lua_type(state, -1) != LUA_TNIL) {
                lua_pushvalue(state, 1);
                lua_pushvalue(state, 3);
                lua->callHandlers(2, 0);
                return 0;
            }
        }
        lua_settop(state, 3);
    }

    if (object) {
        lua_pushvalue(state, 3);
        object->storeField(key);
    }
    return 0;
}

int LuaInterface::objectEq(LuaInterface* lua)
{
    lua_State* state = lua->m_currentState;
    bool equal = false;
    if (lua_type(state, 1) == LUA_TUSERDATA && lua_type(state, 2) == LUA_TUSERDATA) {
        const LuaObjectPtr* first = lua->toObjectSlot(1);
        const LuaObjectPtr* second = lua->toObjectSlot(2);
        equal = first && second && *first && first->get() == second->get();
    }
    lua_settop(state, 0);
    lua_pushboolean(state, equal);
    return 1;
}

int LuaInterface::objectGc(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    const LuaObjectPtr* slot = g_lua.toObjectSlot(1);
    if (!slot)
        return 0;
    auto* block = static_cast<ObjectUserdata*>(lua_touserdata(state, 1));
    // Marked first: the object's destructor may run scripts that reach this userdata.
    block->tag = nullptr;
    LuaObjectPtr released = std::move(block->object);
    block->object.~LuaObjectPtr();
    --g_lua.m_liveObjectCount;
    // Bound functions hold the objects they work on without an owner of their
    // own: an object finalised under one survives until the call returns.
    if (g_lua.m_nativeCallDepth > 0 && released)
        g_deferredReleases.push_back(std::move(released));
    return 0;
}

// Errors and calls

std::string LuaInterface::traceback(std::string_view message, int level)
{
    lua_State* state = m_currentState;
    if (!state)
        return std::string(message);
    const int top = lua_gettop(state);

    auto tryTraceback = [&]() -> bool {
        if (!lua_isfunction(state, -1)) {
            lua_pop(state, 1);
            return false;
        }
        lua_pushlstring(state, message.data(), message.size());
        lua_pushinteger(state, level);
        if (lua_pcall(state, 2, 1, 0) != 0) {
            lua_pop(state, 1);
            return false;
        }
        return true;
    };

    // debug.traceback of the running thread's globals, read without metamethods.
    lua_pushstring(state, "debug");
    lua_rawget(state, LUA_GLOBALSINDEX);
    if (lua_istable(state, -1)) {
        lua_pushstring(state, "traceback");
        lua_rawget(state, -2);
        lua_remove(state, -2);
    }
    bool ok = tryTraceback();
    if (!ok) {
        // A script removed or broke it: the library's own function still works.
        lua_settop(state, top);
        lua_pushlightuserdata(state, const_cast<char*>(&g_tracebackKey));
        lua_rawget(state, LUA_REGISTRYINDEX);
        ok = tryTraceback();
    }
    std::string result = ok ? toString(-1) : std::string(message);
    lua_settop(state, top);
    return result;
}

std::string LuaInterface::nativeCallTraceback()
{
    // The thread first: nothing else of the engine may be read elsewhere.
    if (!isOnOwnerThread() || !m_currentState || !isInNativeCall())
        return {};
    return traceback("", 1);
}

int LuaInterface::errorHandler(lua_State* state)
{
    ScopedLuaState scope(g_lua, state);
    std::string error = g_lua.popString();
    if (error.find("stack traceback:") == std::string::npos)
        error = g_lua.traceback(error, 1);
    g_lua.pushString(error);
    return 1;
}

int LuaInterface::protectedCall(int numArgs, int numRets)
{
    releasePendingRefs();
    lua_State* state = m_currentState;
    const int previousSize = lua_gettop(state);
    const int functionIndex = previousSize - numArgs;

    lua_rawgeti(state, LUA_REGISTRYINDEX, g_refs.errorHandler);
    lua_insert(state, functionIndex);
    const int code = lua_pcall(state, numArgs, LUA_MULTRET, functionIndex);
    lua_remove(state, functionIndex);

    if (code != 0) {
        const std::string message = popString();
        g_logger.error("Lua exception: {}", message);
        throw LuaException(message, -1);
    }

    int results = lua_gettop(state) - previousSize + numArgs + 1;
    if (numRets != -1) {
        for (; results < numRets; ++results)
            lua_pushnil(state);
        for (; results > numRets; --results)
            lua_pop(state, 1);
    }
    return results;
}

int LuaInterface::callHandlers(int numArgs, int numRets)
{
    releasePendingRefs();
    lua_State* state = m_currentState;
    const int calleeIndex = lua_gettop(state) - numArgs;
    int results = 0;
    try {
        const int type = lua_type(state, calleeIndex);
        if (type == LUA_TFUNCTION) {
            results = protectedCall(numArgs, -1);
            if (numRets != -1 && results != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
        } else if (type == LUA_TTABLE) {
            bool done = false;
            lua_pushnil(state);
            while (lua_next(state, calleeIndex)) {
                if (!lua_isfunction(state, -1))
                    throw LuaException("attempt to call a non function", 0);
                for (int i = 0; i < numArgs; ++i)
                    lua_pushvalue(state, calleeIndex + 1 + i);
                const int handlerResults = protectedCall(numArgs, -1);
                if (handlerResults == 1) {
                    if (popBoolean()) {
                        lua_pop(state, 1); // the key
                        done = true;
                        break;
                    }
                } else if (handlerResults != 0) {
                    throw LuaException("function call didn't return the expected number of results", 0);
                }
            }
            lua_settop(state, calleeIndex - 1);
            if (numRets == 1 || numRets == -1) {
                lua_pushboolean(state, done);
                results = 1;
            }
        } else if (type == LUA_TNIL) {
            lua_settop(state, calleeIndex - 1);
        } else {
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        results = 0;
    }

    if (numRets != -1) {
        for (; results < numRets; ++results)
            lua_pushnil(state);
    }
    return results;
}

std::string LuaInterface::getSourceLocation(int level)
{
    lua_Debug info{};
    if (!lua_getstack(m_currentState, level, &info))
        return ":0";
    lua_getinfo(m_currentState, "Sl", &info);
    return fmt::format("{}:{}", info.short_src, info.currentline);
}

void LuaInterface::loadBuffer(std::string_view buffer, std::string_view chunkName)
{
    const std::string name(chunkName);
    if (luaL_loadbuffer(m_currentState, buffer.data(), buffer.size(), name.c_str()) != 0)
        throw LuaException(popString(), 0);
}

// Stack operations

void LuaInterface::getField(std::string_view key, int index)
{
    index = absoluteIndex(m_currentState, index);
    pushString(key);
    safeGetTable(m_currentState, index);
}

void LuaInterface::setField(std::string_view key, int index)
{
    lua_State* state = m_currentState;
    index = absoluteIndex(state, index);
    if (!isIndexable(state, index)) {
        g_logger.error("Unable to set field '{}' of a lua {} value", key, typeName(index));
        lua_pop(state, 1);
        return;
    }
    pushString(key);
    lua_insert(state, -2);
    safeSetTable(state, index);
}

void LuaInterface::getGlobal(std::string_view key)
{
    getField(key, LUA_GLOBALSINDEX);
}

void LuaInterface::setGlobal(std::string_view key)
{
    setField(key, LUA_GLOBALSINDEX);
}

void LuaInterface::getGlobalField(std::string_view table, std::string_view field)
{
    getGlobal(table);
    if (isNil())
        return;
    // A value that cannot be indexed reads as a missing table.
    getField(field);
    remove(-2);
}

void LuaInterface::clearTable(int index)
{
    lua_State* state = m_currentState;
    const int table = absoluteIndex(state, index);
    lua_pushnil(state);
    if (!lua_next(state, table))
        return;
    lua_pop(state, 1); // stack: key
    for (;;) {
        lua_pushvalue(state, -1);
        if (lua_next(state, table)) { // key, successor, value
            lua_pop(state, 1);
            lua_insert(state, -2); // successor, key
            lua_pushnil(state);
            lua_rawset(state, table); // successor
        } else {                      // key
            lua_pushnil(state);
            lua_rawset(state, table);
            return;
        }
    }
}

int LuaInterface::ref()
{
    return luaL_ref(m_currentState, LUA_REGISTRYINDEX);
}

void LuaInterface::unref(int ref)
{
    if (ref >= 0 && m_currentState)
        luaL_unref(m_currentState, LUA_REGISTRYINDEX, ref);
}

void LuaInterface::error()
{
    lua_error(m_currentState);
    __builtin_unreachable();
}

std::string LuaInterface::toString(int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(m_currentState, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string_view LuaInterface::toStringView(int index)
{
    // Lua strings may hold zero bytes: the length, not the terminator, ends them.
    size_t length = 0;
    const char* text = lua_tolstring(m_currentState, index, &length);
    return text ? std::string_view(text, length) : std::string_view();
}

std::string LuaInterface::popString()
{
    std::string text = toString(-1);
    pop();
    return text;
}

bool LuaInterface::popBoolean()
{
    const bool value = toBoolean(-1);
    pop();
    return value;
}

int32_t LuaInterface::popInteger()
{
    const auto value = static_cast<int32_t>(static_cast<uint64_t>(toInteger(-1)) & 0xffffffffu);
    pop();
    return value;
}

void* LuaInterface::popUserdata()
{
    void* block = toUserdata(-1);
    pop();
    return block;
}
