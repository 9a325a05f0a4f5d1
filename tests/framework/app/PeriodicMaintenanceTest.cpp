#include "framework/app/PeriodicMaintenance.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Job = MaintenanceSchedule::Job;

TEST(MaintenanceSchedule, EachJobRunsWhenItsIntervalHasPassedSinceItsLastRun)
{
    struct Poll
    {
        int64_t nowMillis;
        bool unload, cache, garbage;
    };
    // One schedule polled at these clock readings, in order.
    const Poll polls[] = {
        {0, false, false, false},
        {1999, false, false, false},
        {2000, true, false, false},
        {2001, false, false, false},
        {3999, false, false, false},
        {4000, true, false, false},
        {899999, true, false, false},
        {900000, false, false, true},
        {901999, true, false, false},
        {1799999, true, false, false},
        {1800000, false, true, true},
        {1800001, false, false, false},
        {3600000, true, true, true},
    };
    MaintenanceSchedule schedule;
    for (const Poll& poll : polls) {
        SCOPED_TRACE(poll.nowMillis);
        EXPECT_EQ(schedule.takeDue(MaintenanceSchedule::UnloadThingTextures, poll.nowMillis), poll.unload);
        EXPECT_EQ(schedule.takeDue(MaintenanceSchedule::CleanTextureCache, poll.nowMillis), poll.cache);
        EXPECT_EQ(schedule.takeDue(MaintenanceSchedule::CollectLuaGarbage, poll.nowMillis), poll.garbage);
    }
}

TEST(MaintenanceSchedule, ALatePollDoesNotCatchUpMissedRuns)
{
    MaintenanceSchedule schedule;
    EXPECT_TRUE(schedule.takeDue(MaintenanceSchedule::UnloadThingTextures, 10000));
    // The interval restarts at the late run, not at the missed deadlines.
    EXPECT_FALSE(schedule.takeDue(MaintenanceSchedule::UnloadThingTextures, 10001));
    EXPECT_FALSE(schedule.takeDue(MaintenanceSchedule::UnloadThingTextures, 11999));
    EXPECT_TRUE(schedule.takeDue(MaintenanceSchedule::UnloadThingTextures, 12000));
}

// Records which (category, index) pairs each sweep step visits.
struct SweepRecorder
{
    std::array<size_t, ThingTextureSweep::CategoryCount> sizes{};
    std::vector<std::pair<int, size_t>> visited;

    void step(ThingTextureSweep& sweep)
    {
        visited.clear();
        sweep.step([this](uint8_t category) { return sizes[category]; },
                   [this](uint8_t category, size_t index) { visited.emplace_back(category, index); });
    }
};

TEST(ThingTextureSweep, WalksEachCategoryFiveHundredTypesAStepAndWrapsToItems)
{
    SweepRecorder recorder;
    recorder.sizes = {1200, 3, 0, 500};
    ThingTextureSweep sweep;

    struct Expected
    {
        int category;
        size_t first, count;
        int nextCategory;
        size_t nextPosition;
    };
    const Expected steps[] = {
        {0, 0, 500, 0, 500},
        {0, 500, 500, 0, 1000},
        {0, 1000, 200, 1, 0}, // the rest of the items ends the category
        {1, 0, 3, 2, 0},
        {2, 0, 0, 3, 0}, // an empty category takes one step
        {3, 0, 500, 4, 0}, // exactly one slice still ends the category
        {0, 0, 500, 0, 500}, // after missiles the walk starts over with items
    };
    for (const Expected& e : steps) {
        SCOPED_TRACE(testing::Message() << "category " << e.category << " from " << e.first);
        recorder.step(sweep);
        ASSERT_EQ(recorder.visited.size(), e.count);
        for (size_t i = 0; i < e.count; ++i)
            ASSERT_EQ(recorder.visited[i], std::make_pair(e.category, e.first + i));
        EXPECT_EQ(sweep.category(), e.nextCategory);
        EXPECT_EQ(sweep.position(), e.nextPosition);
    }
}

TEST(ThingTextureSweep, AListThatShrankBelowTheCursorEndsItsCategoryAtOnce)
{
    SweepRecorder recorder;
    recorder.sizes = {800, 10, 10, 10};
    ThingTextureSweep sweep;
    recorder.step(sweep);
    ASSERT_EQ(sweep.position(), 500u);

    recorder.sizes[0] = 300;
    recorder.step(sweep);
    EXPECT_TRUE(recorder.visited.empty());
    EXPECT_EQ(sweep.category(), 1);
    EXPECT_EQ(sweep.position(), 0u);
}

TEST(ThingTextureSweep, TexturesAreIdleOnlyAfterMoreThanOneMinute)
{
    EXPECT_FALSE(ThingTextureSweep::isIdle(59000));
    EXPECT_FALSE(ThingTextureSweep::isIdle(60000));
    EXPECT_TRUE(ThingTextureSweep::isIdle(60001));
    EXPECT_TRUE(ThingTextureSweep::isIdle(61000));
}

}
