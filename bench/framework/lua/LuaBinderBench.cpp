#include "framework/lua/LuaBindings.h"

#include <benchmark/benchmark.h>

#include <memory>

class BenchObject : public LuaObject
{
public:
    int add(int value)
    {
        total += value;
        return total;
    }
    int total = 0;
};

namespace {

// The same work as the bound member, written by hand against the C API.
int rawAdd(lua_State* state)
{
    const LuaObjectPtr* slot = g_lua.toObjectSlot(1);
    if (!slot || !*slot || typeid(**slot) != typeid(BenchObject))
        return 0;
    auto* object = static_cast<BenchObject*>(slot->get());
    lua_pushinteger(state, object->add(static_cast<int>(lua_tointeger(state, 2))));
    return 1;
}

void setUp()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    g_lua.init();
    g_lua.registerClass<BenchObject, LuaObject>();
    g_lua.bindClassMemberFunction<BenchObject>("add", &BenchObject::add);
    lua_pushcfunction(g_lua.getCurrentState(), rawAdd);
    g_lua.setGlobal("rawAdd");
    luavalue_push(std::make_shared<BenchObject>());
    g_lua.setGlobal("object");
    g_lua.loadBuffer("local f, o = ... for i = 1, 1000 do f(o, i) end", "=loop");
    g_lua.setGlobal("callLoop");
    g_lua.loadBuffer("local o = object for i = 1, 1000 do o:add(i) end", "=methodLoop");
    g_lua.setGlobal("methodLoop");
    g_lua.loadBuffer("local o = object local f for i = 1, 1000 do f = o.add end", "=indexLoop");
    g_lua.setGlobal("indexLoop");
}

void runLoop(benchmark::State& state, const char* function)
{
    setUp();
    for (auto _ : state) {
        g_lua.getGlobal("callLoop");
        g_lua.getGlobal(function);
        g_lua.getGlobal("object");
        g_lua.protectedCall(2, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// One of the script loops of setUp per iteration.
void runScriptLoop(benchmark::State& state, const char* loop)
{
    setUp();
    for (auto _ : state) {
        g_lua.getGlobal(loop);
        g_lua.protectedCall(0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// 1000 calls of obj.add through the binder per iteration.
void BM_LuaBoundMemberCall(benchmark::State& state)
{
    setUp();
    g_lua.getGlobal("BenchObject");
    g_lua.getField("add");
    g_lua.setGlobal("boundAdd");
    g_lua.pop();
    runLoop(state, "boundAdd");
}
BENCHMARK(BM_LuaBoundMemberCall);

// 1000 calls of a hand-written C function doing the same.
void BM_LuaRawCFunctionCall(benchmark::State& state)
{
    runLoop(state, "rawAdd");
}
BENCHMARK(BM_LuaRawCFunctionCall);

// 1000 method calls obj:add(i): the class's __index plus the bound call.
void BM_LuaBoundMethodCall(benchmark::State& state)
{
    runScriptLoop(state, "methodLoop");
}
BENCHMARK(BM_LuaBoundMethodCall);

// 1000 reads of obj.add: the class's __index alone (getter, fields, methods).
void BM_LuaObjectMethodRead(benchmark::State& state)
{
    runScriptLoop(state, "indexLoop");
}
BENCHMARK(BM_LuaObjectMethodRead);

// One object pushed to Lua and read back.
void BM_LuaObjectPushCastRoundTrip(benchmark::State& state)
{
    setUp();
    const auto object = std::make_shared<BenchObject>();
    for (auto _ : state) {
        luavalue_push(object);
        auto back = g_lua.popValue<std::shared_ptr<BenchObject>>();
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_LuaObjectPushCastRoundTrip);

}
