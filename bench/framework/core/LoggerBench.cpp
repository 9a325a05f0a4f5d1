#include "framework/core/Logger.h"

#include <benchmark/benchmark.h>

// Debug lines are always dropped; they must cost no formatting and no allocation.
static void BM_DroppedDebugLine(benchmark::State& state)
{
    const std::string name = "sprites.dat";
    for (auto _ : state)
        g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", 128, name);
}
BENCHMARK(BM_DroppedDebugLine);

static void BM_DroppedPlainDebugLine(benchmark::State& state)
{
    for (auto _ : state)
        g_logger.debug("texture cache trimmed");
}
BENCHMARK(BM_DroppedPlainDebugLine);

// A line below the chosen minimum level is dropped before its text is formed.
static void BM_InfoLineBelowMinimumLevel(benchmark::State& state)
{
    const Fw::LogLevel previous = g_logger.getLevel();
    g_logger.setLevel(Fw::LogError);
    for (auto _ : state)
        g_logger.info("Startup options: {}", state.iterations());
    g_logger.setLevel(previous);
}
BENCHMARK(BM_InfoLineBelowMinimumLevel);
