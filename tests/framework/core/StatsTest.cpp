/*
 * Checks the statistics collector, which totals timed calls by name within a type, keeps a
 * separate list of slow calls, and counts object creations and destructions. The report tests
 * drive a local collector with a hand-moved clock, so whole lines can be compared; the scope tests
 * use the global one and real time, and so check only the parts that do not vary. Calls go in as
 * microseconds and come out as plain rows split by bars or as aligned columns. A collector starts
 * paused and has to be resumed before it records calls.
 */
#include "framework/core/Stats.h"
#include "framework/core/stdext/Time.h"
#include "support/SplitLines.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Rows of a report, without its header.
std::vector<std::string> rows(const std::string& report)
{
    auto lines = splitLines(report);
    // An empty report has no header, and erasing from an empty vector is undefined.
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

std::string spaces(size_t count) { return std::string(count, ' '); }

class StatsTest : public testing::Test
{
protected:
    // Collectors start paused, so without this the calls added by the tests would be dropped.
    StatsTest() { stats.resume(); }

    // Passes ownership of the call to the collector. The braces fill the fields in the order time,
    // name, detail.
    void add(int type, const std::string& name, uint64_t micros, const std::string& detail = {})
    {
        stats.add(type, std::make_unique<Stats::SlowCall>(Stats::SlowCall{ micros, name, detail }));
    }

    // The stats' clock, which stands still until a test moves it.
    int64_t now = 1'000'000;
    // The clock reads the member at each call, so assigning to now moves the time seen by the next
    // report.
    Stats stats{ [this] { return now; } };
};

// The slow report still carries its header when nothing was recorded, which is why it is checked
// through its rows, while the plain report is an empty string.
TEST(Stats, NothingIsTimedUntilResumed)
{
    Stats stats;
    EXPECT_TRUE(stats.isPaused());
    stats.add(STATS_EVENT, std::make_unique<Stats::SlowCall>(Stats::SlowCall{ 5000, "e", "" }));
    for (int type = 0; type < stats.types(); ++type)
        EXPECT_EQ(stats.get(type, 10, false), "") << type;
    EXPECT_EQ(rows(stats.getSlow(STATS_EVENT, 10, 0, false)).size(), 0u);
}

// The last header field is the current time. It must fall between two readings of the steady clock
// taken around the call.
TEST(Stats, ReadsTheMonotonicClockUnlessGivenOne)
{
    Stats stats;
    const int64_t before = stdext::steadyMicros();
    const std::string header = stats.getSlow(STATS_EVENT, 10, 0, false);
    const int64_t after = stdext::steadyMicros();

    int64_t now = 0;
    ASSERT_EQ(std::sscanf(header.c_str(), "Slow|3|10|0|%ld", &now), 1) << header;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

struct ThresholdCase
{
    uint64_t micros;
    bool slow;
};

class StatsSlowThreshold : public StatsTest, public testing::WithParamInterface<ThresholdCase> {};

// The limit is exclusive: 1000 microseconds is not slow, 1001 is. Either way the call enters the
// totals.
TEST_P(StatsSlowThreshold, OnlyCallsOverOneMillisecondAreKeptAsSlow)
{
    add(STATS_LUA, "g_game:onTextMessage", GetParam().micros);
    EXPECT_EQ(rows(stats.get(STATS_LUA, 10, false)), std::vector<std::string>{ "g_game:onTextMessage|1|" + std::to_string(GetParam().micros) });
    EXPECT_EQ(rows(stats.getSlow(STATS_LUA, 10, 0, false)).size(), GetParam().slow ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Micros, StatsSlowThreshold, testing::Values(
    ThresholdCase{ 1, false }, ThresholdCase{ 1000, false }, ThresholdCase{ 1001, true }, ThresholdCase{ 250000, true }));

// The times run from 1001 to 11002, so each call is slow and can be recognised by its time. The
// 10002nd pushes out the first, leaving 1002 as the oldest. The limit of 20000 is there so that
// the report itself cuts nothing off.
TEST_F(StatsTest, SlowListKeepsTheNewest10001)
{
    for (uint64_t i = 0; i < 10002; ++i)
        add(STATS_PACKET, "p", 1001 + i);

    const auto slow = rows(stats.getSlow(STATS_PACKET, 20000, 0, false));
    ASSERT_EQ(slow.size(), 10001u);
    EXPECT_EQ(slow.front(), "p|11002|"); // newest first
    EXPECT_EQ(slow.back(), "p|1002|");   // the very first one was dropped
}

// Rows are ordered by total time: the two "big" calls add up to 1500 and come before the single
// 900. The header's sum is 10 + 1500 + 900 = 2410.
TEST_F(StatsTest, PlainReportTotalsByNameLargestFirst)
{
    add(STATS_EVENT, "small", 10);
    add(STATS_EVENT, "big", 700);
    add(STATS_EVENT, "big", 800);
    add(STATS_EVENT, "middle", 900);
    now = 2'500'000;

    // Stats|type|limit|now|sum|elapsed; a type never cleared counts from its clock's origin.
    EXPECT_EQ(splitLines(stats.get(STATS_EVENT, 10, false)),
              (std::vector<std::string>{ "Stats|3|10|2500000|2410|2500000", "big|2|1500", "middle|1|900", "small|1|10" }));
}

// The numbers are right-aligned and cut to whole units. DrawMap has 75 of 100 ms, so 75 percent of
// the sum, and 75 of 150 ms elapsed, so 50 percent; the other row's 25 / 150 is shown as 16. Names
// are cut to 45 characters to keep the columns in place.
TEST_F(StatsTest, PrettyReportColumnsEndAtFixedPositions)
{
    const std::string longName(60, 'n');
    add(STATS_RENDER, "DrawMap", 30000);
    add(STATS_RENDER, "DrawMap", 45000);
    add(STATS_RENDER, longName, 25000);
    now = 150'000;

    const auto lines = splitLines(stats.get(STATS_RENDER, 5, true));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Function" + spaces(37) + "Calls" + spaces(1) + "Time (ms)" + spaces(2) + "Time (%)" + spaces(3) + "Cpu (%)");
    // name, calls ending at column 50, milliseconds at 60, share of the sum at 70, share of the elapsed 150 ms at 80
    EXPECT_EQ(lines[1], "DrawMap" + spaces(42) + "2" + spaces(8) + "75" + spaces(8) + "75" + spaces(8) + "50");
    EXPECT_EQ(lines[2], longName.substr(0, 45) + spaces(4) + "1" + spaces(8) + "25" + spaces(8) + "25" + spaces(8) + "16");
}

// Milliseconds end at column 50, with 12345 microseconds shown as 12, and the description is
// right-aligned in the next 20 columns. An empty one therefore leaves 20 blanks.
TEST_F(StatsTest, PrettySlowReport)
{
    add(STATS_POLL, "PollConnection", 12345, "login");
    add(STATS_POLL, std::string(50, 'x'), 2500);

    const auto lines = splitLines(stats.getSlow(STATS_POLL, 10, 0, true));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Function" + spaces(33) + "Time (ms)" + spaces(3) + "Extra description");
    EXPECT_EQ(lines[1], std::string(45, 'x') + spaces(4) + "2" + spaces(20));
    EXPECT_EQ(lines[2], "PollConnection" + spaces(34) + "12" + spaces(15) + "login");
}

// The minimum is given in milliseconds while calls are stored in microseconds. With 5, the call of
// 4999 is left out and the one of exactly 5000 stays in.
TEST_F(StatsTest, SlowReportFiltersByMinimumNewestFirst)
{
    add(STATS_EVENT, "a", 4999);
    add(STATS_EVENT, "b", 5000, "d");
    add(STATS_EVENT, "c", 1500);
    add(STATS_EVENT, "e", 7000);

    const auto lines = splitLines(stats.getSlow(STATS_EVENT, 10, 5, false));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Slow|3|10|5|1000000");
    EXPECT_EQ(lines[1], "e|7000|");
    EXPECT_EQ(lines[2], "b|5000|d");

    EXPECT_EQ(splitLines(stats.getSlow(STATS_EVENT, 10, 100, false)).size(), 1u); // the header alone
}

struct LimitCase
{
    int limit;
    size_t rows;
};

class StatsRowLimit : public StatsTest, public testing::WithParamInterface<LimitCase> {};

// A limit of n gives up to n + 1 rows, so 0 still shows one and -1 shows none. The five names are
// distinct, so totals and slow list both hold five rows, and that caps the larger limits.
TEST_P(StatsRowLimit, LimitAllowsOneRowMoreThanItSays)
{
    for (int i = 0; i < 5; ++i)
        add(STATS_OTHER, "call" + std::to_string(i), 2000 + static_cast<uint64_t>(i));
    EXPECT_EQ(rows(stats.get(STATS_OTHER, GetParam().limit, false)).size(), GetParam().rows);
    EXPECT_EQ(rows(stats.getSlow(STATS_OTHER, GetParam().limit, 0, false)).size(), GetParam().rows);
    EXPECT_EQ(rows(stats.get(STATS_OTHER, GetParam().limit, true)).size(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Limits, StatsRowLimit, testing::Values(
    LimitCase{ -1, 0 }, LimitCase{ 0, 1 }, LimitCase{ 2, 3 }, LimitCase{ 4, 5 }, LimitCase{ 100, 5 }));

// Totals and slow calls are cleared separately, each leaving the other in place. clearAll then has
// to remove both leftovers: the slow row of one type and the total of the other.
TEST_F(StatsTest, ClearAndClearSlowEmptyOnlyTheirOwnPart)
{
    add(STATS_LUA, "f", 3000);
    add(STATS_SPARE, "g", 3000);

    stats.clear(STATS_LUA);
    EXPECT_EQ(stats.get(STATS_LUA, 10, false), "");
    EXPECT_EQ(rows(stats.getSlow(STATS_LUA, 10, 0, false)).size(), 1u);

    stats.clearSlow(STATS_SPARE);
    EXPECT_EQ(rows(stats.getSlow(STATS_SPARE, 10, 0, false)).size(), 0u);
    EXPECT_EQ(rows(stats.get(STATS_SPARE, 10, false)).size(), 1u);

    stats.clearAll();
    EXPECT_EQ(rows(stats.getSlow(STATS_LUA, 10, 0, false)).size(), 0u);
    EXPECT_EQ(stats.get(STATS_SPARE, 10, false), "");
    EXPECT_EQ(stats.getSleepTime(), 0);
}

// Clearing a type also sets the start of its elapsed time. With 250 microseconds passed since the
// clear and 10 recorded, the last column is 10 / 250 = 4 percent.
TEST_F(StatsTest, ClearRestartsTheTypesClock)
{
    add(STATS_POLL, "before", 10);
    add(STATS_LUA, "other", 20);
    now = 5'000'000;
    stats.clear(STATS_POLL);
    add(STATS_POLL, "after", 10);

    // In the very moment of the clear no time has passed to share out.
    EXPECT_EQ(stats.get(STATS_POLL, 0, false), "");
    // Elapsed time is 0 here, so a share of it would be a division by zero.
    EXPECT_EQ(stats.get(STATS_POLL, 0, true), "");

    now += 250;
    EXPECT_EQ(splitLines(stats.get(STATS_POLL, 0, false)), (std::vector<std::string>{ "Stats|1|0|5000250|10|250", "after|1|10" }));
    EXPECT_EQ(rows(stats.get(STATS_POLL, 0, true)).at(0), "after" + spaces(44) + "1" + spaces(9) + "0" + spaces(7) + "100" + spaces(9) + "4");
    // The other types count on from their own start.
    EXPECT_EQ(splitLines(stats.get(STATS_LUA, 0, false)).at(0), "Stats|4|0|5000250|20|5000250");
}

// Valid types run from 0 to 6, so -1 and 7 test both ends. For the others even the slow report
// comes back without its header.
TEST_F(StatsTest, TypesOutsideTheRangeGiveNothing)
{
    for (int type : { -1, 7, 1000 }) {
        add(type, "x", 5000);
        stats.clear(type);
        stats.clearSlow(type);
        EXPECT_EQ(stats.get(type, 10, false), "") << type;
        EXPECT_EQ(stats.getSlow(type, 10, 0, true), "") << type;
    }
    EXPECT_EQ(stats.types(), 7);
}

// Eight threads add 500 calls each, half of 1 and half of 1500 microseconds. A lost update would
// show in the count of 4000 or the total of 2000 * 1501, and 2000 calls must be kept as slow.
TEST_F(StatsTest, AddsFromManyThreadsAllCount)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 500; ++i)
                add(STATS_RENDER, "DrawPool", i % 2 ? 1 : 1500);
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(rows(stats.get(STATS_RENDER, 0, false)).at(0), "DrawPool|4000|" + std::to_string(2000 * 1501));
    EXPECT_EQ(rows(stats.getSlow(STATS_RENDER, 10000, 0, false)).size(), 2000u);
}

// The scope reports to g_stats; these tests use the spare type, which the engine never times.
class StatsScopeTest : public testing::Test
{
protected:
    void SetUp() override { g_stats.clearAll(); }
    // The collector is global, so it is emptied and left paused for whatever test runs next.
    void TearDown() override
    {
        g_stats.pause();
        g_stats.clearAll();
    }
};

TEST_F(StatsScopeTest, RecordsNameDetailAndElapsedTimeWhileResumed)
{
    g_stats.resume();
    {
        StatsScope scope(STATS_SPARE, "Sleeper", "two ms");
        // The sleep lasts at least 2 ms, which clears both the slow threshold and the minimum of 2
        // asked for below. The exact time varies, so only the start and end of the row are
        // compared.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto table = splitLines(g_stats.get(STATS_SPARE, 10, false));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].rfind("Sleeper|1|", 0), 0u) << table[1];
    const auto slow = splitLines(g_stats.getSlow(STATS_SPARE, 10, 2, false));
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_EQ(slow[1].rfind("Sleeper|", 0), 0u);
    EXPECT_EQ(slow[1].substr(slow[1].size() - 7), "|two ms");
}

// A scope records only if the collector is running both when it opens and when it closes. The
// first one here fails at the start, the second at the end.
TEST_F(StatsScopeTest, ScopeOpenedWhilePausedRecordsNothingEvenIfResumedMeanwhile)
{
    {
        StatsScope paused(STATS_SPARE, "Paused", "");
        g_stats.resume();
    }
    { StatsScope resumedThenPaused(STATS_SPARE, "DroppedAtEnd", ""); g_stats.pause(); }
    EXPECT_EQ(g_stats.get(STATS_SPARE, 10, false), "");
}

}

namespace {

// Pairs a hook with the counter it should raise, held as a pointer to member so that one test body
// serves all the hooks.
struct CounterCase
{
    const char* what;
    void (*count)(Stats&);
    int32_t Stats::Counters::*field;
};

class StatsCounters : public testing::TestWithParam<CounterCase> {};

// Each object hook moves its own counter and no other, also when several threads count at once.
TEST_P(StatsCounters, EachHookCountsItsOwnKind)
{
    const CounterCase& c = GetParam();
    // Not resumed on purpose of the check: the object counters must move even while call timing is
    // paused.
    Stats stats;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stats, &c] {
            for (int i = 0; i < 1000; ++i)
                c.count(stats);
        });
    for (auto& thread : threads)
        thread.join();

    const Stats::Counters counters = stats.getCounters();
    // Looks at all eight counters, so a hook that also touched a wrong one would fail. The
    // expected 4000 is 4 threads times 1000 calls.
    for (auto field : { &Stats::Counters::createdWidgets, &Stats::Counters::destroyedWidgets, &Stats::Counters::createdTextures,
                        &Stats::Counters::destroyedTextures, &Stats::Counters::createdThings, &Stats::Counters::destroyedThings,
                        &Stats::Counters::createdCreatures, &Stats::Counters::destroyedCreatures })
        EXPECT_EQ(counters.*field, field == c.field ? 4000 : 0);
}

// Two hooks share each creature counter. Counting down raises the destroyed counter and leaves the
// created one alone. The text in each case becomes part of the test's name, so it must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Hooks, StatsCounters, testing::Values(
    CounterCase{ "textureCreated", [](Stats& s) { s.onTextureCreated(); }, &Stats::Counters::createdTextures },
    CounterCase{ "textureDestroyed", [](Stats& s) { s.onTextureDestroyed(); }, &Stats::Counters::destroyedTextures },
    CounterCase{ "thingCreated", [](Stats& s) { s.onThingCreated(); }, &Stats::Counters::createdThings },
    CounterCase{ "thingDestroyed", [](Stats& s) { s.onThingDestroyed(); }, &Stats::Counters::destroyedThings },
    CounterCase{ "creatureCreated", [](Stats& s) { s.onCreatureCreated(); }, &Stats::Counters::createdCreatures },
    CounterCase{ "creatureDestroyed", [](Stats& s) { s.onCreatureDestroyed(); }, &Stats::Counters::destroyedCreatures },
    CounterCase{ "creatureCountUp", [](Stats& s) { s.incrementCreatureCount(); }, &Stats::Counters::createdCreatures },
    CounterCase{ "creatureCountDown", [](Stats& s) { s.decrementCreatureCount(); }, &Stats::Counters::destroyedCreatures }),
    [](const testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.what); });

}
