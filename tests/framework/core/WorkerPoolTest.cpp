/*
 * Exercises WorkerPool from its sizing to its destruction. Work goes in through submit, which
 * returns a future, or through detach and detachCopies, which return nothing to wait on;
 * waitForTasks or the pool's destructor then marks the point where the results can be checked.
 * Tasks capture locals by reference, so each test reaches such a point, or has its futures, before
 * those locals go away. Exceptions of detached tasks are looked up in the history of g_logger,
 * which the tests share.
 */
#include "framework/core/WorkerPool.h"

#include "framework/core/Logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

TEST(WorkerPoolSize, FollowsHardwareThreadsWithinTwoAndTwelve)
{
    struct Case
    {
        unsigned hardwareThreads;
        size_t workers;
    };
    // One hardware thread is left out, then the result is held between 2 and 12: 8 gives 7, 3
    // gives 2, and 64 is cut to 12. Zero is what the standard library reports when it cannot tell.
    const Case cases[] = {
        {0, 2}, // unknown
        {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {13, 12}, {64, 12}, {200, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadPoolSizeFor(c.hardwareThreads), c.workers) << c.hardwareThreads << " hardware threads";
}

TEST(WorkerPool, FutureCarriesResultOrException)
{
    WorkerPool pool(2);
    auto value = pool.submit([] { return 42; });
    // The exception is kept in the future and thrown again by get() on the test's thread; it must
    // not end the worker.
    auto failure = pool.submit([]() -> int { throw std::runtime_error("broken"); });
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
}

TEST(WorkerPool, StartHookRunsOnEachWorkerBeforeItsFirstTask)
{
    std::mutex mutex;
    std::set<size_t> indexes;
    std::set<std::thread::id> hookThreads;
    {
        // The pool lives in an inner block so that its threads are finished before indexes is read
        // without the lock. A worker that starts late may run its hook after all 30 tasks are
        // done, so the futures alone would not prove the set complete.
        WorkerPool pool(3, [&](size_t index) {
            std::lock_guard lock(mutex);
            indexes.insert(index);
            hookThreads.insert(std::this_thread::get_id());
        });
        // Every task runs on a thread whose hook has already run.
        std::vector<std::future<bool>> results;
        for (int i = 0; i < 30; ++i) {
            results.push_back(pool.submit([&] {
                std::lock_guard lock(mutex);
                return hookThreads.count(std::this_thread::get_id()) == 1;
            }));
        }
        for (auto& result : results)
            EXPECT_TRUE(result.get());
    }
    EXPECT_EQ(indexes, (std::set<size_t>{0, 1, 2}));
}

TEST(WorkerPool, WaitForTasksWaitsForQueuedAndRunningTasks)
{
    WorkerPool pool(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        pool.detach([&done] {
            // The sleep keeps tasks running after the queue has emptied, so a wait that looked at
            // the queue alone would return with done below 20.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
        });
    }
    pool.waitForTasks();
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(pool.queuedTasks(), 0u);
}

TEST(WorkerPool, DestructionRunsEveryQueuedTask)
{
    std::atomic<int> done{0};
    {
        WorkerPool pool(2);
        // The first task holds both workers' attention long enough that the
        // rest are still queued when the pool is destroyed.
        for (int i = 0; i < 50; ++i) {
            pool.detach([&done] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 50);
}

TEST(WorkerPool, DetachedTaskThatThrowsIsLoggedAndThePoolGoesOn)
{
    WorkerPool pool(2);
    pool.detach([] { throw std::runtime_error("task failure"); });
    pool.waitForTasks();
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);

    bool logged = false;
    // The whole history is searched, as other messages may have been logged around this one.
    for (const LogMessage& line : g_logger.getHistory())
        logged |= line.level == Fw::LogError && line.text.find("task failure") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Copies queued in one go run side by side, one a worker: each waits until
// all have started, which only workers running them at once can do. A copy
// that throws is logged like a detached task.
TEST(WorkerPool, DetachedCopiesRunSideBySideOnceEach)
{
    struct Case
    {
        size_t workers;
        size_t copies;
    };
    // The copies never outnumber the workers: each copy holds its worker until all have started,
    // so one copy too many would keep the others waiting until the deadline.
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{4, 2}}) {
        WorkerPool pool(c.workers);
        std::atomic<size_t> started{0};
        std::atomic<size_t> metAll{0};
        pool.detachCopies(c.copies, [&] {
            ++started;
            // The deadline turns a pool that runs copies one after the other into a failed count
            // instead of a test that hangs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (started.load() < c.copies && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            // Checked again because the loop also ends when time runs out.
            if (started.load() == c.copies)
                ++metAll;
        });
        // The lambda refers to c, started and metAll, which end with this turn of the loop, so
        // every copy must be finished first.
        pool.waitForTasks();
        EXPECT_EQ(started.load(), c.copies) << c.workers << " workers";
        EXPECT_EQ(metAll.load(), c.copies) << c.workers << " workers";
    }

    WorkerPool pool(2);
    pool.detachCopies(0, [] { ADD_FAILURE() << "no copy was asked for"; });
    pool.detachCopies(2, [] { throw std::runtime_error("copy failure"); });
    pool.waitForTasks();
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
    size_t logged = 0;
    for (const LogMessage& line : g_logger.getHistory())
        logged += line.level == Fw::LogError && line.text.find("copy failure") != std::string::npos ? 1 : 0;
    // Each copy that throws is logged by itself. The exact count relies on no other test logging
    // the same text, because the history is shared.
    EXPECT_EQ(logged, 2u);
}

TEST(WorkerPool, GlobalPoolHasTheMachinesWorkerCount)
{
    // ASSERT, because the lines below go through the pointer.
    ASSERT_NE(g_threadPool, nullptr);
    EXPECT_EQ(g_threadPool->threadCount(), getThreadPoolSize());
    EXPECT_EQ(g_threadPool->submit([] { return 1; }).get(), 1);
}

}
