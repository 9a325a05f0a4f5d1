#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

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
    // reference to it) and copies its handler record; the self reference stays
    // with its own object.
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

    // Script events on this object's fields, the object being the handler's
    // first argument (defined in LuaCallbacks.h).
    // The direct call: -1 when nothing was called (nil field, or no owner), else
    // the number of results left on the stack.
    template<typename... T>
    int luaCallLuaField(std::string_view field, const T&... args);
    // R void: results discarded, skipped while the object remembers the
    // handler missing. R bool or std::string: the handler's answer, false or
    // empty when none came back.
    template<typename R = void, typename... T>
    R callLuaField(std::string_view field, const T&... args);
    template<typename... T>
    void callLuaFieldUncached(std::string_view field, const T&... args);

    // The missing-handler cache: per handler name, one of three states:
    // unrecorded, missing at a generation (handlerMissingSince), or present
    // (handlerPresent). A miss counts while its generation is
    // eventCacheGeneration, which only invalidateEventCache moves; a name once
    // present is never remembered missing again on this object. Only the
    // cached call without a result (callLuaField<void>) reads and writes it,
    // besides the assignment of an "on" key. Most objects never raise an event,
    // so the record lives behind one pointer allocated with its first entry;
    // the blocks of many widgets go round through the block cache.
    struct HandlerCache : BlockCached<HandlerCache>
    {
        // Names without a bit (handlerBitOf).
        absl::flat_hash_map<std::string, int32_t> handlerMissingSince;
        absl::flat_hash_set<std::string> handlerPresent;
        // Names with a bit: the misses, all at the generation missBitsSince
        // (a widget meets a dozen events missing as it is built, and a map
        // of them cost it several blocks), and the present names.
        uint64_t missBits = 0;
        int32_t missBitsSince = 0;
        uint64_t presentBits = 0;
    };
    // Every current or stale miss with its generation, and every present name
    // (copies, for tests and tools).
    absl::flat_hash_map<std::string, int32_t> handlerMissingSince() const;
    absl::flat_hash_set<std::string> handlerPresent() const;

    // The generation of remembered misses: 1 at start, moved by one at each
    // invalidateEventCache, which also brings every class's fast metatable up
    // to date (LuaFastMetatable.h).
    static int32_t eventCacheGeneration;
    static void invalidateEventCache();

    // The first HandlerBitCount event names met get a bit each in the objects'
    // records; -1 for a later name. Logic thread only.
    static constexpr int HandlerBitCount = 64;
    static int handlerBitOf(std::string_view name)
    {
        // Callers pass literals: a name is found again by its address, its
        // text compared all the same.
        const HandlerBitSlot& slot =
            s_handlerBitSlots[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % HandlerBitSlots];
        if (slot.text && slot.source == name.data() && stdext::sameShortText(*slot.text, name))
            return slot.bit;
        return assignHandlerBit(name);
    }

    // The name has a current miss: a cached call of it is skipped.
    bool isHandlerMissing(std::string_view field) const
    {
        return m_handlerCache && isCurrentMiss(*m_handlerCache, field);
    }
    bool isHandlerPresent(std::string_view field) const;
    // Both questions at once (a stale miss is unrecorded).
    enum class HandlerState : uint8_t { Unrecorded, Missing, Present };
    HandlerState handlerState(std::string_view field) const
    {
        if (!m_handlerCache)
            return HandlerState::Unrecorded;
        const HandlerCache& cache = *m_handlerCache;
        if (const int bit = handlerBitOf(field); bit >= 0) {
            const uint64_t mask = uint64_t{1} << bit;
            if ((cache.presentBits & mask) != 0)
                return HandlerState::Present;
            if ((cache.missBits & mask) != 0 && cache.missBitsSince == eventCacheGeneration)
                return HandlerState::Missing;
            return HandlerState::Unrecorded;
        }
        return handlerStateInMaps(cache, field);
    }
    // What a direct call's count means for the record (-1: nothing was
    // called): a miss at the current generation unless the name is present,
    // else present.
    void noteHandlerLookup(std::string_view field, int count);
    // The name is present from now on, its miss erased.
    void markHandlerPresent(std::string_view field);

private:
    friend class LuaInterface;

    struct HandlerBitSlot
    {
        const char* source = nullptr;
        const std::string* text = nullptr;
        int bit = -1;
    };
    static constexpr size_t HandlerBitSlots = 64;
    static std::array<HandlerBitSlot, HandlerBitSlots> s_handlerBitSlots;
    static int assignHandlerBit(std::string_view name);
    static bool isCurrentMiss(const HandlerCache& cache, std::string_view field)
    {
        if (cache.missBits != 0 && cache.missBitsSince == eventCacheGeneration) {
            const int bit = handlerBitOf(field);
            if (bit >= 0 && ((cache.missBits >> bit) & 1) != 0)
                return true;
        }
        if (cache.handlerMissingSince.empty())
            return false;
        const auto it = cache.handlerMissingSince.find(absl::string_view(field.data(), field.size()));
        return it != cache.handlerMissingSince.end() && it->second == eventCacheGeneration;
    }
    HandlerCache& handlerCache();
    static HandlerState handlerStateInMaps(const HandlerCache& cache, std::string_view field);

    // The cached call past its cache check, kept out of line so that a skipped
    // event costs the same whatever its arguments.
    template<typename... T>
    [[gnu::noinline]] void callLuaFieldPast(std::string_view field, bool present, const T&... args);
    // The direct call past its thread check; present: the record says the
    // name's handler was found before.
    template<typename... T>
    int callOwnedField(std::string_view field, bool present, const T&... args);

    // Registry reference of the fields table, or -1. The generation tells which
    // Lua state the reference belongs to, so a reference left over from a closed
    // state is never released in a later one.
    int32_t m_fieldsRef = -1;
    // The state generation's low 31 bits: far more than the states a process makes.
    uint32_t m_fieldsStateGeneration : 31 = 0;
    // A userdata of this object is alive in the state: it owns the object.
    // Set when it is made, cleared when it is finalised.
    uint32_t m_hasUserdata : 1 = 0;
public:
    static uint32_t fieldsGeneration(uint32_t stateGeneration) { return stateGeneration & 0x7fffffffu; }
    bool hasLiveUserdata() const { return m_hasUserdata; }
    std::unique_ptr<HandlerCache> m_handlerCache;
};

using LuaObjectPtr = std::shared_ptr<LuaObject>;
