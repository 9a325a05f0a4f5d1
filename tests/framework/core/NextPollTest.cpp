#include "framework/core/NextPoll.h"

#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/stdext/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Runs a sleep on another thread; true when it returned within the bound,
// which only keeps a broken sleep from hanging the test.
bool sleepReturns(NextPoll& next, int64_t earliest, int64_t latest, std::chrono::seconds bound = 10s)
{
    auto done = std::async(std::launch::async, [&] { next.sleep(earliest, latest); });
    return done.wait_for(bound) == std::future_status::ready;
}

// Another thread sleeps without a deadline and is woken; whether the
// wake-up comes before or during the sleep, the sleep ends.
void expectWakeFromAnotherThreadEndsSleep(NextPoll& next)
{
    std::promise<void> asleep;
    auto sleeper = std::async(std::launch::async, [&] {
        asleep.set_value();
        next.sleep(0, NextPoll::Never);
    });
    asleep.get_future().wait();
    next.wake();
    EXPECT_EQ(sleeper.wait_for(10s), std::future_status::ready);
}

TEST(NextPoll, AWakeUpBeforeTheSleepEndsItAtOnce)
{
    NextPoll next;
    next.wake();
    next.wake(); // one pending wake-up, however many come
    EXPECT_TRUE(sleepReturns(next, 0, NextPoll::Never));
    EXPECT_FALSE(next.hasPendingWake()) << "the sleep used it up";
}

TEST(NextPoll, AWakeUpFromAnotherThreadEndsASleepInProgress)
{
    NextPoll next;
    expectWakeFromAnotherThreadEndsSleep(next);
}

TEST(NextPoll, TheEarliestDeadlineAskedForEndsTheSleepAndIsForgotten)
{
    NextPoll next;
    const int64_t now = stdext::steadyMicros();
    next.pollBy(now + 60000000);
    next.pollBy(now - 1); // already due
    next.pollBy(now + 30000000);
    EXPECT_EQ(next.deadline(), now - 1);
    EXPECT_TRUE(sleepReturns(next, 0, NextPoll::Never));
    EXPECT_EQ(next.deadline(), NextPoll::Never);
}

TEST(NextPoll, AWatchedDescriptorEndsTheSleepWhenReadable)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    NextPoll next;
    next.watch(fds[0]);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(sleepReturns(next, 0, NextPoll::Never));

    // Unwatched, the same readiness no longer ends it; a wake-up does.
    next.unwatch(fds[0]);
    std::promise<void> asleep;
    auto sleeper = std::async(std::launch::async, [&] {
        asleep.set_value();
        next.sleep(0, NextPoll::Never);
    });
    asleep.get_future().wait();
    EXPECT_EQ(sleeper.wait_for(50ms), std::future_status::timeout);
    next.wake();
    EXPECT_EQ(sleeper.wait_for(10s), std::future_status::ready);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(NextPoll, ThePaceHoldsWhateverWakesTheLoop)
{
    NextPoll next;
    next.wake();
    const int64_t earliest = stdext::steadyMicros() + 20000;
    next.sleep(earliest, NextPoll::Never);
    EXPECT_GE(stdext::steadyMicros(), earliest);
}

TEST(NextPoll, AHoldKeepsADeadlineAtMostTheBoundPastItsTimeAndAPollAtThePaceWhole)
{
    // Times in microseconds from a moment the test picks: no clock is read.
    constexpr int64_t Now = 1'000'000;
    constexpr int64_t Bound = NextPoll::MaxDeadlineHoldMicros;
    constexpr int64_t FiveFpsFrame = 200'000;
    struct Case
    {
        const char* name;
        int64_t deadline; // NextPoll::Never for none
        bool paced;
        int64_t hold; // 0 for none
        int64_t end;
    };
    const Case cases[] = {
        {"nothing asked", NextPoll::Never, false, Now + FiveFpsFrame, NextPoll::Never},
        {"a deadline, no hold", Now + 1000, false, 0, Now + 1000},
        {"a 1 ms timer at a 5 fps pace", Now + 1000, false, Now + FiveFpsFrame, Now + 1000 + Bound},
        {"a due deadline at a 5 fps pace", Now - 1, false, Now + FiveFpsFrame, Now - 1 + Bound},
        {"a deadline just before the hold waits for it", Now + FiveFpsFrame - Bound / 2, false,
         Now + FiveFpsFrame, Now + FiveFpsFrame},
        {"a deadline after the hold keeps its time", Now + FiveFpsFrame + 10, false, Now + FiveFpsFrame,
         Now + FiveFpsFrame + 10},
        {"a poll at the pace, no hold", NextPoll::Never, true, 0, Now},
        {"a poll at the pace waits for the whole hold", NextPoll::Never, true, Now + FiveFpsFrame, Now + FiveFpsFrame},
        {"a held poll at the pace and a timer", Now + 1000, true, Now + FiveFpsFrame, Now + 1000 + Bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextPoll next;
        if (c.deadline != NextPoll::Never)
            next.pollBy(c.deadline);
        if (c.paced)
            next.pollAtPace();
        next.holdDeadlinesUntil(c.hold);
        EXPECT_EQ(next.sleepEnd(Now), c.end);
        // The sleep forgets what was asked and the hold.
        next.sleep(0, 0);
        EXPECT_EQ(next.sleepEnd(Now), NextPoll::Never);
    }
}

TEST(NextPoll, AHeldSleepLastsUntilItsEndButAWakeUpEndsItAtOnce)
{
    NextPoll next;
    // Already due, and held: the sleep lasts at least until the held end.
    next.pollBy(stdext::steadyMicros() - 1);
    next.holdDeadlinesUntil(stdext::steadyMicros() + 1000000);
    const int64_t end = next.sleepEnd(stdext::steadyMicros());
    next.sleep(0, NextPoll::Never);
    EXPECT_GE(stdext::steadyMicros(), end);

    // A poll at the pace held far ahead: a wake-up, from another thread,
    // ends the sleep long before the hold.
    next.pollAtPace();
    next.holdDeadlinesUntil(stdext::steadyMicros() + 600000000);
    expectWakeFromAnotherThreadEndsSleep(next);
    // The hold lasted that one sleep: a due deadline ends the next at once.
    next.pollBy(stdext::steadyMicros() - 1);
    EXPECT_TRUE(sleepReturns(next, 0, NextPoll::Never));
}

class DispatcherNextPoll : public ::testing::Test
{
protected:
    DispatcherNextPoll()
    {
        g_clock.update();
        dispatcher.init();
    }
    ~DispatcherNextPoll() override { dispatcher.shutdown(); }

    EventDispatcher dispatcher;
};

TEST_F(DispatcherNextPoll, EverySubmissionWakesTheLoop)
{
    NextPoll& next = dispatcher.nextPoll();
    struct Case
    {
        const char* kind;
        std::function<void()> submit;
    };
    const Case cases[] = {
        {"plain", [&] { dispatcher.addEvent([] {}); }},
        {"scheduled", [&] { dispatcher.scheduleEvent([] {}, 1000); }},
        {"cycle", [&] { dispatcher.cycleEvent([] {}, 1000); }},
        {"deferred", [&] { dispatcher.deferEvent([] {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        next.sleep(0, 0); // uses up what the last case left
        std::thread(c.submit).join();
        EXPECT_TRUE(next.hasPendingWake());
    }
}

TEST_F(DispatcherNextPoll, TheLoopsOwnTimerAsksForItsDeadlineAndWakesNothing)
{
    NextPoll& next = dispatcher.nextPoll();
    // The polling thread is the loop's.
    dispatcher.poll();
    struct Case
    {
        const char* kind;
        std::function<std::shared_ptr<ScheduledEvent>()> submit;
    };
    const Case cases[] = {
        {"scheduled", [&] { return dispatcher.scheduleEvent([] {}, 30000); }},
        {"cycle", [&] { return dispatcher.cycleEvent([] {}, 20000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        next.sleep(0, 0);
        const std::shared_ptr<ScheduledEvent> event = c.submit();
        EXPECT_FALSE(next.hasPendingWake());
        EXPECT_EQ(next.deadline(), g_clock.realMicrosAt(event->ticks() * 1000));
        event->cancel();
    }

    // Another thread's timer still wakes the loop.
    next.sleep(0, 0);
    std::thread([&] { dispatcher.scheduleEvent([] {}, 30000); }).join();
    EXPECT_TRUE(next.hasPendingWake());
}

TEST_F(DispatcherNextPoll, APollAsksForTheNextPollByTheEarliestScheduledEvent)
{
    NextPoll& next = dispatcher.nextPoll();
    auto late = dispatcher.scheduleEvent([] {}, 60000);
    auto soon = dispatcher.scheduleEvent([] {}, 30000);
    dispatcher.poll();
    // The moment of the monotonic clock the loop waits for: other tests of
    // this program may have moved the frame clock ahead of it.
    EXPECT_EQ(next.deadline(), g_clock.realMicrosAt(soon->ticks() * 1000));

    // A cycle put back by the poll counts with its next deadline.
    next.sleep(0, 0);
    soon->cancel();
    late->cancel();
    auto cycle = dispatcher.cycleEvent([] {}, 0);
    dispatcher.poll();
    EXPECT_EQ(next.deadline(), g_clock.realMicrosAt(cycle->ticks() * 1000));

    // Nothing scheduled: nothing asked for.
    EventDispatcher idle;
    idle.init();
    idle.poll();
    EXPECT_EQ(idle.nextPoll().deadline(), NextPoll::Never);
    idle.shutdown();
}

TEST(DispatcherLoops, DispatchersCanShareTheLoopThatPollsThem)
{
    EventDispatcher first;
    EventDispatcher second;
    first.init();
    second.init({.nextPoll = &first.nextPoll()});
    EXPECT_EQ(&second.nextPoll(), &first.nextPoll());
    std::thread([&] { second.addEvent([] {}); }).join();
    EXPECT_TRUE(first.nextPoll().hasPendingWake());
    first.shutdown();
    second.shutdown();
}

}
