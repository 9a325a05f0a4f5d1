/*
 * Runs the Lua state that scripts live in and wraps its stack for native code. createState makes
 * the state, its registry references and its libraries; closeState tears it down, and a generation
 * number tells references of one state from those of the next. protectedCall turns a script error
 * into a LuaException, while callHandlers logs such errors and goes on. Field access that could
 * run a metamethod is made under lua_pcall. References released on other threads are queued until
 * the owner thread drops them.
 */
#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaBinder.h"
#include "framework/lua/LuaObjectLookup.h"
#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"
#include "framework/core/ProcessExit.h"
#include "framework/core/stdext/ThreadId.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fmt/format.h>

LuaInterface g_lua;
std::atomic<int16_t> LuaInterface::ownerThreadId{-1};

namespace {

// Registry key of the traceback function as the libraries installed it, used
// when a script removed or broke debug.traceback.
const char g_tracebackKey = 0;

// os.exit([status [, close]]): the status as the standard library reads it (true,
// false or a number). The process ends at once, as scripts expect, but never
// through exit(): scripts run on the logic thread while the main loop goes on.
// Nor is the state closed (the second argument): its finalisers would reach
// objects the other threads are using.
int exitFromScript(lua_State* state)
{
    int status = EXIT_SUCCESS;
    if (lua_isboolean(state, 1))
        status = lua_toboolean(state, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    else
        status = static_cast<int>(luaL_optinteger(state, 1, EXIT_SUCCESS));
    exitProcessNow(status);
}

int absoluteIndex(lua_State* state, int index)
{
    // Pseudo-indices such as LUA_GLOBALSINDEX lie at or below LUA_REGISTRYINDEX and are left as
    // they are. With five values on the stack, -1 becomes 5 and goes on naming the same slot when
    // more is pushed.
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
    // A table without a metatable has no metamethods to run, so raw access gives the same result
    // without the cost of a protected call.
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

}

// Replaces the key on the top with the value found, so the stack height is the same on every path.
// A missing field, a value that cannot be indexed and a failing metamethod all read as nil; the
// last is logged as well.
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
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.protectedGet);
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

namespace {

// t[key] = value with key and value on the top (both popped).
void safeSetTable(lua_State* state, int index)
{
    index = absoluteIndex(state, index);
    if (!needsProtection(state, index)) {
        lua_rawset(state, index);
        return;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.protectedSet);
    lua_pushvalue(state, index);
    // Stack: key, value, function, table. The first push takes the key from -4, which moves the
    // value to -4 for the second.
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

int callToString(lua_State* state)
{
    if (!luaL_callmeta(state, 1, "__tostring"))
        lua_pushnil(state);
    return 1;
}

// The text of an error value: a string or number as it is, else what the
// value's __tostring gives, else the value's type ("table error"), so that an
// error raised with a table never reads as empty.
std::string errorText(lua_State* state)
{
    size_t length = 0;
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
        const char* text = lua_tolstring(state, -1, &length);
        return std::string(text, length);
    }
    lua_pushcfunction(state, callToString);
    lua_pushvalue(state, -2);
    if (lua_pcall(state, 1, 1, 0) == 0 && lua_type(state, -1) == LUA_TSTRING) {
        const char* text = lua_tolstring(state, -1, &length);
        std::string result(text, length);
        lua_pop(state, 1);
        return result;
    }
    lua_pop(state, 1);
    return std::string(luaL_typename(state, -1)) + " error";
}

int keepRef(lua_State* state)
{
    return luaL_ref(state, LUA_REGISTRYINDEX);
}

}

LuaStateData g_luaStateData;

void LuaStateData::create(lua_State* state)
{
    refs = Refs{};
    lua_pushcfunction(state, &LuaInterface::errorHandler);
    refs.errorHandler = keepRef(state);
    lua_pushcfunction(state, protectedGetTable);
    refs.protectedGet = keepRef(state);
    lua_pushcfunction(state, protectedSetTable);
    refs.protectedSet = keepRef(state);
    lua_pushliteral(state, "methods");
    refs.methodsName = keepRef(state);
    lua_pushliteral(state, "fieldmethods");
    refs.fieldMethodsName = keepRef(state);
    lua_pushliteral(state, "__index");
    refs.indexName = keepRef(state);
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "v");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    refs.objectUserdata = keepRef(state);
    keyNames.fill(KeyNames{});
    names.fill(InternedName{});
}

void LuaStateData::reset()
{
    releaseDeferredObjects();
    metatables.clear();
    classNames.clear();
    lastMetatableType = nullptr;
    lastMetatables = {};
    classesByName.clear();
    classes.clear();
    // Other threads may be queueing releases at this moment, hence the lock. The references went
    // with their state, so they are dropped without luaL_unref.
    std::lock_guard lock(pendingMutex);
    pendingRefs.clear();
}

void LuaStateData::releaseDeferredObjects()
{
    while (!deferredReleases.empty()) {
        // Destructors may run scripts that defer further objects.
        std::vector<LuaObjectPtr> released;
        // The swap leaves the member empty and ready for objects added meanwhile; released is
        // destroyed at the end of each round, and the loop repeats until no new ones appear.
        released.swap(deferredReleases);
    }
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
    // Raised for each new state, so that references and held functions carrying an older number
    // are recognised as stale.
    m_stateGeneration.fetch_add(1, std::memory_order_acq_rel);
    g_luaStateData.create(m_currentState);
    m_stateThreadId.store(stdext::currentThreadId(), std::memory_order_release);
    m_nativeCallDepth = 0;
    m_liveObjectCount = 0;

    luaL_openlibs(m_currentState);
    installObjectLookup(m_currentState);

    lua_State* state = m_currentState;
    lua_getglobal(state, "os");
    lua_pushcfunction(state, &exitFromScript);
    lua_setfield(state, -2, "exit");
    lua_pop(state, 1);
    // The address of a variable serves as a registry key that no string or number can collide
    // with. It waits on the stack until lua_rawset takes it together with the function.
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
    // require answers from package.loaded, and its first searcher from package.preload, so the
    // entry has to go from both; the global is cleared separately below.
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
    // lua_close runs the remaining finalisers, so m_currentState stays set until it returns. It is
    // cleared before reset() destroys the deferred objects: a reference released by one of them
    // then finds no state and is skipped by releaseObjectRef.
    lua_close(m_currentState);
    m_currentState = nullptr;
    g_luaStateData.reset();
    m_hasDeferredReleases = false;
    m_hasPendingRefs.store(false, std::memory_order_release);
}

void LuaInterface::fullGarbageCollect()
{
    if (g_luaStateData.collecting || !m_currentState)
        return;
    g_luaStateData.collecting = true;
    // Pending references go first, so that what they held can be collected. Lua frees a finalised
    // userdata in the cycle after its finaliser ran, hence two full collections.
    releasePendingRefs();
    lua_gc(m_currentState, LUA_GCCOLLECT, 0);
    lua_gc(m_currentState, LUA_GCCOLLECT, 0);
    g_luaStateData.collecting = false;
}

// Releases across threads

namespace {
// Objects keep the low 31 bits of the generation (LuaObject::fieldsGeneration).
bool sameGeneration(uint32_t a, uint32_t b)
{
    // The top bit is ignored on both sides: 0x80000005 and 5 count as equal.
    return LuaObject::fieldsGeneration(a) == LuaObject::fieldsGeneration(b);
}
}

void LuaInterface::releaseObjectRef(int ref, uint32_t generation)
{
    if (ref < 0)
        return;
    if (isOnOwnerThread()) {
        // A reference from a closed state is ignored: its number may by now belong to another
        // value of the present state.
        if (m_currentState && sameGeneration(generation, stateGeneration()))
            luaL_unref(m_currentState, LUA_REGISTRYINDEX, ref);
        return;
    }
    // The registry is changed on the owner thread alone, so others leave the reference and its
    // generation for releasePendingRefsNow. The flag is raised under the lock that also covers
    // lowering it there, so an entry is not queued with the flag down.
    std::lock_guard lock(g_luaStateData.pendingMutex);
    g_luaStateData.pendingRefs.push_back({ref, generation});
    m_hasPendingRefs.store(true, std::memory_order_release);
}

void LuaInterface::releasePendingRefsNow()
{
    if (!isOnOwnerThread())
        return;
    // The swap keeps the lock short: luaL_unref runs without it. Entries from an older state, or
    // all of them when no state is open, are simply dropped.
    std::vector<LuaStateData::PendingRef> pending;
    {
        std::lock_guard lock(g_luaStateData.pendingMutex);
        pending.swap(g_luaStateData.pendingRefs);
        m_hasPendingRefs.store(false, std::memory_order_release);
    }
    if (!m_currentState)
        return;
    const uint32_t generation = stateGeneration();
    for (const LuaStateData::PendingRef& entry : pending) {
        if (sameGeneration(entry.generation, generation))
            luaL_unref(m_currentState, LUA_REGISTRYINDEX, entry.ref);
    }
}

// Errors and calls

std::string LuaInterface::traceback(std::string_view message, int level)
{
    lua_State* state = m_currentState;
    if (!state)
        return std::string(message);
    const int top = lua_gettop(state);

    // Expects a candidate on the top. On success the returned text takes its place; on failure the
    // candidate or the error is popped and false returned.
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
    // The error may come from a coroutine, so g_lua works on the state handed in here and the
    // traceback shows the stack of that thread.
    ScopedLuaState scope(g_lua, state);
    std::string error = errorText(state);
    g_lua.pop();
    // An error that passed through an inner protectedCall already carries its traceback and gets
    // no second one.
    if (error.find("stack traceback:") == std::string::npos)
        error = g_lua.traceback(error, 1);
    g_lua.pushString(error);
    return 1;
}

int LuaInterface::protectedCall(int numArgs, int numRets)
{
    releasePendingRefs();
    lua_State* state = m_currentState;
    // Expects the function below its numArgs arguments. With 5 values on the stack and 2 arguments
    // the function is at 3: the handler goes in at 3 and lifts it to 4, and is removed from 3
    // after the call.
    const int previousSize = lua_gettop(state);
    const int functionIndex = previousSize - numArgs;

    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.errorHandler);
    lua_insert(state, functionIndex);
    const int code = lua_pcall(state, numArgs, LUA_MULTRET, functionIndex);
    lua_remove(state, functionIndex);

    if (code != 0) {
        // The text is copied off the stack first, as the LuaException constructor empties the
        // stack. The handler has dealt with the traceback, hence the level -1.
        const std::string message = popString();
        g_logger.error("Lua exception: {}", message);
        throw LuaException(message, -1);
    }

    // Continuing the example, 3 results leave the top at 5, and 5 - 5 + 2 + 1 = 3. With numRets -1
    // all are kept; otherwise nils are added or the last results dropped until the count fits.
    int results = lua_gettop(state) - previousSize + numArgs + 1;
    if (numRets != -1) {
        for (; results < numRets; ++results)
            lua_pushnil(state);
        for (; results > numRets; --results)
            lua_pop(state, 1);
    }
    return results;
}

// Runs the callee below the arguments: a function once, or the functions of a table in turn until
// one returns true. Nil counts as no handler. Script errors are logged, not passed on, and callers
// get nils for the results they asked for.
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
                // Each handler gets its own copies, since protectedCall consumes the arguments;
                // the originals stay above the table for the next one.
                for (int i = 0; i < numArgs; ++i)
                    lua_pushvalue(state, calleeIndex + 1 + i);
                const int handlerResults = protectedCall(numArgs, -1);
                if (handlerResults == 1) {
                    // True means handled and ends the walk. After false, or no result at all, the
                    // key is on the top again and lua_next goes on to the next handler.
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
        // Constructing a LuaException has emptied the stack, so no results are left to count; the
        // padding below supplies them.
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
    // Level 0 is the running function, and a level beyond the call stack gives ":0". For a native
    // function Lua reports the line as -1.
    lua_Debug info{};
    if (!lua_getstack(m_currentState, level, &info))
        return ":0";
    lua_getinfo(m_currentState, "Sl", &info);
    return fmt::format("{}:{}", info.short_src, info.currentline);
}

void LuaInterface::loadBuffer(std::string_view buffer, std::string_view chunkName)
{
    const std::string name(chunkName);
    // Precompiled chunks are not verified by the engine: a damaged one runs
    // wild in memory. Only source text is ever compiled.
    if (buffer.starts_with(LUA_SIGNATURE[0]))
        throw LuaException(binaryChunkRefusal(chunkName), 0);
    // On success the compiled chunk stays on the top as a function. On failure popString copies
    // the compiler's message before the exception clears the stack.
    if (luaL_loadbufferx(m_currentState, buffer.data(), buffer.size(), name.c_str(), "t") != 0)
        throw LuaException(popString(), 0);
}

std::string LuaInterface::binaryChunkRefusal(std::string_view chunkName)
{
    if (chunkName.starts_with('@') || chunkName.starts_with('='))
        chunkName.remove_prefix(1);
    return fmt::format("refused to load the binary chunk '{}': only source text is accepted", chunkName);
}

// Stack operations

void LuaInterface::getField(std::string_view key, int index)
{
    // Made absolute before the key is pushed, since -1 would name the key afterwards.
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
    // Every event raised on a global table comes here, its names mostly
    // literals: interned, they cost no hash of their text per event.
    lua_State* state = m_currentState;
    pushName(table);
    safeGetTable(state, LUA_GLOBALSINDEX);
    if (lua_isnil(state, -1))
        return;
    // A value that cannot be indexed reads as a missing table.
    pushName(field);
    safeGetTable(state, -2);
    lua_remove(state, -2);
}

void LuaInterface::clearTable(int index)
{
    // The successor is looked up before a key is cleared, so lua_next is given a key still in the
    // table. With keys a and b, b is fetched while a is present and a is cleared; then b proves to
    // be the last and is cleared too.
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
    // A number is turned into a string in its slot, so this must not be used on a key lua_next
    // still needs. Values other than strings and numbers give an empty text.
    size_t length = 0;
    const char* text = lua_tolstring(m_currentState, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string_view LuaInterface::toStringView(int index)
{
    // Lua strings may hold zero bytes: the length, not the terminator, ends them.
    size_t length = 0;
    // The view points into Lua's own memory and holds only while the string stays on the stack or
    // is referenced elsewhere.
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
    // Keeps the low 32 bits, so unsigned values come through as their bit pattern: 4294967295
    // becomes -1 and 4294967296 becomes 0.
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
