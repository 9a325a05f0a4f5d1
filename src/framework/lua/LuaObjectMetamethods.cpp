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

}

void getThroughIndexChain(lua_State* state, int keyIndex, bool* watched)
{
    // A table is watched when its metatable is one the watch gave it: a table
    // without a metatable sees none of its changes.
    const auto noteWatched = [state, watched](int metatableIndex) {
        if (watched && *watched)
            *watched = g_luaStateData.watchedMetatables.contains(lua_topointer(state, metatableIndex));
    };
    for (int step = 0; step < MaxIndexChain; ++step) {
        lua_pushvalue(state, keyIndex);
        lua_rawget(state, -2); // table, value
        if (lua_type(state, -1) != LUA_TNIL) {
            lua_replace(state, -2);
            return;
        }
        if (!lua_getmetatable(state, -2)) { // table, nil
            if (watched)
                *watched = false;
            lua_replace(state, -2);
            return;
        }
        noteWatched(-1);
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
    // Let Lua finish the lookup, or report the loop, under protection: what
    // it reads is not known.
    if (watched)
        *watched = false;
    lua_pushvalue(state, keyIndex);
    safeGetTable(state, -2);
    lua_replace(state, -2);
}

namespace {

// Pushes object[key] by the rules of the object's class, the object being the
// userdata at objectIndex and the key the string at keyIndex (both absolute):
// 1. a getter "get_" .. key, inherited ones included; 2. the object's own
// fields; 3. the class methods, inherited ones included. Exactly one value.
// A registered class's metatable is read by the class tables it was
// registered with. Answers whether the value came from watched tables alone,
// found by no getter.
bool pushByClassRules(LuaInterface* lua, int objectIndex, int keyIndex)
{
    lua_State* state = lua->getCurrentState();
    const int top = lua_gettop(state);
    const char* key = lua_tostring(state, keyIndex);
    // The metatable, or nil in its place.
    const bool hasMetatable = lua_getmetatable(state, objectIndex);
    if (!hasMetatable)
        lua_pushnil(state);
    const int metatableIndex = top + 1;
    const LuaObjectPtr* slot = lua->toObjectSlot(objectIndex);
    LuaObject* object = slot ? slot->get() : nullptr;

    const LuaClassInfo* registered = nullptr;
    if (hasMetatable && object) {
        const LuaStateData::ClassMetatables* metatables = classMetatablesOf(*object);
        if (metatables && metatables->info) {
            const void* metatable = lua_topointer(state, metatableIndex);
            if (metatable == metatables->info->metatable || metatable == metatables->info->fastMetatable)
                registered = metatables->info;
        }
    }
    bool watched = registered != nullptr;
    // Pushes the class table of the metatable by the name's reference and
    // answers true, or pushes nothing and answers false.
    const auto pushClassTable = [&](int registeredRef, int nameRef) {
        if (registered) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, registeredRef);
            return true;
        }
        return pushTableField(state, metatableIndex, nameRef);
    };

    // 1. No getter can exist for a class that kept its fast metatable.
    const bool mayHaveGetters = hasMetatable && !(registered && registered->fast);
    if (mayHaveGetters) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, keyNamesOf(state, keyIndex, key).getterRef);
        const int getterNameIndex = top + 2;
        if (pushClassTable(registered ? registered->fieldMethodsRef : LUA_NOREF, g_luaStateData.refs.fieldMethodsName)) {
            getThroughIndexChain(state, getterNameIndex, &watched);
            if (lua_type(state, -1) != LUA_TNIL) {
                lua_pushvalue(state, objectIndex);
                lua->callHandlers(1, 1);
                lua_replace(state, top + 1);
                lua_settop(state, top + 1);
                return false;
            }
        }
        lua_settop(state, metatableIndex);
    }

    // 2. The object's own fields. The userdata keeps the object alive.
    if (object && object->hasFieldsTable()) {
        object->pushFieldAt(keyIndex);
        if (lua_type(state, -1) != LUA_TNIL) {
            lua_replace(state, top + 1);
            lua_settop(state, top + 1);
            return watched;
        }
        lua_settop(state, -2);
    }

    // 3. The class methods, inherited ones included.
    if (hasMetatable && pushClassTable(registered ? registered->methodsRef : LUA_NOREF, g_luaStateData.refs.methodsName)) {
        getThroughIndexChain(state, keyIndex, &watched);
        lua_replace(state, top + 1);
        lua_settop(state, top + 1);
        return watched;
    }
    lua_settop(state, top);
    lua_pushnil(state);
    return watched;
}

}

int LuaInterface::objectIndex(LuaInterface* lua)
{
    // stack: object, key; the key is made text in its slot.
    lua_State* state = lua->m_currentState;
    lua_settop(state, 2);
    keyAsText(state, 2);
    pushByClassRules(lua, 1, 2);
    return 1;
}

void LuaInterface::getObjectField(std::string_view key)
{
    readObjectField(key);
}

bool LuaInterface::readObjectField(std::string_view key)
{
    lua_State* state = m_currentState;
    const int objectIndex = lua_gettop(state);
    const LuaObjectPtr* slot = toObjectSlot(objectIndex);
    bool byClassRules = false;
    if (slot && *slot && lua_getmetatable(state, objectIndex)) {
        // A userdata a script dressed in another metatable is read as Lua reads it.
        if (const LuaStateData::ClassMetatables* metatables = classMetatablesOf(**slot); metatables && metatables->info) {
            const void* metatable = lua_topointer(state, -1);
            byClassRules = metatable == metatables->info->metatable || metatable == metatables->info->fastMetatable;
        }
        lua_pop(state, 1);
    }
    if (!byClassRules) {
        getField(key, objectIndex);
        return false;
    }
    pushString(key);
    const bool watched = pushByClassRules(this, objectIndex, objectIndex + 1);
    lua_remove(state, -2);
    return watched;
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
    if (g_lua.m_nativeCallDepth > 0 && released) {
        g_luaStateData.deferredReleases.push_back(std::move(released));
        g_lua.m_hasDeferredReleases = true;
    }
    return 0;
}
