#include "framework/sound/DeviceGeneration.h"

#include <atomic>

namespace {
// Objects are made on the logic thread and, at start-up and shutdown, on the
// main thread.
std::atomic<uint32_t> g_generation{0};
std::atomic<int> g_liveSources{0};
}

namespace sound {

uint32_t deviceGeneration()
{
    return g_generation.load(std::memory_order_acquire);
}

void advanceDeviceGeneration()
{
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

int liveSources()
{
    return g_liveSources.load(std::memory_order_relaxed);
}

void addLiveSource()
{
    g_liveSources.fetch_add(1, std::memory_order_relaxed);
}

void removeLiveSource()
{
    g_liveSources.fetch_sub(1, std::memory_order_relaxed);
}

}
