#include "framework/app/FrameLimiter.h"
#include "framework/app/GraphicalApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A clock that moves only when told to, or when the limiter sleeps.
class FakeTime final : public FrameLimiter::TimeSource
{
public:
    int64_t nowMicros() override { return now; }
    void sleepMicros(int64_t micros) override
    {
        sleeps.push_back(micros);
        now += micros;
    }

    int64_t now = 5000000;
    std::vector<int64_t> sleeps;
};

struct PacingCase
{
    const char* name;
    uint16_t targetFps;
    uint16_t maxFps;
    int64_t frameMicros; // time the frame took before tick
    int64_t expectedSleep; // 0: no sleep
    uint16_t fallbackFps = 0;
};

TEST(FrameLimiter, SleepsTheRestOfTheBudgetLessOneMillisecond)
{
    const PacingCase cases[] = {
        {"default 60 fps, idle frame", 60, 0, 0, 1000000 / 60 - 1000},
        {"60 fps, 5 ms frame", 60, 0, 5000, 1000000 / 60 - 1000 - 5000},
        {"frame longer than its budget", 60, 0, 20000, 0},
        {"frame ending exactly at the margin", 60, 0, 1000000 / 60 - 1000, 0},
        {"target wins over maximum", 30, 120, 0, 1000000 / 30 - 1000},
        {"maximum applies without a target", 0, 100, 0, 9000},
        {"no target and no maximum: unpaced", 0, 0, 0, 0},
        {"limit above 1000 never sleeps", 2000, 0, 0, 0},
        {"limit 1000 leaves nothing to sleep", 1000, 0, 0, 0},
        {"1 fps", 1, 0, 0, 999000},
        {"no target and no maximum: the fallback paces", 0, 0, 0, 1000000 / 75 - 1000, 75},
        {"a maximum wins over the fallback", 0, 100, 0, 9000, 75},
        {"a target wins over the fallback", 30, 0, 0, 1000000 / 30 - 1000, 75},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        FrameLimiter limiter(time);
        limiter.setTargetFps(c.targetFps);
        limiter.setMaxFps(c.maxFps);
        limiter.setFallbackFps(c.fallbackFps);
        limiter.init();
        time.now += c.frameMicros;
        // A loop that sleeps by itself sleeps to the same end of the frame.
        EXPECT_EQ(std::max<int64_t>(limiter.frameEndMicros() - time.now, 0), c.expectedSleep);
        limiter.tick();
        if (c.expectedSleep == 0)
            EXPECT_TRUE(time.sleeps.empty());
        else
            EXPECT_EQ(time.sleeps, std::vector<int64_t>{c.expectedSleep});
    }
}

TEST(FrameLimiter, NextBudgetCountsFromTheEndOfTheTick)
{
    FakeTime time;
    FrameLimiter limiter(time);
    limiter.init();
    time.now += 30000; // a slow frame: no sleep
    limiter.tick();
    time.now += 2000; // the next frame starts fresh, not in debt
    limiter.tick();
    EXPECT_EQ(time.sleeps, std::vector<int64_t>{1000000 / 60 - 1000 - 2000});
}

TEST(FrameLimiter, CountsFramesOfEachFullSecond)
{
    FakeTime time;
    FrameLimiter limiter(time);
    limiter.resetTargetFps(); // unpaced: the test moves the clock itself

    // 10 frames 100 ms apart: the tenth ends exactly 1000 ms after the start,
    // which is not yet past the second.
    for (int i = 0; i < 10; ++i) {
        time.now += 100000;
        EXPECT_FALSE(limiter.tick()) << "frame " << i;
    }
    EXPECT_EQ(limiter.getFps(), 0);
    time.now += 1000;
    EXPECT_TRUE(limiter.tick());
    EXPECT_EQ(limiter.getFps(), 11);

    // The next second starts at that tick.
    for (int i = 0; i < 3; ++i) {
        time.now += 400000;
        limiter.tick();
    }
    EXPECT_EQ(limiter.getFps(), 3);
}

TEST(FrameLimiter, FrameCountStopsAtTheTopOfItsRangeInsteadOfWrapping)
{
    FakeTime time;
    FrameLimiter limiter(time);
    limiter.resetTargetFps();
    for (int i = 0; i < 70000; ++i)
        limiter.tick();
    time.now += 1001000;
    EXPECT_TRUE(limiter.tick());
    EXPECT_EQ(limiter.getFps(), 65535);
}

TEST(FrameLimiter, DefaultsAndSetters)
{
    FakeTime time;
    FrameLimiter limiter(time);
    EXPECT_EQ(limiter.getTargetFps(), 60);
    EXPECT_EQ(limiter.getMaxFps(), 0);
    EXPECT_EQ(limiter.getFps(), 0);
    limiter.setTargetFps(2000);
    EXPECT_EQ(limiter.getTargetFps(), 2000);
    limiter.setMaxFps(300);
    EXPECT_EQ(limiter.getMaxFps(), 300);
    limiter.resetTargetFps();
    EXPECT_EQ(limiter.getTargetFps(), 0);
    EXPECT_EQ(FrameLimiter::frameBudgetMicros(60), 16666u);
}

// Drives a limiter of the application through one full second at a steady rate.
void runOneSecondAt(FrameLimiter& limiter, FakeTime& time, int framesPerSecond)
{
    const int64_t step = 1000000 / framesPerSecond;
    for (;;) {
        time.now += step;
        if (limiter.tick())
            return;
    }
}

TEST(GraphicalApplicationFrameRate, DrawingLimitDecidesTheLogicLoopsLimit)
{
    struct Case
    {
        const char* name;
        uint16_t graphicsTarget;
        uint16_t graphicsMax;
        uint16_t expectedProcessingTarget;
    };
    const Case cases[] = {
        {"default target 60", 60, 0, 500},
        {"maximum only", 0, 300, 500},
        // The drawing then keeps the display's pace, and so stays limited.
        {"no limit and no vertical sync", 0, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicalApplication app;
        app.setTargetFps(c.graphicsTarget);
        if (c.graphicsTarget == 0)
            app.resetTargetFps();
        app.setMaxFps(c.graphicsMax);
        EXPECT_EQ(app.getProcessingLimiter().getTargetFps(), 60); // until the first second
        app.syncProcessingLimit();
        EXPECT_EQ(app.getProcessingLimiter().getTargetFps(), c.expectedProcessingTarget);
    }
}

// The game's start drops the target; neither loop may then run unpaced, and
// the scripts still read the target and maximum they set.
TEST(GraphicalApplicationFrameRate, WithoutTargetOrMaximumBothLoopsKeepTheDisplaysPace)
{
    FakeTime time;
    GraphicalApplication app(time);
    app.resetTargetFps();
    app.setMaxFps(0);
    FrameLimiter& graphics = app.getGraphicsLimiter();
    graphics.init();
    graphics.tick();
    // The test's window tells no rate: 60 frames a second.
    EXPECT_EQ(time.sleeps, std::vector<int64_t>{1000000 / 60 - 1000});
    app.syncProcessingLimit();
    EXPECT_EQ(app.getProcessingLimiter().getTargetFps(), 500);
    EXPECT_EQ(app.getTargetFps(), 0);
    EXPECT_EQ(app.getMaxFps(), 0);
}

TEST(GraphicalApplicationFrameRate, SyncReturnsTheDrawingRate)
{
    FakeTime time;
    GraphicalApplication app(time);
    FrameLimiter& graphics = app.getGraphicsLimiter();
    graphics.resetTargetFps();
    runOneSecondAt(graphics, time, 40);
    EXPECT_EQ(app.syncProcessingLimit(), graphics.getFps());
    EXPECT_EQ(app.getFps(), app.getGraphicsFps());
    EXPECT_GE(app.getFps(), 40);
}

TEST(GraphicalApplicationFrameRate, NeedsOptimizationOnlyWhenLowAndAllowed)
{
    struct Case
    {
        const char* name;
        bool optimize;
        uint16_t maxFps;
        int framesPerSecond; // 0: no second has passed yet
        bool expected;
    };
    const Case cases[] = {
        {"first second, no maximum", true, 0, 0, true},
        {"no maximum, a measured rate", true, 0, 40, false},
        {"maximum 60, 40 frames", true, 60, 40, true},
        {"maximum 60, 59 frames", true, 60, 59, false},
        {"maximum 30, 40 frames", true, 30, 40, false},
        {"optimisation off", false, 60, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        GraphicalApplication app(time);
        app.resetTargetFps();
        app.optimize(c.optimize);
        if (c.framesPerSecond > 0) {
            // Count exactly that many frames in a second just over 1000 ms.
            const int64_t step = 1001000 / c.framesPerSecond + 1;
            for (int i = 0; i < c.framesPerSecond - 1; ++i) {
                time.now += step;
                ASSERT_FALSE(app.getGraphicsLimiter().tick());
            }
            time.now += 1001000 - step * (c.framesPerSecond - 1) + 1000;
            ASSERT_TRUE(app.getGraphicsLimiter().tick());
            ASSERT_EQ(app.getFps(), c.framesPerSecond);
        }
        app.setMaxFps(c.maxFps);
        EXPECT_EQ(app.needsOptimization(), c.expected);
        EXPECT_EQ(app.isDrawingEffectsOnTop(), c.expected);
    }
}

}
