#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaStateData.h"

#include "framework/core/Logger.h"

#include <cstdint>
#include <string_view>

// The metamethods of script-visible objects: reading a key (getter, own
// field, class method), writing one (setter or own field), equality and
// collection.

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

// The setter name "set_" .. key of the string key at keyIndex whose
// text is at key, made once per key while it stays among the recent ones.
const LuaStateData::KeyNames& setterNameOf(lua_State* state, int keyIndex, const char* key)
{
    LuaStateData::KeyNames& entry =
        g_luaStateData.keyNames[(reinterpret_cast<uintptr_t>(key) >> 4) % LuaStateData::KeyNameSlots];
    if (entry.key == key)
        return entry;
    entry.key = nullptr;
    for (int* ref : {&entry.keyRef, &entry.setterRef}) {
        luaL_unref(state, LUA_REGISTRYINDEX, *ref);
        *ref = LUA_NOREF;
    }
    lua_pushvalue(state, keyIndex);
    entry.keyRef = luaL_ref(state, LUA_REGISTRYINDEX);
    lua_pushliteral(state, "set_");
    lua_pushvalue(state, keyIndex);
    lua_concat(state, 2);
    entry.setterRef = luaL_ref(state, LUA_REGISTRYINDEX);
    entry.key = key;
    return entry;
}

// Lua allows this many __index steps before it reports a loop.
constexpr int MaxIndexChain = 100;

// Pushes container[key] for the value at containerIndex: a table through its
// __index chain, any other value as Lua indexes it, under protection.
void pushIndexed(lua_State* state, int containerIndex, int keyIndex)
{
    lua_pushvalue(state, containerIndex);
    if (lua_istable(state, -1)) {
        getThroughIndexChain(state, keyIndex);
        return;
    }
    lua_pushvalue(state, keyIndex);
    safeGetTable(state, -2);
    lua_replace(state, -2);
}

// Pushes metatable[name] for the table at metatableIndex, name being a
// registry reference: raw while the table has no metatable of its own (class
// metatables have none), else as Lua reads it.
void pushMetatableField(lua_State* state, int metatableIndex, int nameRef)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, nameRef);
    if (lua_getmetatable(state, metatableIndex)) {
        lua_pop(state, 1);
        safeGetTable(state, metatableIndex);
    } else {
        lua_rawget(state, metatableIndex);
    }
}

}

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
        lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.indexName);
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

int LuaInterface::pushObjectMetatable(int objectIndex, const LuaObject* object)
{
    lua_State* state = m_currentState;
    if (!lua_getmetatable(state, objectIndex)) {
        lua_pushnil(state);
        return lua_gettop(state);
    }
    // The fast metatable stands for the class metatable it copies.
    if (object) {
        const LuaStateData::ClassMetatables* metatables = classMetatablesOf(*object);
        if (metatables && metatables->info && lua_topointer(state, -1) == metatables->info->fastMetatable) {
            lua_pop(state, 1);
            lua_rawgeti(state, LUA_REGISTRYINDEX, metatables->metatableRef);
        }
    }
    return lua_gettop(state);
}

int LuaInterface::objectIndex(LuaInterface* lua)
{
    // stack: object, key; the key is made text in its slot. The object is
    // read by the one lookup events use (LuaObjectLookup.cpp), through the
    // metatable it wears.
    lua_State* state = lua->m_currentState;
    lua_settop(state, 2);
    keyAsText(state, 2);
    const LuaObjectPtr* slot = lua->toObjectSlot(1);
    const LuaObject* object = slot ? slot->get() : nullptr;
    const bool ownFields = object && object->m_fieldsRef >= 0 &&
                           object->m_fieldsStateGeneration == LuaObject::fieldsGeneration(lua->stateGeneration());
    lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.findHandler);
    lua_pushvalue(state, 1);
    lua_pushnil(state);
    lua_pushinteger(state, LUA_NOREF);
    lua_pushinteger(state, ownFields ? object->m_fieldsRef : -1);
    lua_pushvalue(state, 2);
    lua_call(state, 5, 1);
    return 1;
}

bool LuaInterface::hasScriptClass(const LuaObject& object) const
{
    return m_currentState && classMetatablesOf(object);
}

int LuaInterface::objectNewIndex(LuaInterface* lua)
{
    // stack: object, key, value; the key is made text in its slot.
    lua_State* state = lua->m_currentState;
    lua_settop(state, 3);
    const char* text = keyAsText(state, 2);
    const std::string_view key(text, lua_objlen(state, 2));
    const LuaObjectPtr object = lua->toScriptObject(1);

    // A handler assigned on the object is called at its next event.
    if (object && key.starts_with("on"))
        object->markHandlerPresent(key);

    const int metatable = lua->pushObjectMetatable(1, object.get()); // 4
    if (lua_istable(state, metatable)) {
        pushMetatableField(state, metatable, g_luaStateData.refs.fieldMethodsName); // 5
        if (lua_type(state, -1) != LUA_TNIL) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, setterNameOf(state, 2, text).setterRef); // 6
            pushIndexed(state, 5, 6);
            if (lua_type(state, -1) != LUA_TNIL) {
                lua_pushvalue(state, 1);
                lua_pushvalue(state, 3);
                lua->callHandlers(2, 0);
                return 0;
            }
        }
    }
    lua_settop(state, 3);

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
    // The object is no longer known by this userdata: a new object at its
    // address must not find it.
    if (block->object) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, g_luaStateData.refs.objectUserdata);
        lua_pushlightuserdata(state, block->object.get());
        lua_rawget(state, -2);
        // Another userdata made since the collector let go of this one's
        // entry is the object's now.
        const bool known = lua_rawequal(state, -1, 1);
        if (known || lua_isnil(state, -1))
            block->object->m_hasUserdata = false;
        if (known) {
            lua_pop(state, 1);
            lua_pushlightuserdata(state, block->object.get());
            lua_pushnil(state);
            lua_rawset(state, -3);
        }
        lua_settop(state, 1);
    }
    LuaObjectPtr released = std::move(block->object);
    block->object.~LuaObjectPtr();
    --g_lua.m_liveObjectCount;
    // Bound functions hold the objects they work on without an owner of their
    // own: an object finalised under one survives until the call returns.
    if (g_lua.m_nativeCallDepth > 0 && released) {
        g_luaStateData.deferredReleases.push_back(std::move(released));
        g_lua.m_hasDeferredReleases = true;
    }
    return 0;
}
