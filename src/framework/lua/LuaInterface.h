#pragma once

#include "framework/lua/LuaException.h"
#include "framework/lua/LuaObject.h"
#include "framework/lua/ScopedLuaState.h"

#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/ThreadId.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <lua.hpp>

class LuaInterface;
namespace luacallbacks {
class CallTiming;
}

// The block of an object userdata. The tag tells blocks made by this engine
// from any other userdata a script can hand over (files, proxies, function
// holders), which are never read as objects.
struct ObjectUserdata
{
    LuaObjectPtr object;
    const void* tag;
};

extern const char g_objectTag;

// A native function as scripts call it: it reads its arguments from the stack of
// the interface and returns how many results it pushed. Any callable of this
// signature can be pushed; this is the form that can be stored.
using LuaCppFunction = std::function<int(LuaInterface*)>;

// What a native function called by a script failed with, turned into the script
// error it raises there. Made inside the catch block of the failed call.
class NativeCallFailure
{
public:
    // Classifies the exception being handled. A script error unwinding through
    // native code (a foreign exception) is not ours: it is rethrown.
    static NativeCallFailure fromCurrentException();
    // Raises the script error in the calling script, after the state that was
    // current before the call (previous) is current again.
    [[noreturn]] void raise(lua_State* state, lua_State* previous) const;

private:
    enum class Kind { Native, Standard, Unknown };
    Kind m_kind = Kind::Unknown;
    std::string m_what;
};

// The script engine (g_lua): owns the process's single Lua state and offers an
// index-based view of its stack. Not locked: only one thread uses it at a time
// (see ownerThreadId).
class LuaInterface
{
public:
    constexpr LuaInterface() = default;
    LuaInterface(const LuaInterface&) = delete;
    LuaInterface& operator=(const LuaInterface&) = delete;

    // Thread number of the only thread allowed to call into scripts; -1 lets any
    // thread call.
    static std::atomic<int16_t> ownerThreadId;

    // The one test of "may this thread call into scripts now", made by every
    // script call from native code (LuaCallbacks.h): no owner is set, or the
    // caller is the owner.
    static bool mayCallScripts()
    {
        const int16_t owner = ownerThreadId.load(std::memory_order_acquire);
        return owner < 0 || owner == stdext::currentThreadId();
    }
    // The stricter test for work on the state outside a script call (reference
    // releases, walking the call stack): the registered owner, or while there
    // is none, the thread that created the state.
    bool isOnOwnerThread() const
    {
        int16_t owner = ownerThreadId.load(std::memory_order_acquire);
        if (owner < 0)
            owner = m_stateThreadId.load(std::memory_order_acquire);
        return owner < 0 || owner == stdext::currentThreadId();
    }

    // Lifecycle
    void init();
    void terminate();
    void createState();
    void closeState();
    void fullGarbageCollect();
    bool hasState() const { return m_currentState != nullptr; }

    // Registry references of script fields dropped on a thread that does not own
    // the state wait here until the owning thread releases them. The engine
    // drains the queue itself whenever native code calls into scripts; the logic
    // loop may also call this once per iteration.
    void releasePendingRefs()
    {
        if (m_hasPendingRefs.load(std::memory_order_acquire)) [[unlikely]]
            releasePendingRefsNow();
    }
    // Releases a reference of the given state generation now when called on the
    // thread that owns the state, else queues it.
    void releaseObjectRef(int ref, uint32_t generation);
    uint32_t stateGeneration() const { return m_stateGeneration.load(std::memory_order_acquire); }

    // Native functions. The callable (int(LuaInterface*)) is kept in the
    // closure's upvalue block and called by a trampoline made for its type, so
    // a call costs no allocation and no indirection through std::function.
    template<typename F>
    void pushNativeFunction(F function);
    void* getUpvalueUserdata();
    bool isInNativeCall() const { return m_nativeCallDepth != 0; }

    // Bound functions running: objects whose last script owner is finalised
    // while one runs are released once the outermost has returned.
    void enterNativeCall() { ++m_nativeCallDepth; }
    void leaveNativeCall()
    {
        if (--m_nativeCallDepth == 0 && m_hasDeferredReleases) [[unlikely]]
            releaseDeferredObjects();
    }

    // The same around native code that calls into scripts on an object it does
    // not own: the object outlives the call even when a handler drops every
    // script reference to it.
    class NativeCallScope
    {
    public:
        explicit NativeCallScope(LuaInterface& lua) : m_lua(lua) { m_lua.enterNativeCall(); }
        ~NativeCallScope() { m_lua.leaveNativeCall(); }
        NativeCallScope(const NativeCallScope&) = delete;
        NativeCallScope& operator=(const NativeCallScope&) = delete;

    private:
        LuaInterface& m_lua;
    };

    // Class and function registration
    void registerScriptClass(std::string_view className, std::string_view baseName);
    void registerSingletonTable(std::string_view name);
    template<typename F>
    void setGlobalFunction(std::string_view name, F function)
    {
        pushNativeFunction(std::move(function));
        setGlobal(name);
    }
    template<typename F>
    void setClassFunction(std::string_view tableName, std::string_view fieldName, F function)
    {
        getGlobal(tableName);
        pushNativeFunction(std::move(function));
        setField(fieldName);
        pop();
    }
    template<typename F>
    void setStaticFunction(std::string_view tableName, std::string_view fieldName, F function)
    {
        setClassFunction(tableName, fieldName, std::move(function));
    }

    // Typed registration on top of the above (defined in LuaBinder.h, which
    // binding files reach through LuaBindings.h).
    template<typename C, typename Base>
    void registerClass();
    template<typename C, typename F>
    void bindClassStaticFunction(std::string_view fieldName, F function);
    template<typename C, typename F>
    void bindClassMemberFunction(std::string_view fieldName, F memberFunction);
    template<typename F>
    void bindSingletonFunction(std::string_view tableName, std::string_view fieldName, F function);
    template<typename F, typename C>
    void bindSingletonFunction(std::string_view tableName, std::string_view fieldName, F memberFunction, C* instance);
    template<typename F>
    void bindGlobalFunction(std::string_view name, F function);

    // The script name of a class: its readable type name without the "class " prefix.
    template<typename T>
    static std::string className();
    static std::string classNameOf(const std::type_info& type);

    // Script-visible objects
    // An object already known to scripts is pushed as the userdata it has.
    void pushScriptObject(const LuaObjectPtr& object);
    // Pushes the userdata the object has, or nothing (false) when it has none.
    bool pushKnownScriptObject(const LuaObject& object);
    void pushClassMetatable(const LuaObject& object);
    // The object's own fields now come before its class's methods.
    void noteFieldsTableCreated(const LuaObject& object);
    LuaObjectPtr toScriptObject(int index);
    LuaObjectPtr popScriptObject();
    // The owner held by an object userdata made by this engine, or null for any
    // other value (other userdata included); the pointer lives as long as the userdata.
    const LuaObjectPtr* toObjectSlot(int index)
    {
        // Light userdata have no length, so only full userdata of this size pass.
        auto* block = static_cast<ObjectUserdata*>(lua_touserdata(m_currentState, index));
        if (!block || lua_objlen(m_currentState, index) != sizeof(ObjectUserdata) || block->tag != &g_objectTag)
            return nullptr;
        return &block->object;
    }

    // True when the object's class was registered: only then can it be pushed.
    bool hasScriptClass(const LuaObject& object) const;
    // Whether the value at index is a class metatable's "__index" closure.
    bool isObjectIndex(int index) const;
    // Brings every class's fast metatable up to date (LuaFastMetatable.h).
    void updateFastMetatables();

    static int objectIndex(LuaInterface* lua);
    static int objectNewIndex(LuaInterface* lua);
    static int objectEq(LuaInterface* lua);
    static int objectGc(lua_State* state);

    // Errors and calls
    std::string traceback(std::string_view message = {}, int level = 0);
    // The script stack that led to the bound native function running now, for
    // trace lines; empty outside such a call and on threads that may not touch
    // the state.
    std::string nativeCallTraceback();
    static int errorHandler(lua_State* state);
    int protectedCall(int numArgs = 0, int numRets = 0);
    int callHandlers(int numArgs = 0, int numRets = 0);
    std::string getSourceLocation(int level);

    // Compiles a chunk of source text and pushes it; a syntax error or a
    // precompiled (binary) chunk throws LuaException.
    void loadBuffer(std::string_view buffer, std::string_view chunkName);
    // The error text for a refused binary chunk of that name.
    static std::string binaryChunkRefusal(std::string_view chunkName);

    // Script loading and sandboxes (LuaScriptLoader.cpp). Script files are read
    // only through g_resources; relative names resolve against the directory of
    // the script that asks.
    void loadScriptFile(const std::string& fileName);
    int runScriptFile(const std::string& fileName);
    bool tryRunScript(const std::string& fileName);
    void loadScriptsInDirectory(const std::string& directory, bool recursive, const std::string& contains);
    void evalExpression(std::string_view expression, std::string_view chunkName = "lua expression");
    void compileFunction(std::string_view code, std::string_view chunkName = "lua function buffer");
    std::string getCurrentSourcePath(int level = 0);
    void pushStackFunction(int level);
    std::string functionSourceDir();
    int createSandboxTable();
    void setThreadEnvironment(int ref);
    void restoreGlobalEnvironment();
    // Part of createState: package.loaders (preload, then the virtual file
    // system), then dofile, dofiles and loadfile, and load and loadstring
    // limited to source text.
    void installScriptLoaders();

    // Script functions held by native code, weakly (LuaHeldFunctions.cpp).
    int storeWeakRef();
    void pushWeakRef(int id);
    // Pushes the function behind a held callback made in the given state
    // generation; throws LuaException when it was collected or its state is gone.
    void pushHeldFunction(int id, uint32_t generation);
    // The last weak-reference id handed out; ids wrap before 0x7fffffff.
    static int32_t lastWeakRefId;

    // Stack operations, all on the current state.
    int stackSize() { return lua_gettop(m_currentState); }
    void pop(int n = 1)
    {
        if (n > 0)
            lua_pop(m_currentState, n);
    }
    void clearStack() { lua_settop(m_currentState, 0); }
    void insert(int index) { lua_insert(m_currentState, index); }
    void remove(int index) { lua_remove(m_currentState, index); }
    void pushValue(int index) { lua_pushvalue(m_currentState, index); }
    void pushNil() { lua_pushnil(m_currentState); }
    void pushBoolean(bool value) { lua_pushboolean(m_currentState, value); }
    void pushNumber(double value) { lua_pushnumber(m_currentState, value); }
    void pushInteger(int32_t value) { lua_pushinteger(m_currentState, value); }
    void pushString(std::string_view text) { lua_pushlstring(m_currentState, text.data(), text.size()); }
    void pushThread() { lua_pushthread(m_currentState); }
    void pushCClosure(lua_CFunction function, int upvalues) { lua_pushcclosure(m_currentState, function, upvalues); }
    void newTable() { lua_newtable(m_currentState); }
    void createTable(int arraySize, int recordSize) { lua_createtable(m_currentState, arraySize, recordSize); }
    // Keys travel with their length: no terminator is needed.
    void getField(std::string_view key, int index = -1);
    void setField(std::string_view key, int index = -2);
    void getGlobal(std::string_view key);
    void setGlobal(std::string_view key);
    void getGlobalField(std::string_view table, std::string_view field);
    void rawGeti(int n, int index = -1) { lua_rawgeti(m_currentState, index, n); }
    void rawSeti(int n, int index = -2) { lua_rawseti(m_currentState, index, n); }
    void rawSet(int index = -3) { lua_rawset(m_currentState, index); }
    bool next(int index = -2) { return lua_next(m_currentState, index) != 0; }
    void clearTable(int index = -1);
    int ref();
    void unref(int ref);
    void getRef(int ref) { lua_rawgeti(m_currentState, LUA_REGISTRYINDEX, ref); }
    void getMetatable(int index = -1) { lua_getmetatable(m_currentState, index); }
    void setMetatable(int index = -2) { lua_setmetatable(m_currentState, index); }
    void getEnv(int index = -1) { lua_getfenv(m_currentState, index); }
    void setEnv(int index = -2) { lua_setfenv(m_currentState, index); }
    void* newUserdata(size_t size) { return lua_newuserdata(m_currentState, size); }
    void call(int numArgs = 0, int numRets = 0) { lua_call(m_currentState, numArgs, numRets); }
    int pcall(int numArgs = 0, int numRets = 0, int handlerIndex = 0)
    {
        return lua_pcall(m_currentState, numArgs, numRets, handlerIndex);
    }
    [[noreturn]] void error();

    // Type tests
    bool isNil(int index = -1) { return lua_isnil(m_currentState, index); }
    bool isBoolean(int index = -1) { return lua_isboolean(m_currentState, index); }
    bool isNumber(int index = -1) { return lua_isnumber(m_currentState, index) != 0; }
    bool isString(int index = -1) { return lua_isstring(m_currentState, index) != 0; }
    bool isTable(int index = -1) { return lua_istable(m_currentState, index); }
    bool isFunction(int index = -1) { return lua_isfunction(m_currentState, index); }
    bool isCFunction(int index = -1) { return lua_iscfunction(m_currentState, index) != 0; }
    bool isLuaFunction(int index = -1) { return isFunction(index) && !isCFunction(index); }
    bool isUserdata(int index = -1) { return lua_isuserdata(m_currentState, index) != 0; }
    std::string_view typeName(int index = -1) { return lua_typename(m_currentState, lua_type(m_currentState, index)); }

    // Conversions (nothing popped)
    double toNumber(int index = -1) { return lua_tonumber(m_currentState, index); }
    ptrdiff_t toInteger(int index = -1) { return lua_tointeger(m_currentState, index); }
    bool toBoolean(int index = -1) { return lua_toboolean(m_currentState, index) != 0; }
    std::string toString(int index = -1);
    std::string_view toStringView(int index = -1);
    void* toUserdata(int index = -1) { return lua_touserdata(m_currentState, index); }

    std::string popString();
    bool popBoolean();
    int32_t popInteger();
    void* popUserdata();

    // Value conversions (defined in LuaValueCasts.h)
    template<typename... T>
    int pushValues(const T&... values);
    template<typename T>
    T castValue(int index = -1);
    template<typename T>
    T popValue();

    // The two halves of an event on an object's field (LuaCallbacks.h), around
    // the pushes of its arguments. pushObjectHandler pushes the handler the
    // field holds, read as a script reads it, and the object after it; its
    // index is 0, with nothing pushed, when the field is nil or no shared
    // pointer owns the object (which is logged). The timing starts once the
    // object is known to be owned. callObjectHandler calls the handler with the
    // object and the values pushed since (numArgs in all) and leaves its
    // results; their number is returned (0 after a failure, which is logged).
    struct ObjectHandler
    {
        int index = 0;
        bool isFunction = false;
    };
    ObjectHandler pushObjectHandler(LuaObject& object, std::string_view field, luacallbacks::CallTiming& timing);
    // The lookup and the call in one: pushes what finds the handler and calls
    // it with the object and the arguments the caller pushes next; the call
    // answers -1 when nothing was found, else what callObjectHandler does.
    // For names whose handler is expected: their arguments are converted
    // before it is known to be there.
    ObjectHandler pushObjectDispatch(LuaObject& object, std::string_view field, luacallbacks::CallTiming& timing,
                                     int numArgs);
    // numArgs: the values pushed; expectedArgs: the count the dispatch was
    // pushed for.
    int callObjectDispatch(ObjectHandler dispatch, int expectedArgs, int numArgs);
    int callObjectHandler(ObjectHandler handler, int numArgs);
    // Pushes the text as a Lua string; texts pushed often (event and field
    // names) are kept interned instead of being hashed again at every push.
    void pushName(std::string_view name);

    // Script events on fields of global tables (defined in LuaCallbacks.h).
    // R is void (results discarded), bool (the truth of the answer) or a
    // script-visible object pointer (a refused or missing call gives R{}).
    template<typename R = void, typename... T>
    R callGlobalField(std::string_view table, std::string_view field, const T&... args);

    lua_State* getCurrentState() const { return m_currentState; }

private:
    friend class ScopedLuaState;
    friend class NativeCallFailure;

    // The per-type trampoline of pushNativeFunction, and the finaliser of
    // upvalue blocks whose callable has a destructor.
    template<typename F>
    struct NativeFunctionBlock;
    template<typename F>
    static int nativeTrampoline(lua_State* state);
    template<typename F>
    static int collectNativeFunction(lua_State* state);
    // Pushes the metatable that finalises blocks of one callable type, made
    // once per state under the key.
    void pushFinalizerMetatable(const void* key, lua_CFunction finalizer);
    void releaseDeferredObjects();
    void releasePendingRefsNow();

    ObjectHandler pushObjectLookup(LuaObject& object, std::string_view field, luacallbacks::CallTiming& timing,
                                   int lookupRef);
    static int dispatcherRef(int numArgs);

    // Pushes the metatable of the userdata at objectIndex, the class metatable
    // in place of its fast copy (nil for none); returns its index.
    int pushObjectMetatable(int objectIndex, const LuaObject* object);

    // Lookup and call after the thread check; the number of results left on the stack.
    template<typename... T>
    int callGlobalFieldImpl(std::string_view table, std::string_view field, const T&... args);

    lua_State* m_currentState = nullptr;
    int32_t m_weakTableRef = 0;
    int32_t m_nativeCallDepth = 0;
    int32_t m_liveObjectCount = 0;
    int32_t m_globalsRef = 0;
    bool m_hasDeferredReleases = false;

    // Bumped each time a state is created; object references carry it.
    std::atomic<uint32_t> m_stateGeneration{0};
    // Thread that created the state: the owner while ownerThreadId is -1.
    std::atomic<int16_t> m_stateThreadId{-1};
    std::atomic<bool> m_hasPendingRefs{false};
};

extern LuaInterface g_lua;

inline ScopedLuaState::ScopedLuaState(LuaInterface& lua, lua_State* state)
    : m_slot(&lua.m_currentState), m_previous(lua.m_currentState)
{
    lua.m_currentState = state;
}

// The upvalue block of a pushed native function. A callable with a destructor
// is finalised with its closure; the flag tells a block already finalised
// (only while the state closes, when finalisers run in any order) from a live one.
template<typename F>
struct LuaInterface::NativeFunctionBlock
{
    // A callable without state (a lambda capturing nothing) needs no block:
    // the trampoline makes it on the spot.
    static constexpr bool Stateless =
        std::is_empty_v<F> && std::is_default_constructible_v<F> && std::is_trivially_destructible_v<F>;
    static constexpr bool Finalized = !std::is_trivially_destructible_v<F>;
    F function;
    bool alive = true;
};

template<typename F>
int LuaInterface::nativeTrampoline(lua_State* state)
{
    LuaInterface& lua = g_lua;
    ScopedLuaState scope(lua, state);
    // Made only when the call fails: a successful call neither builds nor
    // clears a failure on its way.
    std::unique_ptr<NativeCallFailure> failure;
    {
        // Left also when a script error raised inside unwinds through here.
        const NativeCallScope depth(lua);
        try {
            if constexpr (NativeFunctionBlock<F>::Stateless) {
                return F{}(&lua);
            } else {
                auto* block = static_cast<NativeFunctionBlock<F>*>(lua_touserdata(state, lua_upvalueindex(1)));
                if constexpr (NativeFunctionBlock<F>::Finalized) {
                    if (!block->alive)
                        throw stdext::exception("native function was released");
                }
                return block->function(&lua);
            }
        } catch (...) {
            failure = std::make_unique<NativeCallFailure>(NativeCallFailure::fromCurrentException());
        }
    }
    // Only the state is handed on: the scope itself stays out of memory on
    // the way of a call that succeeds.
    failure->raise(state, scope.previous());
}

template<typename F>
int LuaInterface::collectNativeFunction(lua_State* state)
{
    auto* block = static_cast<NativeFunctionBlock<F>*>(lua_touserdata(state, 1));
    if (block && block->alive) {
        block->alive = false;
        block->function.~F();
    }
    return 0;
}

template<typename F>
void LuaInterface::pushNativeFunction(F function)
{
    using Block = NativeFunctionBlock<F>;
    static_assert(alignof(Block) <= alignof(double), "Lua aligns userdata blocks for doubles only");
    lua_State* state = m_currentState;
    if constexpr (Block::Stateless) {
        lua_pushcclosure(state, &nativeTrampoline<F>, 0);
        return;
    }
    new (lua_newuserdata(state, sizeof(Block))) Block{std::move(function)};
    if constexpr (Block::Finalized) {
        static const char key = 0;
        pushFinalizerMetatable(&key, &collectNativeFunction<F>);
        lua_setmetatable(state, -2);
    }
    lua_pushcclosure(state, &nativeTrampoline<F>, 1);
}
