#pragma once

#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Tools for putting the frame tasks of the logic loop, and the work they
// start, in an order a test chooses rather than one left to timing.

namespace frame_tasks {

// Only a hang reaches it.
constexpr std::chrono::seconds Watchdog{20};

// A one-way signal between two passes; a wait ends at the watchdog at the
// latest, false then.
class Signal
{
public:
    void set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Watchdog, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Serves files under /downloads/. The first read of the held one waits until
// it is let go (at the watchdog at the latest), which holds the build that
// reads it midway; held is set when that read begins.
class HeldDownloads
{
public:
    HeldDownloads(std::map<std::string, std::string, std::less<>> files, std::string heldName, Signal& held)
        : m_files(std::move(files)), m_heldName(std::move(heldName)), m_held(held)
    {
        g_resources.setDownloadLookup([this](std::string_view name) -> std::optional<std::string> {
            const auto file = m_files.find(name);
            if (file == m_files.end())
                return std::nullopt;
            if (name == m_heldName && !m_holding.exchange(true)) {
                m_held.set();
                m_timedOut = !m_letGo.wait();
            }
            return file->second;
        });
    }
    ~HeldDownloads() { g_resources.setDownloadLookup({}); }
    HeldDownloads(const HeldDownloads&) = delete;
    HeldDownloads& operator=(const HeldDownloads&) = delete;

    void letGo() { m_letGo.set(); }
    bool timedOut() const { return m_timedOut; }

private:
    const std::map<std::string, std::string, std::less<>> m_files;
    const std::string m_heldName;
    Signal& m_held;
    std::atomic<bool> m_holding{false};
    Signal m_letGo;
    std::atomic<bool> m_timedOut{false};
};

// The textures each pool drew in its last preparation, from whichever thread
// prepared it.
class PoolDraws : public DrawObserver
{
public:
    PoolDraws()
    {
        for (uint8_t type = 0; type < LAST; ++type)
            g_drawPool.get(static_cast<DrawPoolType>(type))->setDrawObserver(this);
    }
    void onDraw(const DrawPool& pool, const DrawMethod&, const DrawState& state) override
    {
        std::lock_guard lock(m_mutex);
        m_drawn[pool.getType()].push_back(state.texture.get());
    }
    // Before the pool is prepared again.
    void restart(DrawPoolType pool)
    {
        std::lock_guard lock(m_mutex);
        m_drawn[pool].clear();
    }
    bool shows(DrawPoolType pool, const TexturePtr& texture)
    {
        std::lock_guard lock(m_mutex);
        const std::vector<const Texture*>& drawn = m_drawn[pool];
        return texture && std::find(drawn.begin(), drawn.end(), texture.get()) != drawn.end();
    }

private:
    std::mutex m_mutex;
    std::array<std::vector<const Texture*>, LAST> m_drawn;
};

// g_threadPool is a pool of two workers while it lives, the fewest the
// application runs with: the logic loop holds one, a frame task the other.
class TwoWorkers
{
public:
    TwoWorkers() : m_saved(std::exchange(g_threadPool, std::make_unique<WorkerPool>(2))) {}
    ~TwoWorkers() { g_threadPool = std::move(m_saved); }
    TwoWorkers(const TwoWorkers&) = delete;
    TwoWorkers& operator=(const TwoWorkers&) = delete;

private:
    std::unique_ptr<WorkerPool> m_saved;
};

// One frame as the logic loop prepares it on g_threadPool: the interface,
// light and foreground-map passes queued as tasks, the map drawn on the
// loop's own thread, then the loop's wait for its tasks, which here ends at
// the watchdog, so that a hung frame fails and frees its worker. True when
// every task ended in time; what the frame queued has ended on return.
inline bool prepareFrame(const std::function<void()>& map, const std::function<void()>& interface)
{
    std::future<bool> loop = g_threadPool->submit([&] {
        std::vector<std::future<void>> tasks;
        tasks.push_back(g_threadPool->submit([&] { g_drawPool.preDraw(FOREGROUND_UI, interface); }));
        for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP})
            tasks.push_back(g_threadPool->submit([type] { g_drawPool.preDraw(type, [] {}); }));
        g_drawPool.preDraw(MAP, map);
        const auto deadline = std::chrono::steady_clock::now() + Watchdog;
        bool ended = true;
        for (std::future<void>& task : tasks)
            ended = ended && task.wait_until(deadline) == std::future_status::ready;
        return ended;
    });
    const bool ended = loop.get();
    g_threadPool->waitForTasks();
    return ended;
}

}
