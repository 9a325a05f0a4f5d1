/*
 * Times two pieces of work in alternating rounds, reduces the rounds to medians and keeps one
 * result per title for a table printed at the end. Results reach the map through keep, which also
 * notes the title as belonging to the running benchmark. closeBenchmark then empties that note,
 * first copying the titles to the failed set if the benchmark failed, so it has to run after each
 * benchmark and before printRatioSummary. The shared state sits in function-local statics without
 * a lock, so recording and closing must not overlap on different threads.
 */
#include "AlternatingRounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace bench {

namespace {

// Keyed by title: a benchmark runs several times while its iteration count is
// found, and the last run, the longest, is the one kept.
std::map<std::string, RatioResult, std::less<>>& results()
{
    static std::map<std::string, RatioResult, std::less<>> all;
    return all;
}

// The titles recorded since the last benchmark was closed: they belong to the
// benchmark that runs now.
std::vector<std::string>& openTitles()
{
    static std::vector<std::string> titles;
    return titles;
}

// Failed benchmarks by name, with their messages; and the titles they recorded.
std::map<std::string, std::string, std::less<>>& failures()
{
    static std::map<std::string, std::string, std::less<>> all;
    return all;
}

std::set<std::string, std::less<>>& failedTitles()
{
    static std::set<std::string, std::less<>> all;
    return all;
}

// A repeated run replaces the result but adds its title again; the duplicate does no harm, because
// the titles end up in a set or are dropped.
void keep(std::string_view title, const RatioResult& result)
{
    results()[std::string(title)] = result;
    openTitles().emplace_back(title);
}

double timeOf(const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void record(benchmark::State& state, std::string_view title, double limit, const RatioResult& measured)
{
    RatioResult result = measured;
    result.title = title;
    result.limit = limit;
    keep(title, result);
    state.counters["A_ns"] = result.nanosA;
    state.counters["B_ns"] = result.nanosB;
    state.counters["ratio"] = result.ratio;
    state.counters["limit"] = limit;
}

}

// Takes its own copy because nth_element reorders the values. For {4, 1, 3, 2} the index is 4 / 2
// = 2, which gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void compareTimedRounds(benchmark::State& state, std::string_view title, double limit, int64_t operations,
                        const std::function<double()>& a, const std::function<double()>& b)
{
    std::vector<double> timesA;
    std::vector<double> timesB;
    std::vector<double> ratios;
    // One round of each before measuring: caches, lazily built tables, the JIT.
    a();
    b();
    // Each work runs first in every other round: whatever the first of a pair
    // pays (a cold cache, a preempted start) falls on both alike.
    bool aFirst = true;
    for (auto _ : state) {
        double nanosA = 0;
        double nanosB = 0;
        if (aFirst) {
            nanosA = a();
            nanosB = b();
        } else {
            nanosB = b();
            nanosA = a();
        }
        aFirst = !aFirst;
        timesA.push_back(nanosA);
        timesB.push_back(nanosB);
        // A round whose reference took no measurable time has no ratio, though its times still
        // count towards the medians.
        if (nanosB > 0)
            ratios.push_back(nanosA / nanosB);
    }
    const double ops = static_cast<double>(std::max<int64_t>(operations, 1));
    RatioResult result;
    result.nanosA = median(timesA) / ops;
    result.nanosB = median(timesB) / ops;
    // The median of the ratios, not the ratio of the medians: with A at 10, 40, 90 and B at 10,
    // 20, 90 the ratios 1, 2, 1 give 1, while the medians 40 and 20 would give 2.
    result.ratio = median(ratios);
    record(state, title, limit, result);
    // Each iteration runs both works, hence the factor 2; the warm-up calls are not counted.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * operations * 2);
}

void compareInRounds(benchmark::State& state, std::string_view title, double limit, int64_t operations,
                     const std::function<void()>& a, const std::function<void()>& b)
{
    compareTimedRounds(state, title, limit, operations, [&] { return timeOf(a); }, [&] { return timeOf(b); });
}

void recordRatio(std::string_view title, double valueA, double valueB, double limit)
{
    RatioResult result;
    result.title = title;
    result.nanosA = valueA;
    result.nanosB = valueB;
    result.ratio = valueB > 0 ? valueA / valueB : 0;
    result.limit = limit;
    keep(title, result);
}

void closeBenchmark(std::string_view name, bool failed, std::string_view message)
{
    if (failed) {
        failures()[std::string(name)] = std::string(message);
        for (const std::string& title : openTitles())
            failedTitles().insert(title);
    }
    // Cleared after a success as well, or a later benchmark's failure would mark these titles too.
    openTitles().clear();
}

bool anyBenchmarkFailed()
{
    return !failures().empty();
}

bool printRatioSummary()
{
    bool allMet = true;
    std::printf("\n%-72s %10s %10s %7s %7s\n", "Ratio (work under test / reference)", "A", "B", "ratio", "limit");
    for (const auto& [title, result] : results()) {
        if (failedTitles().contains(title)) {
            allMet = false;
            std::printf("%-72s %10s %10s %7s %7s FAILED\n", title.c_str(), "-", "-", "-", "-");
            continue;
        }
        if (result.limit <= NoLimit) {
            std::printf("%-72s %10.1f %10.1f %7.2f %7s\n", title.c_str(), result.nanosA, result.nanosB, result.ratio, "-");
            continue;
        }
        const bool met = result.ratio <= result.limit;
        allMet = allMet && met;
        std::printf("%-72s %10.1f %10.1f %7.2f %7.2f %s\n", title.c_str(), result.nanosA, result.nanosB, result.ratio,
                    result.limit, met ? "met" : "NOT MET");
    }
    for (const auto& [name, message] : failures())
        std::printf("FAILED %s: %s\n", name.c_str(), message.c_str());
    // A benchmark can fail before it records a title, which the loop over the results would not
    // notice, so the failures are checked again.
    return allMet && failures().empty();
}

}
