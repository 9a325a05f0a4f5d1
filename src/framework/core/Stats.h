#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include <absl/container/flat_hash_set.h>

class UIWidget;

// Kinds of timed work; scripts use the numbers.
enum StatsType : int {
    STATS_OTHER = 0,
    STATS_POLL = 1,
    STATS_RENDER = 2,
    STATS_EVENT = 3,
    STATS_LUA = 4,
    STATS_SPARE = 5,
    STATS_PACKET = 6,
    STATS_TYPES = 7,
};

// The engine's built-in profiler and object census (g_stats). Starts paused:
// nothing is timed until a script resumes it.
class Stats
{
public:
    struct SlowCall
    {
        uint64_t time = 0; // microseconds
        std::string name;
        std::string detail;
    };

    struct CallStat
    {
        uint32_t calls = 0;
        uint64_t time = 0; // microseconds
        std::string detail;
    };

    struct TypeStats
    {
        std::unordered_map<std::string, CallStat> callStats;
        std::deque<std::unique_ptr<SlowCall>> slowCalls; // oldest first
        int64_t start = 0;               // microseconds of the stats' clock
    };

    // A call that took longer than this many microseconds is also kept as a slow call.
    static constexpr uint64_t SlowCallThreshold = 1000;
    // Once a type holds more slow calls than this, the oldest goes first.
    static constexpr size_t MaxSlowCalls = 10000;

    // Objects created and destroyed so far, as the census reports them.
    struct Counters
    {
        int32_t createdWidgets, destroyedWidgets;
        int32_t createdTextures, destroyedTextures;
        int32_t createdThings, destroyedThings;
        int32_t createdCreatures, destroyedCreatures;
    };

    // Microseconds of a monotonic clock: the moments the reports give and
    // the time a type has counted since it was cleared. Tests drive their own.
    using MicrosClock = std::function<int64_t()>;

    // Reads the monotonic clock (stdext::steadyMicros).
    Stats();
    explicit Stats(MicrosClock clock);
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;

    void add(int type, std::unique_ptr<SlowCall> call);
    // Calls of one name timed by the caller, counted at once with their
    // summed time: for work too fine to record one call at a time.
    void addCalls(int type, std::string_view name, uint32_t calls, uint64_t time);
    bool isPaused() const { return m_paused.load(std::memory_order_relaxed); }

    int types() const { return STATS_TYPES; }
    std::string get(int type, int limit, bool pretty);
    std::string getSlow(int type, int limit, unsigned minTime, bool pretty);
    void clear(int type);
    void clearSlow(int type);
    void clearAll();
    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    int64_t getSleepTime() const { return m_sleepTime; }
    void resetSleepTime() { m_sleepTime = 0; }

    // Census of the live widgets against the interface's tree (defined with the widgets).
    std::string getWidgetsInfo(int limit, bool pretty);
    Counters getCounters() const;

    void onWidgetCreated(UIWidget* widget);
    void onWidgetDestroyed(UIWidget* widget);
    void onTextureCreated() { ++m_createdTextures; }
    void onTextureDestroyed() { ++m_destroyedTextures; }
    void onThingCreated() { ++m_createdThings; }
    void onThingDestroyed() { ++m_destroyedThings; }
    void onCreatureCreated() { ++m_createdCreatures; }
    void onCreatureDestroyed() { ++m_destroyedCreatures; }
    // The names the creature code counts its instances by.
    void incrementCreatureCount() { onCreatureCreated(); }
    void decrementCreatureCount() { onCreatureDestroyed(); }

private:
    const MicrosClock m_clock;
    std::atomic<int64_t> m_sleepTime{0};
    TypeStats m_types[STATS_TYPES];
    // Every widget passes through here as it is made and destroyed: a flat
    // set costs no allocation and no tree walk per widget; the census sorts.
    absl::flat_hash_set<UIWidget*> m_widgets;
    int32_t m_createdWidgets = 0;
    int32_t m_destroyedWidgets = 0;
    // Textures, things and creatures come and go on several threads.
    std::atomic<int32_t> m_createdTextures{0};
    std::atomic<int32_t> m_destroyedTextures{0};
    std::atomic<int32_t> m_createdThings{0};
    std::atomic<int32_t> m_destroyedThings{0};
    std::atomic<int32_t> m_createdCreatures{0};
    std::atomic<int32_t> m_destroyedCreatures{0};
    std::atomic<bool> m_paused{true};
    std::mutex m_mutex;
};

extern Stats g_stats;

// Times one operation for g_stats from its construction to its destruction.
// While statistics are paused it records nothing and allocates nothing.
class StatsScope
{
public:
    // Timing never disturbs the work timed: a record that cannot be made or
    // kept is dropped instead of throwing.
    StatsScope(int type, std::string_view name, std::string_view detail = {}) noexcept;
    ~StatsScope();
    StatsScope(const StatsScope&) = delete;
    StatsScope& operator=(const StatsScope&) = delete;

private:
    int m_type;
    std::unique_ptr<Stats::SlowCall> m_call;
    std::chrono::steady_clock::time_point m_start;
};
