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

    // The handler names this object's lookups found missing. A miss holds
    // while lookupVersion is the one it was found at; writing the object's own
    // field of that name erases it. Most objects never raise an event, so the
    // record lives behind one pointer that is allocated with the first entry.
    // Every widget of a page that meets an event makes one: their blocks go
    // round through the block cache.
    struct HandlerCache : BlockCached<HandlerCache>
    {
        // Misses of names without a bit (missBitOf), with the version each was
        // found missing at.
        absl::flat_hash_map<std::string, uint64_t> handlerMissingSince;
        // The misses of names with a bit, all found at version missBitsSince:
        // a widget meets a dozen events missing while it is built, and a map
        // of them cost it several blocks.
        uint64_t missBits = 0;
        uint64_t missBitsSince = 0;
        // The object's fields table was handed to scripts, or shared with
        // another object: writes to it are not seen, so no miss of its is
        // remembered any more.
        bool fieldsShared = false;
    };
    // Every recorded miss with the version it was found at (a copy).
    absl::flat_hash_map<std::string, uint64_t> handlerMissingSince() const;
    // The record for writing; allocates it on first use.
    HandlerCache& handlerCache();

    // Moves at every change a handler lookup could see: a class registered, a
    // class table's new entry or rawset, a class table's metatable written or
    // replaced, a script dressing an object's userdata (LuaClassWatch), a
    // script's write into an object's fields table it was handed, or
    // invalidateEventCache(). Every remembered miss, an object's, a class's
    // (LuaClassInfo::missingHandlers), holds while it stays.
    static uint64_t lookupVersion;
    static void invalidateEventCache() { ++lookupVersion; }

    // The check mode (also ZRC_CHECK_LOOKUPS=1 in the environment): every
    // remembered miss that answers is checked against the lookup made without
    // remembering, and a handler that lookup finds is reported to
    // lookupCheckFailed, which by default ends the process.
    static bool checkRememberedMisses;
    static void (*lookupCheckFailed)(const LuaObject& object, std::string_view field);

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

    // A current miss: the name was found missing at this lookup version.
    bool isHandlerMissing(std::string_view field) const
    {
        if (!m_handlerCache)
            return false;
        if (!isRememberedMiss(*m_handlerCache, field))
            return false;
        if (checkRememberedMisses) [[unlikely]]
            checkRememberedMiss(field);
        return true;
    }
    // A lookup of the field found nothing, reading watched tables alone.
    void rememberMiss(std::string_view field);
    // The object's own field of that name was written.
    void forgetMiss(std::string_view field);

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
    static bool isRememberedMiss(const HandlerCache& cache, std::string_view field)
    {
        if (cache.missBits != 0 && cache.missBitsSince == lookupVersion) {
            const int bit = missBitOf(field);
            if (bit >= 0 && ((cache.missBits >> bit) & 1) != 0)
                return true;
        }
        if (cache.handlerMissingSince.empty())
            return false;
        const auto it = cache.handlerMissingSince.find(absl::string_view(field.data(), field.size()));
        return it != cache.handlerMissingSince.end() && it->second == lookupVersion;
    }
    void checkRememberedMiss(std::string_view field) const;
    // See HandlerCache::fieldsShared.
    void shareFieldsTable();

    // The cached call past its cache check, kept out of line so that a skipped
    // event costs the same whatever its arguments.
    template<typename... T>
    [[gnu::noinline]] void callLuaFieldPast(std::string_view field, const T&... args);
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
