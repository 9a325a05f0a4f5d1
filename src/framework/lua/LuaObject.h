#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "framework/core/BlockCache.h"
#include "framework/core/stdext/StringUtils.h"

class LuaInterface;

// Base of every object that scripts can see. Always owned by shared pointers; a
// script holds the object through a userdata that keeps one owner alive, and may
// attach its own fields to it as if it were a table.
class LuaObject : public std::enable_shared_from_this<LuaObject>
{
public:
    LuaObject() = default;
    // A copy starts without a self reference and without a fields table, so two
    // objects never release the same registry reference.
    LuaObject(const LuaObject& other);
    // Assignment shares the other's fields table (each object holds its own
    // reference to it); the self reference stays with its own object.
    LuaObject& operator=(const LuaObject& other);
    virtual ~LuaObject();

    // Script fields of this object (on g_lua).
    void pushFieldsTable() const;
    void pushField(std::string_view key) const;
    // The same with the key taken from the stack (an absolute index).
    void pushFieldAt(int keyIndex) const;
    // Pops the stack top into fields[key]; creates the table on first use.
    void storeField(std::string_view key);
    // Stores the value under key as its script value (defined in LuaValueCasts.h).
    template<typename T>
    void setField(std::string_view key, const T& value);
    void removeField(std::string_view key);
    bool hasScriptField(std::string_view key) const;
    bool hasFieldsTable() const;
    // Drops the fields table. Off the thread that owns the Lua state the release
    // is queued for that thread (LuaInterface::releasePendingRefs).
    void releaseFieldsTable();

    // The bare class name of the dynamic type, as used for the class's globals.
    std::string getClassName() const;
    // Script form: pops the object and pushes its fields table (nil for none).
    static int getFieldsTable(LuaInterface* lua);

    template<typename T>
    std::shared_ptr<T> static_self_cast()
    {
        return std::static_pointer_cast<T>(weak_from_this().lock());
    }

    // A script assigned a value under a key that starts with "on".
    void noteHandlerAssigned(std::string_view key);

    // Script events on this object's fields, the object being the handler's
    // first argument (defined in LuaCallbacks.h).
    // The direct call: -1 when nothing was called (nil field, or no owner), else
    // the number of results left on the stack.
    template<typename... T>
    int luaCallLuaField(std::string_view field, const T&... args);
    // R void: results discarded, missing handlers cached per object. R bool or
    // std::string: the handler's answer, false or empty when none came back.
    template<typename R = void, typename... T>
    R callLuaField(std::string_view field, const T&... args);
    template<typename... T>
    void callLuaFieldUncached(std::string_view field, const T&... args);

    // Cached handler presence per event name, used by the object-field calls.
    // Most objects never raise an event, so the records live behind one
    // pointer that is allocated with the first entry. Every widget of a page
    // that meets an event makes one: their blocks go round through the block
    // cache.
    struct HandlerCache : BlockCached<HandlerCache>
    {
        absl::flat_hash_map<std::string, bool> handlerPresent;
        // Misses of names without a bit (missBitOf), with the generation each
        // was found missing in.
        absl::flat_hash_map<std::string, int32_t> handlerMissingSince;
        // The name last found present: an object raising one event over and
        // over is answered without hashing. Present names stay present.
        std::string lastPresent;
        // The misses of names with a bit, all found in generation missBitsSince:
        // a widget meets a dozen events missing while it is built, and a map
        // of them cost it several blocks.
        uint64_t missBits = 0;
        int32_t missBitsSince = 0;
    };
    const absl::flat_hash_map<std::string, bool>& handlerPresent() const;
    // Every recorded miss with the generation it was found in (a copy).
    absl::flat_hash_map<std::string, int32_t> handlerMissingSince() const;
    // The maps for writing; allocates them on first use.
    HandlerCache& handlerCache();

    static int32_t eventCacheGeneration;
    static void invalidateEventCache() { ++eventCacheGeneration; }
    // Moves whenever a lookup by class rules may answer differently: a class
    // is registered, one of its tables gets a new entry, a rawset or another
    // metatable, or a script dresses an object's userdata (LuaClassWatch).
    static uint64_t classTablesVersion;

    // The first MissBitCount event names met get a bit each in the objects'
    // miss records; -1 for a later name. Logic thread only.
    static constexpr int MissBitCount = 64;
    static int missBitOf(std::string_view name)
    {
        // Callers pass literals: a name is found again by its address, its
        // text compared all the same.
        const MissBitSlot& slot = s_missBitSlots[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % MissBitSlots];
        if (slot.text && slot.source == name.data() && stdext::sameShortText(*slot.text, name))
            return slot.bit;
        return assignMissBit(name);
    }

    // A current miss: the name was found missing in this cache generation.
    bool isHandlerMissing(std::string_view field) const
    {
        if (!m_handlerCache)
            return false;
        const HandlerCache& cache = *m_handlerCache;
        if (cache.missBits != 0 && cache.missBitsSince == eventCacheGeneration) {
            const int bit = missBitOf(field);
            if (bit >= 0 && ((cache.missBits >> bit) & 1) != 0)
                return true;
        }
        if (cache.handlerMissingSince.empty())
            return false;
        const auto it = cache.handlerMissingSince.find(absl::string_view(field.data(), field.size()));
        return it != cache.handlerMissingSince.end() && it->second == eventCacheGeneration;
    }
    bool isHandlerPresent(std::string_view field)
    {
        if (!m_handlerCache)
            return false;
        if (stdext::sameShortText(m_handlerCache->lastPresent, field))
            return true;
        const auto& present = m_handlerCache->handlerPresent;
        const auto it = present.find(absl::string_view(field.data(), field.size()));
        if (it == present.end() || !it->second)
            return false;
        m_handlerCache->lastPresent = field;
        return true;
    }
    // Updates the cache after a direct call that returned n.
    void noteHandlerCallResult(std::string_view field, int n);

private:
    friend class LuaInterface;

    struct MissBitSlot
    {
        const char* source = nullptr;
        const std::string* text = nullptr;
        int bit = -1;
    };
    static constexpr size_t MissBitSlots = 64;
    static std::array<MissBitSlot, MissBitSlots> s_missBitSlots;
    static int assignMissBit(std::string_view name);
    // Drops the miss of the name, in the bits or the map.
    static void forgetMiss(HandlerCache& cache, std::string_view name);

    // The cached call past its cache check, kept out of line so that a skipped
    // event costs the same whatever its arguments.
    template<typename... T>
    [[gnu::noinline]] void callLuaFieldAndNote(std::string_view field, const T&... args);
    // The direct call past its thread check.
    template<typename... T>
    int callOwnedField(std::string_view field, const T&... args);

    // Registry reference of the fields table, or -1. The generation tells which
    // Lua state the reference belongs to, so a reference left over from a closed
    // state is never released in a later one.
    int32_t m_fieldsRef = -1;
    uint32_t m_fieldsStateGeneration = 0;
    std::unique_ptr<HandlerCache> m_handlerCache;
};

using LuaObjectPtr = std::shared_ptr<LuaObject>;
