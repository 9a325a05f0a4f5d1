#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Worker count for a machine that reports this many hardware threads (0 when
// it does not know): one per hardware thread, less the main thread's, kept
// between 2 and 12.
size_t threadPoolSizeFor(unsigned hardwareThreads);

// The worker count of g_threadPool on this machine.
inline size_t getThreadPoolSize()
{
    return threadPoolSizeFor(std::thread::hardware_concurrency());
}

// The dispatchers give each pool thread its own submission context, so they
// size themselves by the same number.
inline size_t workerThreadCount()
{
    return getThreadPoolSize();
}

// A fixed set of threads that run queued tasks in submission order. The
// application's logic loop is one long task here; frame preparation,
// screenshots and other background work are short ones.
class WorkerPool
{
public:
    // Runs on each worker thread before it takes its first task, with the
    // worker's index (0-based).
    using StartHook = std::function<void(size_t workerIndex)>;

    explicit WorkerPool(size_t threadCount, StartHook onStart = {});
    // Runs every queued task, then joins the workers. Never destroy the pool
    // from one of its own tasks.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    size_t threadCount() const { return m_threads.size(); }

    // Queues a task; its result, or the exception it threw, arrives through
    // the future.
    template<typename F>
    auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        std::future<Result> future = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return future;
    }

    // Queues a task nobody waits for; an exception it throws is logged.
    void detach(std::function<void()> task);
    // Queues the task `copies` times in one go, for work shared out among
    // workers: one lock and one wake-up for all, so the caller never meets
    // the woken workers at the queue.
    void detachCopies(size_t copies, const std::function<void()>& task);

    // Blocks until the queue is empty and no task runs. Never call it from a
    // task of this pool: that task would wait for itself.
    void waitForTasks();

    // Tasks queued and not yet taken by a worker.
    size_t queuedTasks() const;

private:
    void enqueue(std::function<void()> task);
    void workerMain(size_t index);

    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_tasks;
    mutable std::mutex m_mutex;
    std::condition_variable m_taskAvailable;
    std::condition_variable m_idle;
    size_t m_runningTasks = 0;
    bool m_stopping = false;
    StartHook m_onStart;
};

// The application's pool, created before main with getThreadPoolSize() workers
// and destroyed by the application's shutdown. A pool still alive when the
// process exits is left running rather than joined: its long task (the logic
// loop) may wait for a stop request that can no longer come.
extern std::unique_ptr<WorkerPool> g_threadPool;
