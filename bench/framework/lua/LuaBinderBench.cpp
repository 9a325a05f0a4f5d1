// Native functions called by scripts: a method call written as scripts write it,
// obj:add(x), against the same bound function reached through a plain methods
// table and against a hand-written C function; a bound function called directly
// against the hand-written one.
#include "LuaBenchState.h"
#include "support/AlternatingRounds.h"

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

constexpr int CallsPerRound = 1000;
int g_globalTotal = 0;

// The work of the bound member, written by hand against the C API.
int rawAdd(lua_State* state)
{
    const LuaObjectPtr* slot = g_lua.toObjectSlot(1);
    if (!slot || !*slot || typeid(**slot) != typeid(BenchObject))
        return 0;
    auto* object = static_cast<BenchObject*>(slot->get());
    lua_pushinteger(state, object->add(static_cast<int>(lua_tointeger(state, 2))));
    return 1;
}

// The work of the bound free function, by hand.
int rawAddGlobal(lua_State* state)
{
    g_globalTotal += static_cast<int>(lua_tointeger(state, 1));
    lua_pushinteger(state, g_globalTotal);
    return 1;
}

void setUp()
{
    static uint32_t setUpGeneration = 0;
    if (!luabench::needsSetUp(setUpGeneration))
        return;
    g_lua.registerClass<BenchObject, LuaObject>();
    g_lua.bindClassMemberFunction<BenchObject>("add", &BenchObject::add);
    g_lua.bindGlobalFunction("boundAddGlobal", [](int value) {
        g_globalTotal += value;
        return g_globalTotal;
    });
    lua_pushcfunction(g_lua.getCurrentState(), rawAdd);
    g_lua.setGlobal("rawAdd");
    lua_pushcfunction(g_lua.getCurrentState(), rawAddGlobal);
    g_lua.setGlobal("rawAddGlobal");

    // Two objects of the class: one as bound, one whose metatable is a plain
    // table with the same bound function as its index.
    luavalue_push(std::make_shared<BenchObject>());
    g_lua.setGlobal("object");
    luavalue_push(std::make_shared<BenchObject>());
    g_lua.setGlobal("plainObject");
    luabench::defineChunk("dressPlain",
                          "debug.setmetatable(plainObject, { __index = { add = BenchObject.add } })");
    luabench::callGlobal("dressPlain");

    luabench::defineChunk("methodLoop", "local o = object for i = 1, 1000 do o:add(i) end");
    luabench::defineChunk("plainMethodLoop", "local o = plainObject for i = 1, 1000 do o:add(i) end");
    luabench::defineChunk("rawLoop", "local f, o = rawAdd, object for i = 1, 1000 do f(o, i) end");
    luabench::defineChunk("boundLoop", "local f, o = BenchObject.add, object for i = 1, 1000 do f(o, i) end");
    luabench::defineChunk("boundGlobalLoop", "local f = boundAddGlobal for i = 1, 1000 do f(i) end");
    luabench::defineChunk("rawGlobalLoop", "local f = rawAddGlobal for i = 1, 1000 do f(i) end");
    luabench::defineChunk("indexLoop", "local o, f = object for i = 1, 1000 do f = o.add end");
}

// Each comparison runs a script loop of 1000 calls against a reference loop.
struct LoopComparison
{
    const char* benchmark;
    const char* title;
    double limit;
    const char* loop;
    const char* reference;
};

const LoopComparison LoopComparisons[] = {
    {"BM_MethodCall_AgainstPlainMethodsTable", "obj:add(x) / the same through a plain methods table", 1.5, "methodLoop",
     "plainMethodLoop"},
    {"BM_MethodCall_AgainstRawCFunction", "obj:add(x) / a raw lua_CFunction called directly", 2.0, "methodLoop",
     "rawLoop"},
    {"BM_BoundMemberCall_AgainstRawCFunction", "bound member called directly / a raw lua_CFunction", 1.3, "boundLoop",
     "rawLoop"},
    {"BM_BoundGlobalCall_AgainstRawCFunction", "bound global function / a raw lua_CFunction", 1.3, "boundGlobalLoop",
     "rawGlobalLoop"},
};

const bool g_loopComparisonsRegistered = [] {
    for (const LoopComparison& comparison : LoopComparisons) {
        benchmark::RegisterBenchmark(comparison.benchmark, [&comparison](benchmark::State& state) {
            setUp();
            bench::compareInRounds(
                state, comparison.title, comparison.limit, CallsPerRound,
                [&] { luabench::callGlobal(comparison.loop); }, [&] { luabench::callGlobal(comparison.reference); });
        });
    }
    return true;
}();

// 1000 reads of obj.add: the class's index step alone.
void BM_LuaObjectMethodRead(benchmark::State& state)
{
    setUp();
    for (auto _ : state)
        luabench::callGlobal("indexLoop");
    state.SetItemsProcessed(state.iterations() * CallsPerRound);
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
