/*
 * Measures the cost of one clock read, one clock update, one elapsed-time query and one spin lock
 * round trip, the last both alone and with four threads competing.
 */
#include "framework/core/Clock.h"
#include "framework/core/SpinLock.h"
#include "framework/core/Timer.h"

#include <benchmark/benchmark.h>

// Every scheduled event, animation and timer reads the sampled clock.
static void BM_ClockMillis(benchmark::State& state)
{
    g_clock.update();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_clock.millis());
}
BENCHMARK(BM_ClockMillis);

static void BM_ClockUpdate(benchmark::State& state)
{
    for (auto _ : state)
        g_clock.update();
}
BENCHMARK(BM_ClockUpdate);

static void BM_TimerElapsed(benchmark::State& state)
{
    const Timer timer;
    for (auto _ : state)
        benchmark::DoNotOptimize(timer.elapsedTicks());
}
BENCHMARK(BM_TimerElapsed);

// The dispatchers take a spin lock for each submitted event.
static void BM_SpinLockUncontended(benchmark::State& state)
{
    SpinLock lock;
    for (auto _ : state) {
        SpinLock::Guard guard(lock);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpinLockUncontended);

static void BM_SpinLockContended(benchmark::State& state)
{
    // Static because each benchmark thread runs this function itself: an automatic lock would be
    // private to its thread and nothing would contend. Holding it also guards the plain,
    // non-atomic counter.
    static SpinLock lock;
    static long counter = 0;
    for (auto _ : state) {
        SpinLock::Guard guard(lock);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK(BM_SpinLockContended)->Threads(1)->Threads(4);
