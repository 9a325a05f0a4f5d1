// Script events raised by native code. An object event whose handler exists,
// with no arguments and with six, against a lua_pcall from C of the same
// function with the same arguments; an object event whose handler is missing
// (skipped through the object's cache after the first miss) against one raw
// lua_CFunction call; and events on global tables.

#include "LuaBenchState.h"
#include "support/AlternatingRounds.h"
#include "support/CountingAllocator.h"

#include "framework/lua/LuaCallbacks.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

class BenchCreature : public LuaObject
{};

struct BenchLight
{
    int color = 215;
    int intensity = 40;
};

int luavalue_push(const BenchLight& light)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(light.color);
    g_lua.setField("color");
    g_lua.pushInteger(light.intensity);
    g_lua.setField("intensity");
    return 1;
}

namespace {

constexpr int CallsPerRound = 1000;

int rawCount = 0;
int rawCounter(lua_State*)
{
    ++rawCount;
    return 0;
}

const std::string& longText()
{
    static const std::string text(200, 'x');
    return text;
}

// The creature with its handler onWalk, and the handler kept in the registry
// for the reference calls.
struct Fixture
{
    std::shared_ptr<BenchCreature> creature;
    int handlerRef = LUA_NOREF;
    int errorHandlerRef = LUA_NOREF;
};

Fixture& prepare()
{
    static Fixture fixture;
    static uint32_t setUpGeneration = 0;
    if (!luabench::needsSetUp(setUpGeneration))
        return fixture;
    g_lua.registerClass<BenchCreature, LuaObject>();
    fixture.creature = std::make_shared<BenchCreature>();
    luavalue_push(fixture.creature);
    g_lua.setGlobal("creature");
    g_lua.loadBuffer("walks = 0 "
                     "creature.onWalk = function(self, ...) walks = walks + 1 end "
                     "g_game = { onTalk = function() end }",
                     "=bench");
    g_lua.protectedCall(0, 0);
    g_lua.getGlobal("creature");
    g_lua.getField("onWalk");
    fixture.handlerRef = g_lua.ref();
    g_lua.pop();
    lua_pushcfunction(g_lua.getCurrentState(), &LuaInterface::errorHandler);
    fixture.errorHandlerRef = g_lua.ref();
    lua_pushcfunction(g_lua.getCurrentState(), rawCounter);
    g_lua.setGlobal("rawCounter");
    luabench::defineChunk("rawCounterLoop", "local f = rawCounter for i = 1, 1000 do f() end");
    return fixture;
}

// The reference: the handler from the registry, the same arguments (the object
// first) pushed by the same conversions, one lua_pcall with the engine's
// traceback handler, as every call from native code makes it.
template<typename... T>
void pcallHandler(const Fixture& fixture, const T&... args)
{
    lua_State* state = g_lua.getCurrentState();
    for (int i = 0; i < CallsPerRound; ++i) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, fixture.errorHandlerRef);
        lua_rawgeti(state, LUA_REGISTRYINDEX, fixture.handlerRef);
        luavalue_push(fixture.creature);
        const int pushed = g_lua.pushValues(args...);
        if (lua_pcall(state, pushed + 1, 0, -pushed - 3) != 0)
            std::abort();
        lua_pop(state, 1);
    }
}

void BM_ObjectEventWithHandler_AgainstPcall(benchmark::State& state)
{
    Fixture& fixture = prepare();
    bench::compareInRounds(
        state, "object event with a handler, no arguments / lua_pcall of it", 2.0, CallsPerRound,
        [&] {
            for (int i = 0; i < CallsPerRound; ++i)
                fixture.creature->callLuaField("onWalk");
        },
        [&] { pcallHandler(fixture); });
}
BENCHMARK(BM_ObjectEventWithHandler_AgainstPcall);

void BM_ObjectEventWithHandlerSixArgs_AgainstPcall(benchmark::State& state)
{
    Fixture& fixture = prepare();
    const BenchLight light;
    const LuaObjectPtr other = fixture.creature;
    bench::compareInRounds(
        state, "object event with a handler, six arguments / lua_pcall of it", 2.0, CallsPerRound,
        [&] {
            for (int i = 0; i < CallsPerRound; ++i)
                fixture.creature->callLuaField("onWalk", longText(), light, 7, 2.5, true, other);
        },
        [&] { pcallHandler(fixture, longText(), light, 7, 2.5, true, other); });
}
BENCHMARK(BM_ObjectEventWithHandlerSixArgs_AgainstPcall);

// A skipped event: the cached miss, which must not allocate.
template<typename... T>
void compareCachedMiss(benchmark::State& state, std::string_view title, const T&... args)
{
    Fixture& fixture = prepare();
    fixture.creature->callLuaField("onStep", args...);
    const uint64_t allocations =
        bench::allocationsDuring(CallsPerRound, [&] { fixture.creature->callLuaField("onStep", args...); });
    bench::compareInRounds(
        state, title, 0.5, CallsPerRound,
        [&] {
            for (int i = 0; i < CallsPerRound; ++i)
                fixture.creature->callLuaField("onStep", args...);
        },
        [] { luabench::callGlobal("rawCounterLoop"); });
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0)
        state.SkipWithError("a skipped event allocated");
}

void BM_ObjectEventMissing_AgainstRawCFunction(benchmark::State& state)
{
    compareCachedMiss(state, "object event without a handler (cached) / a raw lua_CFunction call");
}
BENCHMARK(BM_ObjectEventMissing_AgainstRawCFunction);

void BM_ObjectEventMissingSixArgs_AgainstRawCFunction(benchmark::State& state)
{
    const BenchLight light;
    const LuaObjectPtr other = prepare().creature;
    compareCachedMiss(state, "object event without a handler (cached), six arguments / a raw lua_CFunction call",
                      longText(), light, 7, 2.5, true, other);
}
BENCHMARK(BM_ObjectEventMissingSixArgs_AgainstRawCFunction);

void BM_GlobalEvent_Missing(benchmark::State& state)
{
    prepare();
    for (auto _ : state)
        g_lua.callGlobalField("g_game", "onGameStart", longText(), BenchLight());
}
BENCHMARK(BM_GlobalEvent_Missing);

void BM_GlobalEvent_HandlerPresent(benchmark::State& state)
{
    prepare();
    for (auto _ : state)
        g_lua.callGlobalField("g_game", "onTalk", longText(), BenchLight());
}
BENCHMARK(BM_GlobalEvent_HandlerPresent);

}
