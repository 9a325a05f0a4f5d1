/*
 * Collects timed calls per type and turns them into text reports. A StatsScope measures its own
 * lifetime and hands the record to add, which sums it under its name and also keeps it whole when
 * slow; get and getSlow format those two stores, and the clear methods empty them. One mutex
 * guards both stores. Recording stops while paused, but the object counters keep running.
 */
#include "framework/core/Stats.h"

#include "framework/core/stdext/Time.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

Stats g_stats;

namespace {

// Types arrive as plain ints, from scripts too, and index m_types directly, so each public method
// taking one checks it here first.
bool isValidType(int type) { return type >= 0 && type < STATS_TYPES; }

// Names longer than this are cut so that the pretty columns stay aligned.
constexpr size_t MaxPrettyName = 45;

}

Stats::Stats() : Stats(stdext::steadyMicros) {}

Stats::Stats(MicrosClock clock) : m_clock(std::move(clock)) {}

void Stats::add(int type, std::unique_ptr<SlowCall> call)
{
    if (!call || !isValidType(type) || isPaused())
        return;

    std::lock_guard lock(m_mutex);
    TypeStats& stats = m_types[type];
    auto [it, inserted] = stats.callStats.try_emplace(call->name);
    CallStat& entry = it->second;
    // Only the call that creates the entry sets its detail; later calls of the same name just add
    // to the totals. An entry first made by addCalls keeps an empty detail.
    if (inserted)
        entry.detail = call->detail;
    ++entry.calls;
    entry.time += call->time;

    // Strictly greater: a call of 1000 us is only summed, one of 1001 us is also kept. The move
    // comes last because the lines above still read call.
    if (call->time > SlowCallThreshold) {
        if (stats.slowCalls.size() > MaxSlowCalls)
            stats.slowCalls.pop_front();
        stats.slowCalls.push_back(std::move(call));
    }
}

void Stats::addCalls(int type, std::string_view name, uint32_t calls, uint64_t time)
{
    if (calls == 0 || !isValidType(type) || isPaused())
        return;
    std::lock_guard lock(m_mutex);
    CallStat& entry = m_types[type].callStats[std::string(name)];
    entry.calls += calls;
    entry.time += time;
}

std::string Stats::get(int type, int limit, bool pretty)
{
    if (!isValidType(type))
        return {};

    std::lock_guard lock(m_mutex);
    const TypeStats& stats = m_types[type];

    std::vector<std::pair<const std::string*, const CallStat*>> entries;
    entries.reserve(stats.callStats.size());
    uint64_t sum = 0;
    for (const auto& [name, entry] : stats.callStats) {
        entries.emplace_back(&name, &entry);
        sum += entry.time;
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second->time > b.second->time; });

    const int64_t now = m_clock();
    const int64_t elapsed = now - stats.start;
    // Both values are divisors in the pretty rows. A type with no recorded time therefore yields
    // an empty string, without even a header.
    if (sum == 0 || elapsed <= 0)
        return {};

    std::string out;
    if (pretty)
        fmt::format_to(std::back_inserter(out), "Function{:>42}{:>10}{:>10}{:>10}\n", "Calls", "Time (ms)", "Time (%)", "Cpu (%)");
    else
        fmt::format_to(std::back_inserter(out), "Stats|{}|{}|{}|{}|{}\n", type, limit, now, sum, elapsed);

    // A limit of N writes up to N + 1 rows: the count is tested before each row.
    for (int written = 0; written < static_cast<int>(entries.size()) && written <= limit; ++written) {
        const std::string& name = *entries[written].first;
        const CallStat& entry = *entries[written].second;
        if (pretty) {
            const std::string_view cut = std::string_view(name).substr(0, MaxPrettyName);
            // The count is padded to 50 minus the name's length: a 10-character name gets width
            // 40, so both end at column 50, under the header's 8 + 42. Divisions drop the
            // fraction: 2500 us of a 10000 us sum prints 2 ms and 25.
            fmt::format_to(std::back_inserter(out), "{}{:>{}}{:>10}{:>10}{:>10}\n", cut, entry.calls, 50 - cut.size(),
                           entry.time / 1000, entry.time * 100 / sum, entry.time * 100 / static_cast<uint64_t>(elapsed));
        } else {
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", name, entry.calls, entry.time);
        }
    }
    return out;
}

std::string Stats::getSlow(int type, int limit, unsigned minTime, bool pretty)
{
    if (!isValidType(type))
        return {};

    std::lock_guard lock(m_mutex);
    const TypeStats& stats = m_types[type];

    std::string out;
    if (pretty)
        fmt::format_to(std::back_inserter(out), "Function{:>42}{:>20}\n", "Time (ms)", "Extra description");
    else
        fmt::format_to(std::back_inserter(out), "Slow|{}|{}|{}|{}\n", type, limit, minTime, m_clock());

    const uint64_t minMicros = static_cast<uint64_t>(minTime) * 1000;
    int written = 0;
    // Walks from newest to oldest. Calls below the minimum do not use up the limit, as written
    // advances only for printed rows.
    for (auto it = stats.slowCalls.rbegin(); it != stats.slowCalls.rend() && written <= limit; ++it) {
        const SlowCall& call = **it;
        if (call.time < minMicros)
            continue;
        if (pretty) {
            const std::string_view cut = std::string_view(call.name).substr(0, MaxPrettyName);
            fmt::format_to(std::back_inserter(out), "{}{:>{}}{:>20}\n", cut, call.time / 1000, 50 - cut.size(), call.detail);
        } else {
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", call.name, call.time, call.detail);
        }
        ++written;
    }
    return out;
}

void Stats::clear(int type)
{
    if (!isValidType(type))
        return;
    std::lock_guard lock(m_mutex);
    // Restarts the period over which get works out Cpu (%); the slow calls stay until clearSlow.
    m_types[type].start = m_clock();
    m_types[type].callStats.clear();
}

void Stats::clearSlow(int type)
{
    if (!isValidType(type))
        return;
    std::lock_guard lock(m_mutex);
    m_types[type].slowCalls.clear();
}

void Stats::clearAll()
{
    {
        std::lock_guard lock(m_mutex);
        for (TypeStats& stats : m_types) {
            stats.callStats.clear();
            stats.slowCalls.clear();
        }
    }
    m_sleepTime = 0;
}

void Stats::onWidgetCreated(UIWidget* widget)
{
    // No lock is taken here, so widget creation, destruction and the census must not run
    // concurrently.
    ++m_createdWidgets;
    m_widgets.insert(widget);
}

void Stats::onWidgetDestroyed(UIWidget* widget)
{
    ++m_destroyedWidgets;
    m_widgets.erase(widget);
}

Stats::Counters Stats::getCounters() const
{
    return { m_createdWidgets, m_destroyedWidgets, m_createdTextures, m_destroyedTextures,
             m_createdThings, m_destroyedThings, m_createdCreatures, m_destroyedCreatures };
}

StatsScope::StatsScope(int type, std::string_view name, std::string_view detail) noexcept : m_type(type)
{
    if (g_stats.isPaused())
        return;
    try {
        m_call = std::make_unique<Stats::SlowCall>(Stats::SlowCall{ 0, std::string(name), std::string(detail) });
    } catch (...) {
        return;
    }
    // Taken last so that building the record is not counted as time of the work.
    m_start = std::chrono::steady_clock::now();
}

StatsScope::~StatsScope()
{
    if (!m_call)
        return;
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    m_call->time = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    try {
        // add checks the pause flag again, so a scope that began before a pause and ends during it
        // leaves no record.
        g_stats.add(m_type, std::move(m_call));
    } catch (...) {
        // The record is released with the failed insertion.
    }
}
