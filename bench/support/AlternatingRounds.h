#pragma once

// Side-by-side measurement: the work under test (A) and a reference that does
// the same work on the same data (B) run in alternating rounds, A, B, A, B ...,
// in one benchmark, so that whatever the machine does meanwhile falls on both.
// The ratio reported is the median of the ratios of neighbouring rounds; each
// comparison states the ratio it must stay under, and the program prints every
// ratio with its limit after the benchmarks (printRatioSummary).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace bench {

struct RatioResult
{
    std::string title;
    double nanosA = 0; // per operation
    double nanosB = 0;
    double ratio = 0;  // A over B
    double limit = 0;  // the ratio must not exceed it
};

// A comparison that is reported without a ratio to stay under.
constexpr double NoLimit = 0;

// One comparison. a and b each do `operations` operations per call. The
// counters "A_ns", "B_ns", "ratio" and "limit" show in the benchmark's line.
void compareInRounds(benchmark::State& state, std::string_view title, double limit, int64_t operations,
                     const std::function<void()>& a, const std::function<void()>& b);

// The same with the round time measured by the callers themselves (for work
// that must prepare data between rounds outside the timed part): each
// function returns the nanoseconds of its timed part.
void compareTimedRounds(benchmark::State& state, std::string_view title, double limit, int64_t operations,
                        const std::function<double()>& a, const std::function<double()>& b);

// Work that returns what it built (a tree, a list, a count).
template<typename F>
concept ReturnsResult = !std::is_void_v<std::invoke_result_t<F&>>;

// compareInRounds for work that returns what it built: each result is
// released after the clock stopped, so freeing it is left out of both times.
template<ReturnsResult A, ReturnsResult B>
void compareInRounds(benchmark::State& state, std::string_view title, double limit, int64_t operations, A&& a, B&& b)
{
    const auto timed = [](auto& work) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto result = work();
        const double nanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        return nanos;
    };
    compareTimedRounds(
        state, title, limit, operations, [&] { return timed(a); }, [&] { return timed(b); });
}

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// A ratio that is not a time: recorded for the summary as it is (for example
// the bytes two parsers keep for the same tree).
void recordRatio(std::string_view title, double valueA, double valueB, double limit);

// Closes the benchmark that ran last, called by the program's reporter after
// each one: when it failed, the ratios it recorded are marked failed (their
// figures are not measurements) and the failure is kept for the summary.
void closeBenchmark(std::string_view name, bool failed, std::string_view message);

// True when a benchmark failed (closeBenchmark).
bool anyBenchmarkFailed();

// Prints every recorded ratio, the limit and whether it is met, then each
// failed benchmark with its message; returns false when a limit is not met or
// a benchmark failed.
bool printRatioSummary();

}
