#include "framework/lua/LuaInterface.h"

#include "framework/lua/LuaStateData.h"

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

// The names "get_" .. key and "set_" .. key of the string key at keyIndex whose
// text is at key, made once per key while it stays among the recent ones.
const LuaStateData::KeyNames& keyNamesOf(lua_State* state, int keyIndex, const char* key)
{
    LuaStateData::KeyNames& entry =
        g_luaStateData.keyNames[(reinterpret_cast<uintptr_t>(key) >> 4) % LuaStateData::KeyNameSlots];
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
        if (pushTableField(state, 3, g_luaStateData.refs.fieldMethodsName)) {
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
    if (hasMetatable && pushTableField(state, 3, g_luaStateData.refs.methodsName)) {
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
        if (pushTableField(state, 4, g_luaStateData.refs.fieldMethodsName)) {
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
        g_luaStateData.deferredReleases.push_back(std::move(released));
    return 0;
}
