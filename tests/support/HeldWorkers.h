#pragma once

#include "framework/core/WorkerPool.h"

#include <cstddef>
#include <future>
#include <latch>

// Keeps every worker of g_threadPool busy until released (at the latest when
// it goes), so that a task submitted meanwhile waits in the queue where a
// test can look at it.
class HeldWorkers
{
public:
    HeldWorkers()
    {
        const size_t workers = g_threadPool->threadCount();
        std::latch holding(static_cast<std::ptrdiff_t>(workers));
        const std::shared_future<void> released = m_release.get_future().share();
        for (size_t i = 0; i < workers; ++i)
            g_threadPool->detach([&holding, released] {
                holding.count_down();
                released.wait();
            });
        holding.wait();
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_release.set_value();
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};
