#include "framework/core/stdext/ThreadId.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace stdext {

namespace {

std::atomic<int16_t> g_lastThreadId{-1};

// Numbers of ended threads, reused only once the counter cannot go higher.
// Never destroyed: a thread may end after static destruction has begun.
struct ReleasedIds
{
    std::mutex mutex;
    std::vector<int16_t> ids;
};

ReleasedIds& releasedIds()
{
    static auto* released = new ReleasedIds;
    return *released;
}

struct ThreadIdHolder
{
    int16_t id = -1;
    // False for a number this thread shares because none was free; only the
    // thread that owns a number gives it back, so it is never handed out twice.
    bool owned = false;

    void take()
    {
        int16_t last = g_lastThreadId.load(std::memory_order_relaxed);
        while (last < std::numeric_limits<int16_t>::max()) {
            if (g_lastThreadId.compare_exchange_weak(last, static_cast<int16_t>(last + 1))) {
                id = static_cast<int16_t>(last + 1);
                owned = true;
                return;
            }
        }
        auto& released = releasedIds();
        std::lock_guard lock(released.mutex);
        if (released.ids.empty()) {
            // More live threads than numbers: share the last one.
            id = std::numeric_limits<int16_t>::max();
            owned = false;
            return;
        }
        id = released.ids.back();
        released.ids.pop_back();
        owned = true;
    }

    ~ThreadIdHolder()
    {
        if (!owned)
            return;
        auto& released = releasedIds();
        std::lock_guard lock(released.mutex);
        released.ids.push_back(id);
    }
};

thread_local ThreadIdHolder t_threadId;

}

namespace detail {

thread_local constinit int16_t t_currentThreadId = -1;

int16_t takeThreadId()
{
    if (t_threadId.id == -1)
        t_threadId.take();
    t_currentThreadId = t_threadId.id;
    return t_currentThreadId;
}

}

}
