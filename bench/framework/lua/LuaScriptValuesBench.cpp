#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLValueCasts.h"
#include "support/BenchLuaState.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A dispatcher event made from a script function: the weak lookup, the
// protected call and the result clean-up of one held callback.
void BM_HeldCallbackCall(benchmark::State& state)
{
    BenchState lua;
    g_lua.loadBuffer("counter = 0 handler = function() counter = counter + 1 end", "=bench");
    g_lua.protectedCall(0, 0);
    g_lua.getGlobal("handler");
    const auto callback = g_lua.popValue<std::function<void()>>();
    for (auto _ : state)
        callback();
}
BENCHMARK(BM_HeldCallbackCall);

// An event argument list of the size scripts commonly get (container ids, items).
void BM_PushVectorOfIntegers(benchmark::State& state)
{
    BenchState lua;
    const std::vector<uint32_t> values(static_cast<size_t>(state.range(0)), 4000000000u);
    for (auto _ : state) {
        luavalue_push(values);
        g_lua.pop();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PushVectorOfIntegers)->Arg(8)->Arg(256);

// A settings document handed to a script and read back, as g_configs does.
void BM_NodeToTableAndBack(benchmark::State& state)
{
    BenchState lua;
    const ZRMLNodePtr node = ZRMLNode::create();
    for (int i = 0; i < 50; ++i) {
        const ZRMLNodePtr entry = ZRMLNode::create("entry" + std::to_string(i), true);
        entry->setChildValue("id", std::to_string(i * 1000));
        entry->setChildValue("name", "item");
        entry->setChildValue("enabled", "true");
        node->addChild(entry);
    }
    for (auto _ : state) {
        luavalue_push(node);
        ZRMLNodePtr back;
        luavalue_cast(-1, back);
        g_lua.pop();
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_NodeToTableAndBack);

// A wide table of tables read into a node: each child is added to one node with
// many siblings, so the time per child must not grow with the width.
void BM_WideTableToNode(benchmark::State& state)
{
    BenchState lua;
    g_lua.loadBuffer("local t = {} for i = 1, ... do t['k' .. i] = {id = i} end return t", "=bench");
    g_lua.pushInteger(static_cast<int32_t>(state.range(0)));
    g_lua.protectedCall(1, 1);
    for (auto _ : state) {
        ZRMLNodePtr node;
        luavalue_cast(-1, node);
        benchmark::DoNotOptimize(node);
    }
    g_lua.pop();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WideTableToNode)->Arg(100)->Arg(3000);

}
