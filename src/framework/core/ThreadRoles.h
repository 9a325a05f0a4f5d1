#pragma once

#include <atomic>
#include <cstdint>

// The numbers (stdext::currentThreadId) of the program's two named threads.
// They sit here, below everything that asks "am I on the main thread?" (the
// dispatchers, the logger, the window); the application writes the logic one.

// The main thread's number, recorded by static initialisation.
extern std::atomic<int16_t> g_mainThreadId;
// The logic loop's thread, -1 while no logic loop runs.
extern std::atomic<int16_t> g_logicThreadId;

bool isMainThread();
