#include "framework/core/Stats.h"

#include <benchmark/benchmark.h>

// Every event, poll and script call opens a scope, and statistics are normally paused.
static void BM_StatsScopePaused(benchmark::State& state)
{
    g_stats.pause();
    for (auto _ : state) {
        StatsScope scope(STATS_EVENT, "Event", "");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StatsScopePaused);

static void BM_StatsScopeTiming(benchmark::State& state)
{
    g_stats.resume();
    for (auto _ : state) {
        StatsScope scope(STATS_LUA, "g_game:onTextMessage", "");
        benchmark::ClobberMemory();
    }
    g_stats.pause();
    g_stats.clearAll();
}
BENCHMARK(BM_StatsScopeTiming);
