// What one idle iteration of each application loop costs: the polls with
// empty queues and an unpaced frame limiter, no window and nothing to draw.
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"

#include <benchmark/benchmark.h>

namespace {

void initDispatchersOnce()
{
    static const bool done = [] {
        g_dispatcher.init({.statsType = STATS_POLL});
        g_textDispatcher.init();
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        return true;
    }();
    (void)done;
}

void BM_MainLoopIdleIteration(benchmark::State& state)
{
    initDispatchersOnce();
    GraphicalApplication app;
    app.resetTargetFps();
    for (auto _ : state) {
        app.mainPoll();
        benchmark::DoNotOptimize(app.getGraphicsLimiter().tick());
    }
}
BENCHMARK(BM_MainLoopIdleIteration);

void BM_LogicLoopIdleIteration(benchmark::State& state)
{
    initDispatchersOnce();
    GraphicalApplication app;
    app.getProcessingLimiter().resetTargetFps();
    for (auto _ : state) {
        app.poll();
        benchmark::DoNotOptimize(app.getProcessingLimiter().tick());
    }
}
BENCHMARK(BM_LogicLoopIdleIteration);

}
