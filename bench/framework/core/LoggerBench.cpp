// Lines that are dropped must cost no formatting and no allocation.
#include "support/CountingAllocator.h"

#include "framework/core/Logger.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Kept out of line and out of the optimiser's view of its callers, so that the
// benchmark makes the call a caller makes instead of nothing at all.
[[gnu::noipa]] void logScannedChunks(int count, const std::string& name)
{
    g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", count, name);
}

[[gnu::noipa]] void logTrimmed()
{
    g_logger.debug("texture cache trimmed");
}

template<typename F>
void failOnAllocation(benchmark::State& state, F&& logLine)
{
    const uint64_t allocations = bench::allocationsDuring(1000, logLine);
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0)
        state.SkipWithError("a dropped line allocated");
}

// Debug lines are always dropped.
void BM_DroppedDebugLine(benchmark::State& state)
{
    const std::string name = "sprites.dat";
    for (auto _ : state)
        logScannedChunks(128, name);
    failOnAllocation(state, [&] { logScannedChunks(128, name); });
}
BENCHMARK(BM_DroppedDebugLine);

void BM_DroppedPlainDebugLine(benchmark::State& state)
{
    for (auto _ : state)
        logTrimmed();
    failOnAllocation(state, logTrimmed);
}
BENCHMARK(BM_DroppedPlainDebugLine);

// A line below the chosen minimum level is dropped before its text is formed.
void BM_InfoLineBelowMinimumLevel(benchmark::State& state)
{
    const Fw::LogLevel previous = g_logger.getLevel();
    g_logger.setLevel(Fw::LogError);
    for (auto _ : state)
        g_logger.info("Startup options: {}", state.iterations());
    failOnAllocation(state, [&] { g_logger.info("Startup options: {}", state.iterations()); });
    g_logger.setLevel(previous);
}
BENCHMARK(BM_InfoLineBelowMinimumLevel);

}
