/*
 * Checks that the lock admits one holder at a time, first by hammering a shared counter and then
 * by making a thread wait.
 */
#include "framework/core/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(SpinLock, ExcludesConcurrentWriters)
{
    constexpr int threadCount = 4;
    constexpr int incrementsPerThread = 20000;
    SpinLock lock;
    long counter = 0; // plain on purpose: only the lock keeps the increments whole
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < incrementsPerThread; ++i) {
                SpinLock::Guard guard(lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{threadCount} * incrementsPerThread);
}

TEST(SpinLock, WaiterProceedsOnlyAfterUnlock)
{
    SpinLock lock;
    std::atomic<bool> entered{false};
    lock.lock();
    std::thread waiter([&] {
        SpinLock::Guard guard(lock);
        entered = true;
    });
    // Gives the waiter time to reach the lock. One that starts late cannot fail the next check,
    // since the flag stays false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    // Must come before the join, or both threads would wait forever.
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(entered.load());
}
