#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaFastMetatable.h"
#include "framework/lua/LuaObjectLookup.h"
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

// Native functions

NativeCallFailure NativeCallFailure::fromCurrentException()
{
    NativeCallFailure failure;
    try {
        throw;
    } catch (const stdext::exception& e) {
        failure.m_kind = Kind::Native;
        failure.m_what = e.what();
    } catch (const std::exception& e) {
        failure.m_kind = Kind::Standard;
        failure.m_what = e.what();
    } catch (...) {
        // A script error raised inside the function unwinds as a foreign
        // exception: let it go on to the script's own handler.
        if (!abi::__cxa_current_exception_type())
            throw;
        failure.m_kind = Kind::Unknown;
    }
    return failure;
}

void NativeCallFailure::raise(lua_State* state, lua_State* previous) const
{
    std::string message;
    switch (m_kind) {
        case Kind::Native: message = fmt::format("C++ call failed: {}", g_lua.traceback(m_what, 0)); break;
        case Kind::Standard: message = fmt::format("C++ std::exception: {}", g_lua.traceback(m_what, 0)); break;
        case Kind::Unknown: message = g_lua.traceback("Unknown C++ exception", 0); break;
    }
    lua_settop(state, 0);
    lua_pushlstring(state, message.data(), message.size());
    g_lua.m_currentState = previous;
    lua_error(state);
    __builtin_unreachable();
}

void LuaInterface::pushFinalizerMetatable(const void* key, lua_CFunction finalizer)
{
    lua_State* state = m_currentState;
    lua_pushlightuserdata(state, const_cast<void*>(key));
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_istable(state, -1))
        return;
    lua_pop(state, 1);
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, finalizer);
    lua_setfield(state, -2, "__gc");
    lua_pushlightuserdata(state, const_cast<void*>(key));
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

void LuaInterface::releaseDeferredObjects()
{
    m_hasDeferredReleases = false;
    g_luaStateData.releaseDeferredObjects();
}

void* LuaInterface::getUpvalueUserdata()
{
    return lua_touserdata(m_currentState, lua_upvalueindex(1));
}

// Registration

namespace {

// The "__index" of class metatables: a type of its own, so that its closures
// are known by their C function wherever a script puts them.
struct ObjectIndexFunction
{
    int operator()(LuaInterface* lua) const { return LuaInterface::objectIndex(lua); }
};

}

bool LuaInterface::isObjectIndex(int index) const
{
    return lua_tocfunction(m_currentState, index) == &nativeTrampoline<ObjectIndexFunction>;
}

void LuaInterface::registerScriptClass(std::string_view className, std::string_view baseName)
{
    const std::string name(className);
    lua_State* state = m_currentState;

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

    auto owned = std::make_unique<LuaClassInfo>();
    LuaClassInfo& info = *owned;
    info.name = name;
    info.baseName = baseName;

    // stack: methods, fieldmethods, metatable
    pushNativeFunction(ObjectIndexFunction{});
    pushValue(-1);
    info.objectIndex = lua_topointer(state, -1);
    info.objectIndexRef = ref();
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

    pushValue(-3);
    info.methodsRef = ref();
    pushValue(-2);
    info.fieldMethodsRef = ref();
    info.metatable = lua_topointer(state, -1);
    pushValue(-1);
    info.metatableRef = ref();
    makeFastMetatable(state, info);
    noteClassMetatables(state, info);
    g_luaStateData.classesByName[name] = &info;
    g_luaStateData.classes.push_back(std::move(owned));
    pop(3);
}

void LuaInterface::registerSingletonTable(std::string_view name)
{
    newTable();
    setGlobal(name);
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

const LuaStateData::ClassMetatables* findClassMetatables(const LuaObject& object)
{
    const std::type_info& typeInfo = typeid(object);
    auto& cache = g_luaStateData.metatables;
    const std::type_index type(typeInfo);
    auto it = cache.find(type);
    if (it == cache.end()) {
        // A type's name never changes: it is demangled once.
        auto name = g_luaStateData.classNames.find(type);
        if (name == g_luaStateData.classNames.end())
            name = g_luaStateData.classNames.emplace(type, object.getClassName()).first;
        g_lua.getGlobal(name->second + "_mt");
        if (g_lua.isNil()) {
            g_lua.pop();
            return nullptr; // left uncached: the class may still be registered
        }
        LuaStateData::ClassMetatables entry;
        // The registered class's fast metatable goes with its own metatable
        // only: a script may have put another table under the global's name.
        const auto info = g_luaStateData.classesByName.find(name->second);
        if (info != g_luaStateData.classesByName.end() &&
            lua_topointer(g_lua.getCurrentState(), -1) == info->second->metatable)
            entry.info = info->second;
        entry.metatableRef = g_lua.ref();
        entry.fastMetatableRef = entry.info ? entry.info->fastMetatableRef : entry.metatableRef;
        it = cache.emplace(type, entry).first;
    }
    g_luaStateData.lastMetatableType = &typeInfo;
    g_luaStateData.lastMetatables = it->second;
    return &it->second;
}

bool LuaInterface::pushKnownScriptObject(const LuaObject& object)
{
    return pushObjectUserdata(object) != nullptr;
}

ObjectUserdata* pushObjectUserdata(const LuaObject& object)
{
    if (!object.hasLiveUserdata())
        return nullptr;
    // An object known to scripts keeps one userdata while the userdata lives.
    // Only object userdata are kept here; one finalised by hand holds no object.
    lua_State* state = g_lua.getCurrentState();
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectUserdata);
    lua_pushlightuserdata(state, const_cast<LuaObject*>(&object));
    lua_rawget(state, -2); // cache, userdata or nil
    auto* block = static_cast<ObjectUserdata*>(lua_touserdata(state, -1));
    if (block && block->object.get() == &object) {
        lua_replace(state, -2);
        return block;
    }
    lua_settop(state, -3);
    return nullptr;
}

void LuaInterface::pushScriptObject(const LuaObjectPtr& object)
{
    if (pushKnownScriptObject(*object))
        return;
    lua_State* state = m_currentState;
    const LuaStateData::ClassMetatables* metatables = classMetatablesOf(*object);
    if (!metatables) {
        g_logger.fatal("Metatable for class '{}' not found, did you bind the C++ class?", object->getClassName());
        return; // not reached: a fatal line ends the process
    }
    auto* block = static_cast<ObjectUserdata*>(lua_newuserdata(state, sizeof(ObjectUserdata)));
    new (block) ObjectUserdata{object, &g_objectTag};
    object->m_hasUserdata = true;
    ++m_liveObjectCount;
    // A new object of the class reaches scripts: its fast metatable is
    // brought up to date first.
    if (metatables->info)
        updateFastMetatable(state, *metatables->info);
    const bool fast = !object->hasFieldsTable() && metatables->info;
    lua_rawgeti(state, LUA_REGISTRYINDEX, fast ? metatables->fastMetatableRef : metatables->metatableRef);
    lua_setmetatable(state, -2);
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectUserdata);
    lua_pushlightuserdata(state, object.get());
    lua_pushvalue(state, -3);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

void LuaInterface::pushClassMetatable(const LuaObject& object)
{
    if (const LuaStateData::ClassMetatables* metatables = classMetatablesOf(object))
        getRef(metatables->metatableRef);
    else
        pushNil();
}

void LuaInterface::noteFieldsTableCreated(const LuaObject& object)
{
    // From now on the object's own fields come before its class's methods: its
    // userdata, if it has one and wears the fast metatable, changes to the
    // class metatable. One a script dressed keeps what it was given.
    lua_State* state = m_currentState;
    const int top = lua_gettop(state);
    const LuaStateData::ClassMetatables* metatables = classMetatablesOf(object);
    if (metatables && metatables->info && pushObjectUserdata(object) && lua_getmetatable(state, -1)) {
        if (lua_topointer(state, -1) == metatables->info->fastMetatable) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, metatables->metatableRef);
            lua_setmetatable(state, -3);
        }
    }
    lua_settop(state, top);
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
