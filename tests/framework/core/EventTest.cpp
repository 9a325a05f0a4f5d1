/*
 * Checks single events without a dispatcher by calling execute, cancel and nextCycle directly, as
 * a queue would. Captured shared pointers reveal when a callback is released, and a large
 * self-cancelling callback checks that it is not released while it runs. The scheduled cases
 * sample the frame clock first where they compare deadlines, then step through cycles by executing
 * and asking nextCycle whether another one follows.
 */
#include "framework/core/Event.h"
#include "framework/core/ScheduledEvent.h"

#include "support/FrameClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

// A callback big enough to live on the heap, which reads its captured data
// after cancelling its own event: if cancelling freed the running callable,
// AddressSanitizer reports the read.
template<typename EventType>
Event::Callback selfCancellingCallback(std::shared_ptr<EventType>& self, int& sum)
{
    std::vector<int> payload(64, 1);
    // The handle is taken by reference because the event is created from this callback and
    // assigned only afterwards; sum has to outlive the event as well.
    return [&self, &sum, payload] {
        self->cancel();
        sum += std::accumulate(payload.begin(), payload.end(), 0);
    };
}

}

TEST(Event, RunsOnceAndReleasesItsCallback)
{
    int calls = 0;
    auto captured = std::make_shared<int>(0);
    Event event([&calls, captured] { ++calls; }, "Named");
    EXPECT_EQ(event.getName(), "Named");
    // One reference is the test's own, the other sits in the stored callback.
    EXPECT_EQ(captured.use_count(), 2);

    event.execute();
    // The second call finds the callback already released and must do nothing.
    event.execute();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(event.isExecuted());
    EXPECT_FALSE(event.isCanceled());
    EXPECT_EQ(captured.use_count(), 1) << "the callback must be released once it ran";
}

TEST(Event, CancelledBeforeRunningNeverRuns)
{
    int calls = 0;
    auto captured = std::make_shared<int>(0);
    Event event([&calls, captured] { ++calls; });
    event.cancel();
    EXPECT_EQ(captured.use_count(), 1) << "cancel releases the callback at once";
    event.execute();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(event.isCanceled());
    EXPECT_FALSE(event.isExecuted());
}

// Without a callback there is nothing to run, so the event is not marked as executed either.
TEST(Event, EmptyCallbackIsInert)
{
    Event event;
    EXPECT_EQ(event.getName(), "Event");
    event.execute();
    EXPECT_FALSE(event.isExecuted());
    EXPECT_FALSE(event.isCanceled());
}

TEST(Event, CancellingItselfFromItsCallbackIsSafe)
{
    int sum = 0;
    std::shared_ptr<Event> event;
    event = std::make_shared<Event>(selfCancellingCallback(event, sum));
    event->execute();
    EXPECT_EQ(sum, 64);
    // Both flags are set here: the callback did run, and the cancel it made is remembered.
    EXPECT_TRUE(event->isCanceled());
    EXPECT_TRUE(event->isExecuted());
    event->execute();
    EXPECT_EQ(sum, 64);
}

// The copy is executed first, and the original still runs afterwards, so releasing one callback
// leaves the other alone.
TEST(Event, CopiesKeepNameCallbackAndFlags)
{
    int calls = 0;
    Event original([&calls] { ++calls; }, "Copied");
    Event copy = original;
    copy.execute();
    original.execute();
    EXPECT_EQ(calls, 2) << "a copy holds its own callback";
    EXPECT_EQ(copy.getName(), "Copied");
    // Copied after running, to show that the executed flag travels with the copy.
    Event executedCopy = copy;
    EXPECT_TRUE(executedCopy.isExecuted());
}

TEST(ScheduledEvent, DeadlineIsClockPlusDelay)
{
    g_clock.update();
    const int64_t now = g_clock.millis();
    struct Case
    {
        int32_t delay;
        int32_t remaining;
    };
    // A negative delay is kept as it is: -50 gives a deadline 50 ms in the past and not one
    // clamped to now.
    for (const Case& c : {Case{100, 100}, Case{0, 0}, Case{-50, -50}}) {
        ScheduledEvent event("S", [] {}, c.delay, 1);
        EXPECT_EQ(event.ticks(), now + c.delay) << c.delay;
        EXPECT_EQ(event.remainingTicks(), c.remaining) << "the frame clock stands still between samples";
        EXPECT_EQ(event.delay(), c.delay);
    }
}

// The cycle counter counts calls to execute, not runs of the callback, so the second call raises
// it to 2 while calls stays 1.
TEST(ScheduledEvent, OneShotRunsOnceAndLeaves)
{
    int calls = 0;
    auto captured = std::make_shared<int>(0);
    ScheduledEvent event("Once", [&calls, captured] { ++calls; }, 10, 1);
    event.execute();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(event.isExecuted());
    EXPECT_EQ(event.cyclesExecuted(), 1);
    EXPECT_FALSE(event.nextCycle());
    EXPECT_EQ(captured.use_count(), 1);
    event.execute();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(event.cyclesExecuted(), 2) << "every execution counts, also the ones that do nothing";
}

TEST(ScheduledEvent, CycleAdvancesFromItsPreviousDeadline)
{
    g_clock.update();
    const int64_t start = g_clock.millis();
    int calls = 0;
    ScheduledEvent event("Cycle", [&calls] { ++calls; }, 100, 0);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        event.execute();
        ASSERT_TRUE(event.nextCycle());
        // The first deadline is start + 100, so after cycle 1 it is start + 200 and after cycle 3
        // start + 400, although the clock never moved.
        EXPECT_EQ(event.ticks(), start + 100 * (cycle + 1)) << "deadline after cycle " << cycle;
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(event.maxCycles(), 0);

    event.cancel();
    event.execute();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(event.cyclesExecuted(), 4) << "the execution that finds it cancelled still counts";
    EXPECT_FALSE(event.nextCycle());
}

// nextCycle is asked after each execution and refuses after the third, so a limit of 3 means
// exactly three runs.
TEST(ScheduledEvent, LimitedCyclesStopAtTheLimit)
{
    int calls = 0;
    ScheduledEvent event("Limited", [&calls] { ++calls; }, 5, 3);
    int runs = 0;
    do {
        event.execute();
        ++runs;
    } while (event.nextCycle());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(runs, 3);
}

TEST(ScheduledEvent, CancellingItselfFromItsCallbackIsSafe)
{
    int sum = 0;
    std::shared_ptr<ScheduledEvent> event;
    event = std::make_shared<ScheduledEvent>("Cycle", selfCancellingCallback(event, sum), 10, 0);
    event->execute();
    EXPECT_EQ(sum, 64);
    // The limit of 0 would allow more cycles; the cancel alone ends it.
    EXPECT_FALSE(event->nextCycle());
    event->execute();
    EXPECT_EQ(sum, 64);
}

// This is the state of a refused timer: executing it counts a cycle but leaves it unexecuted.
TEST(ScheduledEvent, EmptyCallbackOnlyCounts)
{
    ScheduledEvent event("Refused", {}, 10, 1);
    event.execute();
    EXPECT_FALSE(event.isExecuted());
    EXPECT_EQ(event.cyclesExecuted(), 1);
    EXPECT_FALSE(event.nextCycle());
}
