/*
 * Times one lookup of the calling thread's id, keeping each result alive.
 */
#include "framework/core/stdext/ThreadId.h"

#include <benchmark/benchmark.h>

static void BM_CurrentThreadId(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(stdext::currentThreadId());
}
BENCHMARK(BM_CurrentThreadId);

