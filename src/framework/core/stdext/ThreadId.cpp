#include "framework/core/stdext/ThreadId.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace stdext {

namespace {

std::atomic<int16_t> g_lastThreadId{-1};

// Numbers of ended threads, reused only once the counter cannot go higher.
std::mutex& releasedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<int16_t>& releasedIds()
{
    static std::vector<int16_t> ids;
    return ids;
}

int16_t takeThreadId()
{
    int16_t last = g_lastThreadId.load(std::memory_order_relaxed);
    while (last < std::numeric_limits<int16_t>::max()) {
        if (g_lastThreadId.compare_exchange_weak(last, static_cast<int16_t>(last + 1)))
            return static_cast<int16_t>(last + 1);
    }
    std::lock_guard lock(releasedMutex());
    auto& ids = releasedIds();
    if (ids.empty())
        return std::numeric_limits<int16_t>::max(); // more live threads than numbers: share the last one
    const int16_t id = ids.back();
    ids.pop_back();
    return id;
}

struct ThreadIdHolder
{
    int16_t id = -1;
    ~ThreadIdHolder()
    {
        if (id < 0)
            return;
        std::lock_guard lock(releasedMutex());
        releasedIds().push_back(id);
    }
};

thread_local ThreadIdHolder t_threadId;

}

int16_t currentThreadId()
{
    if (t_threadId.id == -1) [[unlikely]]
        t_threadId.id = takeThreadId();
    return t_threadId.id;
}

}
