#include "framework/core/Clock.h"
#include "framework/core/Timer.h"
#include "framework/core/stdext/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Advances the real clock by at least the given time, then samples g_clock.
void passAndSample(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
    g_clock.update();
}

}

TEST(Clock, ReadsZeroUntilFirstUpdateWhileRealTimeRuns)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Clock clock;
    EXPECT_EQ(clock.micros(), 0);
    EXPECT_EQ(clock.millis(), 0);
    EXPECT_EQ(clock.seconds(), 0.0f);
    EXPECT_GE(clock.realMillis(), 2);
    EXPECT_GE(clock.realMicros(), 2000);
}

TEST(Clock, UpdateSamplesAllThreeValuesFromOneReading)
{
    Clock clock;
    clock.update();
    const int64_t micros = clock.micros();
    EXPECT_GT(micros, 0);
    EXPECT_EQ(clock.millis(), micros / 1000);
    EXPECT_EQ(clock.seconds(), static_cast<float>(micros) / 1000000.0f);
    // The sample stands still while real time goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(clock.micros(), micros);
    EXPECT_GE(clock.realMicros(), micros + 2000);
    clock.update();
    EXPECT_GE(clock.micros(), micros + 2000);
}

TEST(Clock, AdvanceToSetsTheExactSampleAndLaterSamplesKeepTheLead)
{
    Clock clock;
    clock.update();
    const int64_t start = clock.micros();
    clock.advanceTo(start + 3'600'000'000); // an hour ahead, at once
    EXPECT_EQ(clock.micros(), start + 3'600'000'000);
    EXPECT_EQ(clock.millis(), (start + 3'600'000'000) / 1000);
    clock.update();
    EXPECT_GE(clock.micros(), start + 3'600'000'000); // never back to the real time
    // A loop waiting on the monotonic clock for a frame-clock moment waits
    // without the lead: the moment sampled now is now, not an hour ahead.
    const int64_t sampledAt = clock.realMicrosAt(clock.micros());
    EXPECT_LE(sampledAt, clock.realMicros());
    EXPECT_GE(sampledAt, start);

    // A moment already passed only samples the clock.
    const int64_t now = clock.micros();
    clock.advanceTo(start);
    EXPECT_GE(clock.micros(), now);

    // A moment after the sample is taken exactly, even when real time has
    // already gone past it: a test steps through the moments it names.
    const int64_t sample = clock.micros();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    clock.advanceTo(sample + 1000);
    EXPECT_EQ(clock.micros(), sample + 1000);
    // Asked again for the moment it stands at, it stays there, however much
    // real time passed meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    clock.advanceTo(sample + 1000);
    EXPECT_EQ(clock.micros(), sample + 1000);
    clock.update();
    EXPECT_GE(clock.micros(), sample + 1000);
}

TEST(Clock, HeldItMovesOnlyWhenAdvancedAndLetGoItRunsOnFromThere)
{
    Clock clock;
    clock.update();
    clock.hold(true);
    EXPECT_TRUE(clock.isHeld());
    const int64_t start = clock.micros();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    clock.update();
    EXPECT_EQ(clock.micros(), start) << "a poll's sample keeps the held moment";

    clock.advanceTo(start + 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    clock.update();
    EXPECT_EQ(clock.micros(), start + 1000);
    EXPECT_EQ(clock.millis(), (start + 1000) / 1000);
    clock.advanceTo(start); // already passed: it stays
    EXPECT_EQ(clock.micros(), start + 1000);

    // Let go, it neither jumps back to the real time nor over the real time
    // that passed while it stood.
    const int64_t before = clock.realMicros();
    clock.hold(false);
    EXPECT_FALSE(clock.isHeld());
    clock.update();
    const int64_t after = clock.realMicros();
    EXPECT_GE(clock.micros(), start + 1000);
    EXPECT_LE(clock.micros(), start + 1000 + (after - before));
}

TEST(Timer, ReadsZeroWithinOnePollAndHonoursShift)
{
    g_clock.update();
    Timer fresh;
    EXPECT_EQ(fresh.elapsedTicks(), 0);
    EXPECT_TRUE(fresh.running());

    Timer shifted;
    shifted.reset(500);
    EXPECT_EQ(shifted.elapsedTicks(), 500);
    EXPECT_FLOAT_EQ(shifted.elapsedSeconds(), 0.5f);

    shifted.adjust(-1000); // reads one second older at once
    EXPECT_EQ(shifted.elapsedTicks(), 1500);
    shifted.adjust(2000);
    EXPECT_EQ(shifted.elapsedTicks(), -500);
}

TEST(Timer, StoppedTimerKeepsCountingUntilReset)
{
    g_clock.update();
    Timer timer;
    timer.stop();
    EXPECT_FALSE(timer.running());
    passAndSample(std::chrono::milliseconds(3));
    EXPECT_GE(timer.elapsedTicks(), 3);
    EXPECT_FALSE(timer.running());
    timer.reset();
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(timer.elapsedTicks(), 0);
    timer.stop();
    timer.restart();
    EXPECT_TRUE(timer.running());
}

TEST(MicroTimer, ReadsTheRealClockAndTruncatesMillis)
{
    // The clock runs between reads, so the millis read between two micros
    // reads must lie between their truncations: rounding would read 2 for
    // 1500, flooring -2 for -1500 (started in the future), on any machine.
    for (const int64_t elapsed : {int64_t{1500}, int64_t{-1500}}) {
        SCOPED_TRACE(elapsed);
        MicroTimer timer;
        timer.reset(elapsed);
        const int64_t before = timer.elapsedMicros();
        const int64_t millis = timer.elapsedMillis();
        const int64_t after = timer.elapsedMicros();
        EXPECT_GE(before, elapsed);
        EXPECT_GE(millis, before / 1000);
        EXPECT_LE(millis, after / 1000);
    }

    MicroTimer running;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(running.elapsedMicros(), 2000);
    EXPECT_GE(running.elapsedMillis(), 2);
}
