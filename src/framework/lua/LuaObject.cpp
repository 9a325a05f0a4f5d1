/*
 * Gives each script-visible object two things: a table of script fields kept in the Lua registry,
 * and a record of which event handlers were found or missed. The table's reference counts only
 * while the state generation stored beside it matches the running state, so reads and stores ask
 * hasFieldsTable first. The record keeps the first 64 handler names as bits in a numbering shared
 * by all objects, and later names in maps of its own; a name never moves between the two. Misses
 * are stamped with one shared generation, so moving it makes them stale together.
 */
#include "framework/lua/LuaObject.h"

#include "framework/lua/LuaInterface.h"

#include <vector>

#include <absl/container/node_hash_map.h>

// Starts above the 0 that a fresh record holds in missBitsSince, so an untouched record does not
// look current.
int32_t LuaObject::eventCacheGeneration = 1;
std::array<LuaObject::HandlerBitSlot, LuaObject::HandlerBitSlots> LuaObject::s_handlerBitSlots;

// Only the handler record is duplicated; the fields reference stays at its default of -1 and the
// userdata flag at 0.
LuaObject::LuaObject(const LuaObject& other)
    : std::enable_shared_from_this<LuaObject>(),
      m_handlerCache(other.m_handlerCache ? std::make_unique<HandlerCache>(*other.m_handlerCache) : nullptr)
{}

LuaObject& LuaObject::operator=(const LuaObject& other)
{
    // Without this check, self-assignment would release the fields table before it could be
    // shared.
    if (this == &other)
        return *this;
    m_handlerCache = other.m_handlerCache ? std::make_unique<HandlerCache>(*other.m_handlerCache) : nullptr;
    // The assigned object shares the other's script fields through a registry
    // reference of its own, so each object releases only what it took. Off the
    // thread that owns the state the table cannot be reached: no fields then.
    releaseFieldsTable();
    if (other.hasFieldsTable() && g_lua.isOnOwnerThread()) {
        // getRef pushes the same table and ref takes it off the stack under a new number, so a
        // field written through either object is seen by both.
        g_lua.getRef(other.m_fieldsRef);
        m_fieldsRef = g_lua.ref();
        m_fieldsStateGeneration = other.m_fieldsStateGeneration;
        g_lua.noteFieldsTableCreated(*this);
    }
    return *this;
}

// Ages every object's misses without visiting them: one recorded at generation 1 no longer counts
// at 2. Present names are unaffected.
void LuaObject::invalidateEventCache()
{
    // Wraps rather than overflows; a stale miss only has to differ.
    eventCacheGeneration = static_cast<int32_t>(static_cast<uint32_t>(eventCacheGeneration) + 1);
    g_lua.updateFastMetatables();
}

namespace {
// The event names given a bit, by bit; node-held, so that the slots can
// point at the texts.
struct HandlerBitNames
{
    absl::node_hash_map<std::string, int> bits;
    std::vector<const std::string*> names;
};

HandlerBitNames& handlerBitNames()
{
    static HandlerBitNames names;
    return names;
}
}

// The slow path of handlerBitOf, taken when the slot for the name's address does not match. A
// known name keeps its bit; a new one gets the next index, so the first name gets 0 and the 64th
// gets 63. After that new names get -1 and leave the slots untouched.
int LuaObject::assignHandlerBit(std::string_view name)
{
    HandlerBitNames& registry = handlerBitNames();
    auto it = registry.bits.find(absl::string_view(name.data(), name.size()));
    if (it == registry.bits.end()) {
        // Later names go to the objects' maps, and are not kept here.
        if (registry.names.size() >= HandlerBitCount)
            return -1;
        it = registry.bits.emplace(std::string(name), static_cast<int>(registry.names.size())).first;
        registry.names.push_back(&it->first);
    }
    // Literals at different addresses may share a slot: 0x1008 shifted by 3 is 513, which modulo
    // 64 gives slot 1. The newcomer replaces the old entry, which costs the other name only
    // another map search.
    HandlerBitSlot& slot = s_handlerBitSlots[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % HandlerBitSlots];
    slot.source = name.data();
    slot.text = &it->first;
    slot.bit = it->second;
    return it->second;
}

absl::flat_hash_map<std::string, int32_t> LuaObject::handlerMissingSince() const
{
    if (!m_handlerCache)
        return {};
    absl::flat_hash_map<std::string, int32_t> misses = m_handlerCache->handlerMissingSince;
    const std::vector<const std::string*>& names = handlerBitNames().names;
    // At most 64 names are registered, so the shift stays below the width of the mask.
    for (size_t bit = 0; bit < names.size(); ++bit) {
        if (((m_handlerCache->missBits >> bit) & 1) != 0)
            misses.insert_or_assign(*names[bit], m_handlerCache->missBitsSince);
    }
    return misses;
}

absl::flat_hash_set<std::string> LuaObject::handlerPresent() const
{
    if (!m_handlerCache)
        return {};
    absl::flat_hash_set<std::string> present = m_handlerCache->handlerPresent;
    const std::vector<const std::string*>& names = handlerBitNames().names;
    for (size_t bit = 0; bit < names.size(); ++bit) {
        if (((m_handlerCache->presentBits >> bit) & 1) != 0)
            present.insert(*names[bit]);
    }
    return present;
}

bool LuaObject::isHandlerPresent(std::string_view field) const
{
    if (!m_handlerCache)
        return false;
    // A name with a bit is recorded only in the bits, so the set need not be searched for it.
    if (const int bit = handlerBitOf(field); bit >= 0)
        return ((m_handlerCache->presentBits >> bit) & 1) != 0;
    return m_handlerCache->handlerPresent.contains(absl::string_view(field.data(), field.size()));
}

LuaObject::HandlerState LuaObject::handlerStateInMaps(const HandlerCache& cache, std::string_view field)
{
    const absl::string_view key(field.data(), field.size());
    if (!cache.handlerPresent.empty() && cache.handlerPresent.contains(key))
        return HandlerState::Present;
    if (cache.handlerMissingSince.empty())
        return HandlerState::Unrecorded;
    const auto it = cache.handlerMissingSince.find(key);
    return it != cache.handlerMissingSince.end() && it->second == eventCacheGeneration ? HandlerState::Missing
                                                                                         : HandlerState::Unrecorded;
}

// Only -1 means nothing was called; a handler that ran and returned 0 results is still marked
// present.
void LuaObject::noteHandlerLookup(std::string_view field, int count)
{
    if (count != -1) {
        markHandlerPresent(field);
        return;
    }
    if (isHandlerPresent(field))
        return;
    HandlerCache& cache = handlerCache();
    if (const int bit = handlerBitOf(field); bit >= 0) {
        // The bits of an older generation are stale: they start again.
        if (cache.missBitsSince != eventCacheGeneration) {
            cache.missBits = 0;
            cache.missBitsSince = eventCacheGeneration;
        }
        // With bits 2 and 5 missed at one generation the mask is 4 + 32 = 36; a miss of bit 0 at
        // the next generation leaves just 1.
        cache.missBits |= uint64_t{1} << bit;
        return;
    }
    cache.handlerMissingSince.insert_or_assign(absl::string_view(field.data(), field.size()), eventCacheGeneration);
}

void LuaObject::markHandlerPresent(std::string_view field)
{
    HandlerCache& cache = handlerCache();
    if (const int bit = handlerBitOf(field); bit >= 0) {
        cache.presentBits |= uint64_t{1} << bit;
        cache.missBits &= ~(uint64_t{1} << bit);
        return;
    }
    const absl::string_view key(field.data(), field.size());
    cache.handlerPresent.emplace(key.data(), key.size());
    cache.handlerMissingSince.erase(key);
}

LuaObject::HandlerCache& LuaObject::handlerCache()
{
    if (!m_handlerCache)
        m_handlerCache = std::make_unique<HandlerCache>();
    return *m_handlerCache;
}

LuaObject::~LuaObject()
{
    releaseFieldsTable();
}

// The generation check rejects a number left from a closed state, which could name an unrelated
// value in the current one.
bool LuaObject::hasFieldsTable() const
{
    return m_fieldsRef >= 0 && m_fieldsStateGeneration == fieldsGeneration(g_lua.stateGeneration()) && g_lua.hasState();
}

void LuaObject::pushFieldsTable() const
{
    if (hasFieldsTable())
        g_lua.getRef(m_fieldsRef);
    else
        g_lua.pushNil();
}

void LuaObject::pushField(std::string_view key) const
{
    if (!hasFieldsTable()) {
        g_lua.pushNil();
        return;
    }
    g_lua.getRef(m_fieldsRef);
    g_lua.pushString(key);
    // A raw read sees only the object's own fields and runs no metamethod. Removing the table from
    // beneath leaves exactly one value pushed.
    lua_rawget(g_lua.getCurrentState(), -2);
    g_lua.remove(-2);
}

void LuaObject::pushFieldAt(int keyIndex) const
{
    lua_State* state = g_lua.getCurrentState();
    if (!hasFieldsTable()) {
        lua_pushnil(state);
        return;
    }
    lua_rawgeti(state, LUA_REGISTRYINDEX, m_fieldsRef);
    // The table is already pushed here, so a relative keyIndex would now point one slot off.
    lua_pushvalue(state, keyIndex);
    lua_rawget(state, -2);
    lua_replace(state, -2);
}

void LuaObject::storeField(std::string_view key)
{
    if (!hasFieldsTable()) {
        g_lua.newTable();
        m_fieldsRef = g_lua.ref();
        m_fieldsStateGeneration = fieldsGeneration(g_lua.stateGeneration());
        g_lua.noteFieldsTableCreated(*this);
    }
    // A handler stored under an "on" key by native code (a document's
    // "@onClick") is called at the next event, as one a script assigns.
    if (key.starts_with("on"))
        markHandlerPresent(key);
    // stack: value
    g_lua.getRef(m_fieldsRef); // value, fields
    g_lua.pushString(key);     // value, fields, key
    g_lua.pushValue(-3);       // value, fields, key, value
    g_lua.rawSet(-3);          // value, fields
    // rawSet took the key and the copied value; this drops the table and the caller's original
    // value.
    g_lua.pop(2);
}

// Storing nil erases a key in Lua. Because this goes through storeField, a missing table is
// created first and an "on" key is marked present.
void LuaObject::removeField(std::string_view key)
{
    g_lua.pushNil();
    storeField(key);
}

bool LuaObject::hasScriptField(std::string_view key) const
{
    if (!hasFieldsTable())
        return false;
    pushField(key);
    // Only nil counts as absent; a field holding false is present.
    const bool present = !g_lua.isNil();
    g_lua.pop();
    return present;
}

void LuaObject::releaseFieldsTable()
{
    if (m_fieldsRef < 0)
        return;
    g_lua.releaseObjectRef(m_fieldsRef, m_fieldsStateGeneration);
    // Resetting to -1 makes a second call, such as the destructor's, do nothing.
    m_fieldsRef = -1;
}

std::string LuaObject::getClassName() const
{
    return LuaInterface::classNameOf(typeid(*this));
}

int LuaObject::getFieldsTable(LuaInterface* lua)
{
    const LuaObjectPtr object = lua->popScriptObject();
    if (object)
        object->pushFieldsTable();
    else
        lua->pushNil();
    return 1;
}
