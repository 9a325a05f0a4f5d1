#include "framework/core/stdext/ThreadId.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&ids, i] { ids[i] = stdext::currentThreadId(); });
    for (auto& t : threads)
        t.join();
    std::set<int16_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(unique.count(stdext::currentThreadId()), 0u);
}
