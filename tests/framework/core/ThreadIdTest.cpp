/*
 * Checks the numbers that stdext::currentThreadId gives out: a thread keeps its own, and numbers
 * of ended threads come back only when the counter has reached INT16_MAX. The counter outlives a
 * single test, so order matters. The threads of the second test may end before others start, and
 * their numbers are sure to differ only while the counter is not yet spent by the last test.
 */
#include "framework/core/stdext/ThreadId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

TEST(ThreadId, SameThreadKeepsItsNumber)
{
    const int16_t first = stdext::currentThreadId();
    EXPECT_GE(first, 0);
    EXPECT_EQ(first, stdext::currentThreadId());
}

TEST(ThreadId, ThreadsStartingTogetherGetDistinctNumbers)
{
    constexpr int threadCount = 16;
    std::vector<int16_t> ids(threadCount);
    std::vector<std::thread> threads;
    // Each thread writes its own slot of a vector that already has its final size, so no lock is
    // needed; the joins make the writes visible here.
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&ids, i] { ids[i] = stdext::currentThreadId(); });
    for (auto& t : threads)
        t.join();
    std::set<int16_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(unique.count(stdext::currentThreadId()), 0u);
}

TEST(ThreadId, NumbersOfEndedThreadsReturnOnlyOnceTheCounterIsSpent)
{
    const int16_t mainId = stdext::currentThreadId();
    // Threads that end one after the other spend the counter up to its top.
    int16_t id = -1;
    int16_t highest = mainId;
    while (highest < INT16_MAX) {
        // The join ends each thread before the next starts, so a number given out again early
        // would show up as one not above highest.
        std::thread([&id] { id = stdext::currentThreadId(); }).join();
        // ASSERT leaves the test at once; carrying on with a smaller number would lower highest,
        // and the loop might not end.
        ASSERT_GT(id, highest) << "a number came back before the counter was spent";
        highest = id;
    }

    // From now on numbers come back, but live threads never share one.
    constexpr int threadCount = 16;
    std::vector<int16_t> ids(threadCount);
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&ids, &started, i] {
            // The number is stored before the thread counts itself, so a full count means every
            // slot is filled.
            ids[i] = stdext::currentThreadId();
            started.fetch_add(1);
            while (started.load() < threadCount)
                std::this_thread::yield(); // stay alive until every thread holds its number
        });
    for (auto& t : threads)
        t.join();
    const std::set<int16_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(unique.count(mainId), 0u);
    for (const int16_t reused : ids)
        EXPECT_GE(reused, 0);
}
