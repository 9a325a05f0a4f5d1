#include "framework/core/EventDispatcher.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<EventDispatcher> s_dispatcher;

void startDispatcher(const benchmark::State&)
{
    s_dispatcher = std::make_unique<EventDispatcher>();
    s_dispatcher->init();
}

void stopDispatcher(const benchmark::State&)
{
    s_dispatcher->poll();
    s_dispatcher->shutdown();
    s_dispatcher.reset();
}

}

// One addEvent per iteration from each thread; every thread keeps to its own
// context unless there are more threads than contexts. A fixed count bounds the
// memory of the events, which are only run after the measurement.
static void BM_AddEvent(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_dispatcher->addEvent([] {}));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddEvent)
    ->Setup(startDispatcher)
    ->Teardown(stopDispatcher)
    ->Iterations(100000)
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

// One poll that merges, runs and clears 100,000 pending plain events.
static void BM_Poll100kEvents(benchmark::State& state)
{
    EventDispatcher dispatcher;
    dispatcher.init();
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100000; ++i)
            dispatcher.addEvent([&runs] { ++runs; });
        state.ResumeTiming();
        dispatcher.poll();
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * 100000);
    dispatcher.shutdown();
}
BENCHMARK(BM_Poll100kEvents)->Unit(benchmark::kMillisecond);
