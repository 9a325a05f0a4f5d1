#pragma once

#include <atomic>
#include <mutex>

// A busy-wait lock for very short sections that run no callback and never
// block. Neither recursive nor fair. Waiters spin on a plain read and only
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
            while (m_locked.load(std::memory_order_relaxed))
                pause();
        }
    }

    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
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
