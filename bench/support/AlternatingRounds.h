#pragma once

#include <chrono>

#include <benchmark/benchmark.h>

// Times a piece of work and a reference doing the same work on the same data in
// alternating rounds of one benchmark, so that both meet the same machine state,
// and reports the work's time over the reference's as the counter "ratio". Each
// returns its result, which is released after the clock stopped: freeing what
// was built is left out of both times.
template<typename Work, typename Reference>
void timeAgainstReference(benchmark::State& state, Work&& work, Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration workTime{};
    Clock::duration referenceTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto workResult = work();
        const auto between = Clock::now();
        auto referenceResult = reference();
        const auto end = Clock::now();
        benchmark::DoNotOptimize(workResult);
        benchmark::DoNotOptimize(referenceResult);
        workTime += between - start;
        referenceTime += end - between;
    }
    state.counters["ratio"] = referenceTime.count() > 0
        ? static_cast<double>(workTime.count()) / static_cast<double>(referenceTime.count())
        : 0.0;
}
