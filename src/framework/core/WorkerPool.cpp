#include "framework/core/WorkerPool.h"

#include "framework/core/Logger.h"
#include "framework/core/ThreadSignalStack.h"
#include "framework/core/stdext/ThreadId.h"

#include <algorithm>
#include <exception>

size_t threadPoolSizeFor(unsigned hardwareThreads)
{
    const long long workers = static_cast<long long>(hardwareThreads) - 1;
    return static_cast<size_t>(std::clamp(workers, 2LL, 12LL));
}

WorkerPool::WorkerPool(size_t threadCount, StartHook onStart) : m_onStart(std::move(onStart))
{
    m_threads.reserve(threadCount);
    for (size_t i = 0; i < threadCount; ++i)
        m_threads.emplace_back(&WorkerPool::workerMain, this, i);
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_taskAvailable.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void WorkerPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_taskAvailable.notify_one();
}

namespace {

void runLoggingFailure(const std::function<void()>& task)
{
    try {
        task();
    } catch (const std::exception& e) {
        g_logger.error("Unhandled exception in a worker task: {}", e.what());
    } catch (...) {
        g_logger.error("Unhandled exception in a worker task");
    }
}

}

void WorkerPool::detach(std::function<void()> task)
{
    enqueue([task = std::move(task)] { runLoggingFailure(task); });
}

void WorkerPool::detachCopies(size_t copies, const std::function<void()>& task)
{
    if (copies == 0)
        return;
    // One shared callable: queuing a copy costs no copy of what it holds.
    const auto shared = std::make_shared<const std::function<void()>>(task);
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < copies; ++i)
            m_tasks.emplace_back([shared] { runLoggingFailure(*shared); });
    }
    if (copies == 1)
        m_taskAvailable.notify_one();
    else
        m_taskAvailable.notify_all();
}

void WorkerPool::waitForTasks()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_runningTasks == 0; });
}

size_t WorkerPool::queuedTasks() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

void WorkerPool::workerMain(size_t index)
{
    if (m_onStart)
        m_onStart(index);

    std::unique_lock lock(m_mutex);
    for (;;) {
        // Queued work is finished even when the pool is stopping: a destroyed
        // pool never drops a task whose future someone waits for.
        m_taskAvailable.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_runningTasks;
        lock.unlock();
        task();
        // Destroyed outside the lock: a task may hold objects whose destructors
        // queue more work.
        task = nullptr;
        lock.lock();
        --m_runningTasks;
        if (m_tasks.empty() && m_runningTasks == 0)
            m_idle.notify_all();
    }
}

namespace {

// Each worker takes its thread number before its first task, so the numbers
// of the pool's threads are settled before anything compares them, and gets
// the stack on which a crash report of a stack overflow is written.
void prepareWorkerThread(size_t)
{
    stdext::currentThreadId();
    prepareThreadSignalStack();
}

}

std::unique_ptr<WorkerPool> g_threadPool = std::make_unique<WorkerPool>(getThreadPoolSize(), prepareWorkerThread);

namespace {

// Destroyed just before g_threadPool at process exit. When the application
// did not shut the pool down (a fatal line, or a program that never ran the
// application), joining could wait forever for the logic loop, or for the very
// thread that is exiting; the pool is left to the process's end instead.
struct AbandonPoolAtExit
{
    ~AbandonPoolAtExit() { s_abandoned = g_threadPool.release(); }
    static inline WorkerPool* s_abandoned = nullptr;
} s_abandonPoolAtExit;

}
