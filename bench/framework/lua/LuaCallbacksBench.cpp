// Script events raised by native code: an object event whose handler is missing
// (after the first miss it is skipped through the object's cache) against one
// whose handler exists, with no arguments and with six; and the same for an
// event on a global table, which has no cache.

#include "framework/lua/LuaBindings.h"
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

// Another benchmark of this program may have replaced the state: every
// benchmark prepares what it needs in the state that is current.
std::shared_ptr<BenchCreature> prepare()
{
    if (!g_lua.hasState())
        g_lua.init();
    g_lua.getGlobal("BenchCreature");
    const bool registered = !g_lua.isNil();
    g_lua.pop();
    if (!registered)
        g_lua.registerClass<BenchCreature, LuaObject>();
    auto creature = std::make_shared<BenchCreature>();
    luavalue_push(creature);
    g_lua.setGlobal("creature");
    g_lua.loadBuffer("creature.onWalk = function() end g_game = { onTalk = function() end }", "=bench");
    g_lua.protectedCall(0, 0);
    return creature;
}

const std::string& longText()
{
    static const std::string text(200, 'x');
    return text;
}

void BM_ObjectEvent_CachedMiss(benchmark::State& state)
{
    const auto creature = prepare();
    creature->callLuaField("onStep");
    for (auto _ : state)
        creature->callLuaField("onStep");
}
BENCHMARK(BM_ObjectEvent_CachedMiss);

void BM_ObjectEvent_CachedMiss_SixArgs(benchmark::State& state)
{
    const auto creature = prepare();
    const BenchLight light;
    const LuaObjectPtr other = creature;
    creature->callLuaField("onStep", longText(), light, 7, 2.5, true, other);
    for (auto _ : state)
        creature->callLuaField("onStep", longText(), light, 7, 2.5, true, other);
}
BENCHMARK(BM_ObjectEvent_CachedMiss_SixArgs);

void BM_ObjectEvent_HandlerPresent(benchmark::State& state)
{
    const auto creature = prepare();
    for (auto _ : state)
        creature->callLuaField("onWalk");
}
BENCHMARK(BM_ObjectEvent_HandlerPresent);

void BM_ObjectEvent_HandlerPresent_SixArgs(benchmark::State& state)
{
    const auto creature = prepare();
    const BenchLight light;
    const LuaObjectPtr other = creature;
    for (auto _ : state)
        creature->callLuaField("onWalk", longText(), light, 7, 2.5, true, other);
}
BENCHMARK(BM_ObjectEvent_HandlerPresent_SixArgs);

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
