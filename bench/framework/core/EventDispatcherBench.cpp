// Submitting plain events: the dispatcher against a queue of std::function
// guarded by a std::mutex, on one thread and on four threads at once. A
// submission hands back a handle that can cancel the work, so the reference
// does so too: it queues shared callables and returns one (the handle's three
// reference-count changes are part of the work). The bare queue, which hands
// back nothing, is reported beside it.
#include "support/AlternatingRounds.h"

#include "framework/core/EventDispatcher.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr int EventsPerRound = 2000;

// The reference: a locked queue of callables. Each submission is made before
// the lock, queued under it, and handed back; a cancelled one is an empty callable.
class MutexQueue
{
public:
    using Handle = std::shared_ptr<std::function<void()>>;

    Handle add(std::function<void()> callback)
    {
        auto handle = std::make_shared<std::function<void()>>(std::move(callback));
        std::lock_guard lock(m_mutex);
        m_callbacks.push_back(handle);
        return handle;
    }
    void runAll()
    {
        std::deque<Handle> callbacks;
        {
            std::lock_guard lock(m_mutex);
            callbacks.swap(m_callbacks);
        }
        for (auto& callback : callbacks) {
            if (*callback)
                (*callback)();
        }
    }

private:
    std::mutex m_mutex;
    std::deque<Handle> m_callbacks;
};

// The bare form: callables queued by value, nothing handed back.
class BareMutexQueue
{
public:
    void add(std::function<void()> callback)
    {
        std::lock_guard lock(m_mutex);
        m_callbacks.push_back(std::move(callback));
    }
    void runAll()
    {
        std::deque<std::function<void()>> callbacks;
        {
            std::lock_guard lock(m_mutex);
            callbacks.swap(m_callbacks);
        }
        for (auto& callback : callbacks)
            callback();
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_callbacks;
};

using Clock = std::chrono::steady_clock;

double nanosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Runs work(threadIndex) on `threads` threads that start together, once per
// call of run(); returns the time from the start until the last has finished.
class ThreadGang
{
public:
    explicit ThreadGang(int threads, std::function<void(int)> work) : m_work(std::move(work))
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { loop(i); });
    }
    ~ThreadGang()
    {
        m_stop = true;
        m_round.fetch_add(1);
        m_round.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }

    double run()
    {
        m_done = 0;
        const auto start = Clock::now();
        m_round.fetch_add(1, std::memory_order_release);
        m_round.notify_all();
        while (m_done.load(std::memory_order_acquire) != static_cast<int>(m_threads.size()))
            std::this_thread::yield();
        return nanosSince(start);
    }

private:
    void loop(int index)
    {
        int seen = 0;
        for (;;) {
            m_round.wait(seen, std::memory_order_acquire);
            seen = m_round.load(std::memory_order_acquire);
            if (m_stop)
                return;
            m_work(index);
            m_done.fetch_add(1, std::memory_order_release);
        }
    }

    std::function<void(int)> m_work;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_round{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_stop{false};
};

// Hands a callable to the queue and keeps whatever it hands back.
template<typename Queue, typename F>
void submit(Queue& queue, F&& callback)
{
    if constexpr (std::is_void_v<decltype(queue.add(std::forward<F>(callback)))>)
        queue.add(std::forward<F>(callback));
    else
        benchmark::DoNotOptimize(queue.add(std::forward<F>(callback)));
}

// Rounds of submissions on one thread, timed, each followed by running what it
// submitted, untimed.
template<typename Queue>
void compareOnOneThread(benchmark::State& state, std::string_view title, double limit)
{
    EventDispatcher dispatcher;
    dispatcher.init();
    Queue queue;
    int runs = 0;
    const auto round = [&](auto&& submitOne, auto&& runAll) {
        const auto start = Clock::now();
        for (int i = 0; i < EventsPerRound; ++i)
            submitOne([&runs] { ++runs; });
        const double nanos = nanosSince(start);
        runAll();
        return nanos;
    };
    bench::compareTimedRounds(
        state, title, limit, EventsPerRound,
        [&] {
            return round([&](auto callback) { benchmark::DoNotOptimize(dispatcher.addEvent(callback)); },
                         [&] { dispatcher.poll(); });
        },
        [&] { return round([&](auto callback) { submit(queue, callback); }, [&] { queue.runAll(); }); });
    benchmark::DoNotOptimize(runs);
    dispatcher.shutdown();
}

void BM_AddEvent_AgainstMutexQueue(benchmark::State& state)
{
    compareOnOneThread<MutexQueue>(state, "dispatcher addEvent, one thread / mutex and std::function queue", 1.5);
}
BENCHMARK(BM_AddEvent_AgainstMutexQueue);

void BM_AddEvent_AgainstBareMutexQueue(benchmark::State& state)
{
    compareOnOneThread<BareMutexQueue>(state, "dispatcher addEvent, one thread / mutex and bare std::function queue",
                                       bench::NoLimit);
}
BENCHMARK(BM_AddEvent_AgainstBareMutexQueue);

void BM_AddEventFourThreads_AgainstMutexQueue(benchmark::State& state)
{
    constexpr int Threads = 4;
    // Rounds long enough that starting their threads weighs little, and short
    // enough that the events' blocks go round in the caches as in a poll loop.
    constexpr int EventsPerThread = 4000;
    EventDispatcher dispatcher;
    dispatcher.init();
    MutexQueue queue;
    std::atomic<int> runs{0};
    ThreadGang dispatcherGang(Threads, [&](int) {
        for (int i = 0; i < EventsPerThread; ++i)
            benchmark::DoNotOptimize(dispatcher.addEvent([&runs] { runs.fetch_add(1, std::memory_order_relaxed); }));
    });
    ThreadGang queueGang(Threads, [&](int) {
        for (int i = 0; i < EventsPerThread; ++i)
            submit(queue, [&runs] { runs.fetch_add(1, std::memory_order_relaxed); });
    });
    bench::compareTimedRounds(
        state, "dispatcher addEvent, four threads / mutex and std::function queue", 1.0, EventsPerThread * Threads,
        [&] {
            const double nanos = dispatcherGang.run();
            dispatcher.poll();
            return nanos;
        },
        [&] {
            const double nanos = queueGang.run();
            queue.runAll();
            return nanos;
        });
    dispatcher.shutdown();
}
BENCHMARK(BM_AddEventFourThreads_AgainstMutexQueue)->UseRealTime();

// One poll that merges, runs and clears 100,000 pending plain events.
void BM_Poll100kEvents(benchmark::State& state)
{
    EventDispatcher dispatcher;
    dispatcher.init();
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100000; ++i)
            dispatcher.addEvent([&runs] { ++runs; });
        state.ResumeTiming();
        dispatcher.poll();
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * 100000);
    dispatcher.shutdown();
}
BENCHMARK(BM_Poll100kEvents)->Unit(benchmark::kMillisecond);

}
