#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// A busy-wait lock for very short sections that run no callback, allocate
// nothing and never block. Neither recursive nor fair. Waiters spin on a plain read and only
// retry the exchange once the flag looks free, so they do not keep writing
// the shared cache line (test-and-test-and-set).
class SpinLock
{
public:
    using Guard = std::lock_guard<SpinLock>;

    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept
    {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            // A holder that lost its processor keeps the lock for a whole time
            // slice: after a short spin, waiters give theirs up.
            for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
                if (spins < SpinsBeforeYield)
                    pause();
                else
                    std::this_thread::yield();
            }
        }
    }

    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    static constexpr int SpinsBeforeYield = 100;

    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> m_locked{false};
};
