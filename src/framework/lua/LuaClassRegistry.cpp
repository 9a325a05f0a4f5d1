#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Demangle.h"
#include "framework/core/stdext/Exception.h"

#include <new>
#include <utility>

#include <cxxabi.h>
#include <fmt/format.h>

// The class registry: native functions as script values, script classes and
// their tables, and script-visible objects as userdata.

const char g_objectTag = 0;

namespace {

// Counts the bound functions running; objects finalised under one are
// released once the outermost has returned.
struct NativeCallDepth
{
    explicit NativeCallDepth(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~NativeCallDepth()
    {
        if (--m_depth == 0 && !g_luaStateData.deferredReleases.empty()) [[unlikely]]
            g_luaStateData.releaseDeferredObjects();
    }
    int32_t& m_depth;
};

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
    if (&typeInfo == g_luaStateData.lastMetatableType) {
        getRef(g_luaStateData.lastMetatableRef);
        return;
    }
    auto& cache = g_luaStateData.metatables;
    const std::type_index type(typeInfo);
    auto it = cache.find(type);
    if (it == cache.end()) {
        getGlobal(object.getClassName() + "_mt");
        if (isNil())
            return; // left uncached: the class may still be registered
        it = cache.emplace(type, ref()).first;
    }
    g_luaStateData.lastMetatableType = &typeInfo;
    g_luaStateData.lastMetatableRef = it->second;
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
