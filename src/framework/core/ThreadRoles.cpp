#include "framework/core/ThreadRoles.h"

#include "framework/core/stdext/ThreadId.h"

// Static initialisation runs on the main thread, so this is its number.
std::atomic<int16_t> g_mainThreadId{stdext::currentThreadId()};
// Constant-initialised: before the logic loop starts, no thread is the logic thread.
constinit std::atomic<int16_t> g_logicThreadId{-1};

bool isMainThread()
{
    return stdext::currentThreadId() == g_mainThreadId.load(std::memory_order_relaxed);
}
