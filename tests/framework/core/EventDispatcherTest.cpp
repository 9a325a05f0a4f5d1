/*
 * Drives event queues by hand and checks which callbacks a poll runs, in what order, and what
 * shutdown or a refusal leaves behind. Most tests use a fixture that samples the frame clock and
 * starts a dispatcher; they submit labelled callbacks, poll, and compare the labels collected so
 * far. Deadlines are measured on the frame clock, which a test moves forward itself, so due times
 * do not depend on how fast the test runs. The later tests turn to the global dispatchers for
 * inline execution and timing reports, and finally submit from many threads while a single thread
 * polls.
 */
#include "framework/core/EventDispatcher.h"

#include "framework/core/Stats.h"
#include "framework/core/WorkerPool.h"
#include "support/FrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class EventDispatcherTest : public ::testing::Test
{
protected:
    // The clock is sampled before anything is scheduled, because a deadline is the clock's value
    // plus the delay and an old sample would put it too early.
    EventDispatcherTest()
    {
        g_clock.update();
        dispatcher.init();
    }

    // A callback that records its label when it runs.
    Event::Callback record(std::string label)
    {
        // The label is copied into the callback, so a temporary string may be passed; the fixture
        // is captured by pointer and must still exist when the event runs.
        return [this, label] { order.push_back(label); };
    }

    EventDispatcher dispatcher;
    // Labels in the order their callbacks ran; tests clear it between polls when they want to see
    // one poll alone.
    std::vector<std::string> order;
};

using Strings = std::vector<std::string>;

}

// An event submitted from inside a callback waits for the following poll, so a callback that
// resubmits itself cannot keep one poll going forever.
TEST_F(EventDispatcherTest, PlainEventRunsAtTheNextPollNotDuringTheCurrentOne)
{
    auto first = dispatcher.addEvent([this] {
        order.push_back("first");
        dispatcher.addEvent(record("added while polling"));
    });
    EXPECT_EQ(first->getName(), "Event");
    EXPECT_TRUE(order.empty()) << "submitting never runs anything";

    dispatcher.poll();
    EXPECT_EQ(order, Strings{"first"});
    EXPECT_TRUE(first->isExecuted());

    dispatcher.poll();
    EXPECT_EQ(order, (Strings{"first", "added while polling"}));
}

// The kinds are submitted in the reverse of part of the expected order, which shows that the phase
// decides and not the time of submission. Only the deferred phase picks up work added during the
// same poll.
TEST_F(EventDispatcherTest, OnePollRunsPlainThenDueScheduledThenDeferred)
{
    dispatcher.scheduleEvent(record("scheduled"), 0);
    dispatcher.deferEvent(record("deferred before poll"));
    dispatcher.addEvent([this] {
        order.push_back("plain");
        // Two levels of deferral: the inner event is added while the deferred phase is already
        // running and must still run in this poll.
        dispatcher.deferEvent([this] {
            order.push_back("deferred by plain");
            dispatcher.deferEvent(record("deferred by deferred"));
        });
        dispatcher.addEvent(record("plain by plain"));
        dispatcher.scheduleEvent(record("scheduled by plain"), 0);
    });

    dispatcher.poll();
    EXPECT_EQ(order, (Strings{"plain", "scheduled", "deferred before poll", "deferred by plain", "deferred by deferred"}));

    // The plain and scheduled events added by the plain callback were held over, although the
    // scheduled one had no delay. A third poll then finds nothing left.
    order.clear();
    dispatcher.poll();
    EXPECT_EQ(order, (Strings{"plain by plain", "scheduled by plain"}));

    order.clear();
    dispatcher.poll();
    EXPECT_TRUE(order.empty());
}

TEST_F(EventDispatcherTest, ScheduledEventRunsAtTheFirstPollAtOrAfterItsDeadline)
{
    auto event = dispatcher.scheduleEvent(record("due"), 30);
    EXPECT_EQ(event->getName(), "ScheduledEvent");
    dispatcher.poll();
    EXPECT_TRUE(order.empty()) << "not due while the clock is before the deadline";

    // The deadline itself counts as due, so the clock needs to reach ticks() and not pass it.
    advanceFrameClockTo(event->ticks());
    dispatcher.poll();
    EXPECT_EQ(order, Strings{"due"});
    dispatcher.poll();
    EXPECT_EQ(order, Strings{"due"}) << "a one-shot event runs once";
    EXPECT_EQ(event->cyclesExecuted(), 1);
}

// The event with the shortest delay is submitted last but runs first, so the deadline comes before
// submission order, which only settles ties.
TEST_F(EventDispatcherTest, EqualDeadlinesRunInSubmissionOrder)
{
    dispatcher.scheduleEvent(record("first at 20"), 20);
    dispatcher.scheduleEvent(record("second at 20"), 20);
    auto early = dispatcher.scheduleEvent(record("at 10"), 10);
    dispatcher.poll();
    // The three deadlines were taken from one clock sample, so 10 ms after the early one is
    // exactly when the two 20 ms events fall due. One poll then has all three to sort.
    advanceFrameClockTo(early->ticks() + 10);
    dispatcher.poll();
    EXPECT_EQ(order, (Strings{"at 10", "first at 20", "second at 20"}));
}

// A cycle that falls behind makes up its missed runs one poll at a time, instead of skipping them
// or running them in a burst.
TEST_F(EventDispatcherTest, LateCycleRunsOncePerPollUntilItCatchesUp)
{
    int runs = 0;
    auto cycle = dispatcher.cycleEvent([&runs] { ++runs; }, 100);
    EXPECT_EQ(cycle->getName(), "CycleEvent");
    const int64_t firstDeadline = cycle->ticks();

    // With the clock exactly 250 ms past the first deadline, the deadlines at +0, +100 and +200
    // have been reached: 250 / 100 + 1 = 3 runs owed.
    advanceFrameClockTo(firstDeadline + 250);
    // The clock now stands still: every deadline at or before it is owed one run.
    const int owed = static_cast<int>((g_clock.millis() - firstDeadline) / 100) + 1;
    // At least, not exactly: the clock may land later than asked, and the count above is computed
    // from where it really stands.
    ASSERT_GE(owed, 3);
    for (int poll = 1; poll <= owed; ++poll) {
        dispatcher.poll();
        EXPECT_EQ(runs, poll) << "one run per poll";
    }
    // Two more polls with the clock unmoved must add nothing, since the next deadline lies ahead.
    // After 3 runs it is at firstDeadline + 300.
    dispatcher.poll();
    dispatcher.poll();
    EXPECT_EQ(runs, owed) << "caught up with the clock";
    EXPECT_EQ(cycle->ticks(), firstDeadline + 100 * owed) << "each deadline follows the previous one, not the poll time";

    // Cancelling does not take the cycle out of the queue. It stays until its deadline, where the
    // execution is counted but the callback does not run: with 3 runs owed the counter ends at 4
    // while runs stays 3.
    cycle->cancel();
    advanceFrameClockTo(cycle->ticks());
    dispatcher.poll();
    EXPECT_EQ(runs, owed);
    EXPECT_EQ(cycle->cyclesExecuted(), owed + 1) << "a cancelled cycle is executed once more at its deadline, then dropped";
    dispatcher.poll();
    EXPECT_EQ(cycle->cyclesExecuted(), owed + 1);
}

// The callback's captured data must outlive the cancel call made from within it, even though
// cancel normally releases the callback at once.
TEST_F(EventDispatcherTest, CycleCancellingItselfStopsSafely)
{
    std::shared_ptr<ScheduledEvent> cycle;
    std::vector<int> payload(64, 1);
    int runs = 0;
    // The handle is captured by reference because it is still null when the lambda is built; a
    // copy would stay null.
    cycle = dispatcher.cycleEvent([&cycle, &runs, payload] {
        cycle->cancel();
        runs += static_cast<int>(payload.size()); // reads the capture after cancel
    }, 0);
    for (int i = 0; i < 3; ++i)
        dispatcher.poll();
    // One run adds the 64 elements once. A cycle that ignored the cancel would have reached 192
    // after three polls with no delay.
    EXPECT_EQ(runs, 64);
    EXPECT_TRUE(cycle->isCanceled());
}

// Cancelled and executed are separate flags: the poll passes over the event without marking it as
// run.
TEST_F(EventDispatcherTest, CancelledPlainEventIsSkipped)
{
    auto event = dispatcher.addEvent(record("cancelled"));
    event->cancel();
    dispatcher.poll();
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(event->isExecuted());
    EXPECT_TRUE(event->isCanceled());
}

TEST_F(EventDispatcherTest, ManyDeferredEventsAllRunInOnePoll)
{
    constexpr int count = 5000; // past the reserved room, so the vectors grow and copy
    int runs = 0;
    for (int i = 0; i < count; ++i)
        dispatcher.deferEvent([&runs] { ++runs; });
    dispatcher.poll();
    EXPECT_EQ(runs, count);
}

// Growth of the lists must neither lose nor reorder entries, for the three kinds interleaved as
// well as for one kind alone.
TEST_F(EventDispatcherTest, PastTheReservedRoomEveryKindKeepsItsOrder)
{
    // Far past what a context reserves, so that its lists grow between submissions.
    constexpr int count = 5000;
    // One list per kind, because the kinds run in separate phases and a common list would mix
    // their numbers.
    std::vector<int> plain;
    std::vector<int> scheduled;
    std::vector<int> deferred;
    for (int i = 0; i < count; ++i) {
        dispatcher.addEvent([&plain, i] { plain.push_back(i); });
        // The clock does not move in this loop, so these events share one deadline and their order
        // rests on the tie rule alone.
        dispatcher.scheduleEvent([&scheduled, i] { scheduled.push_back(i); }, 0);
        dispatcher.deferEvent([&deferred, i] { deferred.push_back(i); });
    }
    dispatcher.poll();
    for (const std::vector<int>* runs : {&plain, &scheduled, &deferred}) {
        // The size is checked first, since an empty or shortened list would also count as sorted.
        ASSERT_EQ(runs->size(), static_cast<size_t>(count));
        EXPECT_TRUE(std::is_sorted(runs->begin(), runs->end()));
    }
}

// Shutdown keeps running plain events, including those that plain events add while it drains, but
// drops scheduled, cyclic and deferred ones without running them.
TEST_F(EventDispatcherTest, ShutdownRunsPlainEventsAndDiscardsTheRest)
{
    // The use counts of these pointers show whether a callback still exists somewhere: a count of
    // 1 means that only the test holds the value.
    auto scheduledCapture = std::make_shared<int>(0);
    auto deferredCapture = std::make_shared<int>(0);
    auto scheduled = dispatcher.scheduleEvent([this, scheduledCapture] { order.push_back("scheduled"); }, 0);
    auto cycle = dispatcher.cycleEvent(record("cycle"), 0);
    dispatcher.deferEvent([this, deferredCapture] { order.push_back("deferred"); });
    dispatcher.addEvent([this] {
        order.push_back("plain");
        dispatcher.addEvent([this] {
            order.push_back("plain by plain");
            dispatcher.addEvent(record("plain by plain by plain"));
            dispatcher.deferEvent(record("deferred while draining"));
        });
    });

    dispatcher.shutdown();
    EXPECT_EQ(order, (Strings{"plain", "plain by plain", "plain by plain by plain"}));
    EXPECT_FALSE(scheduled->isExecuted());
    EXPECT_FALSE(cycle->isExecuted());
    // The handle keeps the event alive and may keep its capture with it, so it has to go before
    // the count can speak for the dispatcher.
    scheduled.reset();
    EXPECT_EQ(scheduledCapture.use_count(), 1) << "the dispatcher keeps nothing it discarded";
    EXPECT_EQ(deferredCapture.use_count(), 1);

    dispatcher.poll();
    EXPECT_EQ(order.size(), 3u) << "nothing discarded comes back";
}

// A dispatcher that is not running answers with a usable handle instead of null, so callers can
// cancel or query it without checking.
TEST_F(EventDispatcherTest, RefusedSubmissionsReturnInertEvents)
{
    EventDispatcher notStarted;
    dispatcher.shutdown();

    struct Case
    {
        const char* what;
        EventDispatcher* target;
    };
    for (const Case& c : {Case{"before init", &notStarted}, Case{"after shutdown", &dispatcher}}) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        // One counter serves all five submissions; a single run of any of them would make it
        // nonzero.
        auto count = [&runs] { ++runs; };

        auto plain = c.target->addEvent(count);
        auto named = c.target->addEventEx("Mine", count);
        auto scheduled = c.target->scheduleEventEx("Timer", count, 0);
        auto cycle = c.target->cycleEvent(count, 0);
        c.target->deferEvent(count);
        c.target->poll();
        c.target->poll();

        ASSERT_TRUE(plain && named && scheduled && cycle);
        EXPECT_EQ(plain->getName(), "Event");
        // Timers keep the name they were given even when refused, plain events do not. The
        // shutdown race test below relies on this to recognise a refusal.
        EXPECT_EQ(named->getName(), "Event") << "a refused plain event carries the default name";
        EXPECT_EQ(scheduled->getName(), "Timer");
        // The limit is kept on refused timers too: 1 for a one-shot, 0 for a cycle without an end.
        EXPECT_EQ(scheduled->maxCycles(), 1);
        EXPECT_EQ(cycle->getName(), "CycleEvent");
        EXPECT_EQ(cycle->maxCycles(), 0);

        // Executing the handles directly shows that the callback was dropped and not merely left
        // out of the queue.
        for (const std::shared_ptr<Event>& event : {plain, named, std::shared_ptr<Event>(scheduled), std::shared_ptr<Event>(cycle)}) {
            event->execute();
            EXPECT_FALSE(event->isExecuted());
        }
        EXPECT_EQ(runs, 0);
    }
    // Shutting down a dispatcher that was never started has to return without trouble.
    notStarted.shutdown();
}

// On the thread named by inlineThreadId a plain event skips the queue. The handle that comes back
// is inert: it has the default name, is not marked as executed, and does nothing when executed
// again.
TEST(MainDispatcher, PlainEventFromTheMainThreadRunsAtOnce)
{
    g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});

    int runs = 0;
    auto immediate = g_mainDispatcher.addEventEx("Window", [&runs] { ++runs; });
    EXPECT_EQ(runs, 1) << "ran before addEvent returned";
    EXPECT_EQ(immediate->getName(), "Event");
    EXPECT_FALSE(immediate->isExecuted());
    EXPECT_FALSE(immediate->isCanceled());
    immediate->execute();
    EXPECT_EQ(runs, 1);
    // An empty callback submitted on the inline path must not be called, as calling an empty
    // std::function throws.
    auto empty = g_mainDispatcher.addEvent({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getName(), "Event") << "an empty callback is as inert as it would be in the queue";

    // Only plain events run at once; the other kinds wait for the poll.
    g_mainDispatcher.scheduleEvent([&runs] { runs += 10; }, 0);
    // The weights 1, 10, 100 and 1000 make the sum tell which callbacks ran: 1 before the poll,
    // 1111 after it.
    g_mainDispatcher.deferEvent([&runs] { runs += 100; });
    std::shared_ptr<Event> fromWorker;
    std::thread worker([&] { fromWorker = g_mainDispatcher.addEvent([&runs] { runs += 1000; }); });
    // The join makes the worker's write to fromWorker visible here before it is read.
    worker.join();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(fromWorker->isExecuted());

    g_mainDispatcher.poll();
    EXPECT_EQ(runs, 1111);
    EXPECT_TRUE(fromWorker->isExecuted());
}

namespace {

// Calls per name in one type's plain timing report ("name|calls|micros" rows after a header).
std::map<std::string, int> timedCalls(int type)
{
    std::map<std::string, int> calls;
    std::istringstream report(g_stats.get(type, 1000, false));
    std::string line;
    // Skips the header, which has no call count to parse.
    std::getline(report, line);
    while (std::getline(report, line)) {
        const size_t first = line.find('|');
        // stoi stops at the next separator, so "Named|1|200" gives the name "Named" and the count
        // 1.
        calls[line.substr(0, first)] = std::stoi(line.substr(first + 1));
    }
    return calls;
}

// The statistics and the three dispatchers are global, so this fixture first runs what is queued
// and then starts from empty reports.
class DispatcherTiming : public ::testing::Test
{
protected:
    DispatcherTiming()
    {
        g_clock.update();
        // Whatever earlier tests left queued runs before timing starts.
        // With the options the application gives them.
        g_dispatcher.init({.statsType = STATS_POLL});
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        g_textDispatcher.init();
        for (EventDispatcher* dispatcher : {&g_dispatcher, &g_mainDispatcher, &g_textDispatcher})
            dispatcher->poll();
        // Clearing comes after the polls and before timing resumes, so the leftovers run above
        // cannot appear in the counts.
        g_stats.clearAll();
        g_stats.resume();
    }
    // Leaves timing off and the reports empty for the tests that follow.
    ~DispatcherTiming() override
    {
        g_stats.pause();
        g_stats.clearAll();
    }
};

}

// Timing reports must be able to tell the logic thread's polls from the others
// and every event by the name it was given.
TEST_F(DispatcherTiming, PollsAndEventsAreTimedUnderTheirTypeAndName)
{
    // Work of no measurable length would leave a report empty.
    const auto work = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    // A dispatcher started without options, whose poll is counted together with those of the main
    // and text dispatchers.
    EventDispatcher own;
    own.init();

    own.addEvent(work);
    own.addEventEx("Named", work);
    own.scheduleEvent(work, 0);
    own.scheduleEventEx("NamedTimer", work, 0);
    auto cycle = own.cycleEvent(work, 0);
    own.deferEvent(work);
    own.deferEventEx("NamedDeferred", work);
    own.poll();
    cycle->cancel();
    // Run at once on the main thread: neither queued nor timed.
    g_mainDispatcher.addEventEx("Immediate", work);
    g_dispatcher.addEventEx("Logic", work);
    g_dispatcher.poll();
    g_mainDispatcher.poll();
    g_textDispatcher.poll();

    struct Case
    {
        int type;
        std::string name;
        int calls;
    };
    const Case cases[] = {
        {STATS_POLL, "PollDispatcher", 1},   // g_dispatcher
        {STATS_RENDER, "PollDispatcher", 3}, // the main, text and any other dispatcher
        {STATS_EVENT, "Event", 1},
        {STATS_EVENT, "Named", 1},
        {STATS_EVENT, "ScheduledEvent", 1},
        {STATS_EVENT, "NamedTimer", 1},
        {STATS_EVENT, "CycleEvent", 1},
        {STATS_EVENT, "DeferEvent", 1},
        {STATS_EVENT, "NamedDeferred", 1},
        {STATS_EVENT, "Logic", 1},
        {STATS_EVENT, "Immediate", 0},
    };
    for (const Case& c : cases) {
        const auto calls = timedCalls(c.type);
        const auto it = calls.find(c.name);
        // A name without a row counts as zero calls, which is what the "Immediate" case expects.
        EXPECT_EQ(it == calls.end() ? 0 : it->second, c.calls) << "type " << c.type << " " << c.name;
    }
    // Eight is the number of STATS_EVENT cases above with one call; an extra row would mean an
    // event was timed under an unexpected name.
    EXPECT_EQ(timedCalls(STATS_EVENT).size(), 8u) << "no other event is timed";
    own.shutdown();
}

// More submitting threads than contexts, so several threads share a context.
TEST(EventDispatcherConcurrency, ManyThreadsSubmittingLoseNothing)
{
    EventDispatcher dispatcher;
    dispatcher.init();
    constexpr int threadCount = 16;
    constexpr int perThread = 3000;
    // Guards the premise: with more worker threads than submitters, no sharing would be forced and
    // the test would prove less.
    ASSERT_GT(threadCount, static_cast<int>(workerThreadCount()));

    // Touched only by the polling thread, where every callback runs.
    std::vector<std::vector<int>> plainSeen(threadCount);
    int scheduledRuns = 0;
    int deferredRuns = 0;

    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                dispatcher.addEvent([&plainSeen, t, i] { plainSeen[t].push_back(i); });
                dispatcher.scheduleEvent([&scheduledRuns] { ++scheduledRuns; }, 0);
                dispatcher.deferEvent([&deferredRuns] { ++deferredRuns; });
            }
            // Counted after the thread's last submission, so the polling loop below overlaps with
            // submitting for as long as possible.
            ++finished;
        });
    }
    while (finished.load() < threadCount)
        dispatcher.poll();
    for (auto& thread : threads)
        thread.join();
    // After the joins nothing new can arrive; these polls collect what was queued after the loop's
    // last one.
    dispatcher.poll();
    dispatcher.poll();

    // 16 threads with 3000 events each make 48000 runs per kind.
    EXPECT_EQ(scheduledRuns, threadCount * perThread);
    EXPECT_EQ(deferredRuns, threadCount * perThread);
    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(plainSeen[t].size(), static_cast<size_t>(perThread)) << "thread " << t;
        // Finding i at position i rules out loss, duplicates and reordering within a thread. The
        // order between threads is left open.
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(plainSeen[t][i], i) << "one thread's events keep their order";
    }
    dispatcher.shutdown();
}

// Every accepted plain event runs and every refused one is inert: a thread
// that races the shutdown can tell which happened from the handle alone.
TEST(EventDispatcherConcurrency, SubmissionsRacingShutdownAreRunOrRefused)
{
    EventDispatcher dispatcher;
    dispatcher.init();
    constexpr int threadCount = 8;
    constexpr int maxPerThread = 20000;

    std::vector<std::vector<std::shared_ptr<Event>>> handles(threadCount);
    std::atomic<int> submitted{0};
    int ran = 0; // polling thread only
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < maxPerThread; ++i) {
                // The name differs from the default "Event", which a refused submission carries
                // instead.
                auto event = dispatcher.addEventEx("Work", [&ran] { ++ran; });
                dispatcher.scheduleEvent([] {}, 0);
                dispatcher.deferEvent([] {});
                // Read before the handle is moved away on the next line.
                const bool refused = event->getName() != "Work";
                handles[t].push_back(std::move(event));
                ++submitted;
                // Stopping at the first refusal makes it the last handle in the list, which the
                // checks below depend on.
                if (refused)
                    break;
                // A steady trickle, like a network thread's results: a flood
                // would keep the shutdown draining until the flood ends.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }
    // The threshold is a total of 400 submissions over the 8 threads, so that shutdown meets a
    // queue in full use.
    while (submitted.load() < threadCount * 50)
        dispatcher.poll();
    // Called on the thread that polled, so the callbacks it drains still change ran from one
    // thread only.
    dispatcher.shutdown();
    // The handle lists belong to their threads until these joins; reading them earlier would be a
    // data race.
    for (auto& thread : threads)
        thread.join();

    int accepted = 0;
    for (const auto& list : handles) {
        ASSERT_FALSE(list.empty());
        EXPECT_NE(list.back()->getName(), "Work") << "every thread ends on a refusal";
        for (const auto& event : list) {
            const bool wasAccepted = event->getName() == "Work";
            accepted += wasAccepted;
            // Both directions matter: an accepted event that did not run is lost work, and a
            // refused one that ran would mislead its caller.
            ASSERT_EQ(event->isExecuted(), wasAccepted);
        }
    }
    EXPECT_EQ(ran, accepted);
}
