#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

// Threads of the application's worker pool: one per hardware thread, less the
// main thread's, kept between 2 and 12. The dispatchers give each pool thread
// its own submission context, so they size themselves by this number too.
inline size_t workerThreadCount()
{
    const int hardwareThreads = static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<size_t>(std::clamp(hardwareThreads - 1, 2, 12));
}
