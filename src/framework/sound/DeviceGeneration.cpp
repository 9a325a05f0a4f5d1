#include "framework/sound/DeviceGeneration.h"

#include <atomic>

namespace {
// Objects are made on the logic thread and, at start-up and shutdown, on the
// main thread.
std::atomic<uint32_t> g_generation{0};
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

}
