#pragma once

#include "LuaTestSupport.h"

#include "framework/core/Stats.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/ui/UIWidget.h"
#include "support/AllocationCounter.h"

#include <charconv>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Script classes of the callback tests; at global scope so that their script
// names are bare.
class CbCreature : public LuaObject
{
public:
    CbCreature() { ++alive; }
    CbCreature(const CbCreature& other) : LuaObject(other) { ++alive; }
    ~CbCreature() override { --alive; }
    static inline int alive = 0;
};

// Raises an event while it is being constructed, before any shared pointer owns it.
class CbEagerCreature : public CbCreature
{
public:
    CbEagerCreature() { callLuaField("onCreate"); }
};

// Raises an event from its destructor, after its last owner has let go.
class CbMournfulCreature : public CbCreature
{
public:
    ~CbMournfulCreature() override { destructorResult = luaCallLuaField("onDestroy"); }
    static inline int destructorResult = 0;
};

class CbButton : public UIWidget
{};

class CbSound : public LuaObject
{};

// An argument kind defined outside the engine: a record pushed as a table of
// named fields, the way game records join the conversions. Counts its pushes so
// that tests can see whether arguments were converted.
struct CbRecord
{
    int color = 0;
    int intensity = 0;
    static inline int pushes = 0;
};

inline int luavalue_push(const CbRecord& record)
{
    ++CbRecord::pushes;
    g_lua.createTable(0, 2);
    g_lua.pushInteger(record.color);
    g_lua.setField("color");
    g_lua.pushInteger(record.intensity);
    g_lua.setField("intensity");
    return 1;
}

class CallbackTest : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        g_lua.registerClass<CbCreature, LuaObject>();
        g_lua.registerClass<CbEagerCreature, CbCreature>();
        g_lua.registerClass<CbMournfulCreature, CbCreature>();
        g_lua.registerClass<UIWidget, LuaObject>();
        g_lua.registerClass<CbButton, UIWidget>();
        g_lua.registerClass<CbSound, LuaObject>();
        g_lua.bindGlobalFunction("invalidateEventCache", [] { LuaObject::invalidateEventCache(); });
        g_lua.bindGlobalFunction("aliveCreatures", [] { return CbCreature::alive; });
        CbRecord::pushes = 0;
        g_stats.clearAll();
        // calls[name] counts handler runs; lookups[name] counts field reads that
        // went through a counting getter or index function.
        run(R"(
            calls, lookups = {}, {}
            function count(name) calls[name] = (calls[name] or 0) + 1 end
            function spin() local t = os.clock() while os.clock() - t < 0.0002 do end end
            -- Makes every read of field on objects of the class count (and take
            -- measurable time); the value read is the object's own field, else
            -- the class method.
            function countLookups(className, field)
                _G[className .. '_fieldmethods']['get_' .. field] = function(self)
                    lookups[field] = (lookups[field] or 0) + 1
                    spin()
                    local own = LuaObject.getFieldsTable(self)
                    local value = own and own[field]
                    if value == nil then value = _G[className][field] end
                    return value
                end
            end
        )");
    }

    void TearDown() override
    {
        g_stats.pause();
        g_stats.clearAll();
        LuaTest::TearDown();
        EXPECT_EQ(CbCreature::alive, 0) << "objects outlived the state";
    }

    static void setGlobalObject(const char* name, const LuaObjectPtr& object)
    {
        luavalue_push(object);
        g_lua.setGlobal(name);
    }

    static int calls(std::string_view name) { return eval<int>("calls['" + std::string(name) + "'] or 0"); }
    static int lookups(std::string_view name) { return eval<int>("lookups['" + std::string(name) + "'] or 0"); }

    // A thread number that is not the calling thread's.
    static int16_t otherThreadId() { return static_cast<int16_t>(stdext::currentThreadId() + 1); }

    // Calls recorded under the name in the script-call statistics.
    static int timedCalls(std::string_view name)
    {
        // The report lists nothing while the category's total time is zero, and
        // a call that finds no handler may take less than a microsecond.
        if (!g_stats.isPaused()) {
            const StatsScope sentinel(STATS_LUA, "sentinel");
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(5)) {
            }
        }
        const std::string report = g_stats.get(STATS_LUA, 100000, false);
        std::string_view rest = report;
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const size_t first = line.find('|');
            if (first == std::string_view::npos || line.substr(0, first) != name)
                continue;
            line.remove_prefix(first + 1);
            int count = 0;
            std::from_chars(line.data(), line.data() + line.size(), count);
            return count;
        }
        return 0;
    }
};
