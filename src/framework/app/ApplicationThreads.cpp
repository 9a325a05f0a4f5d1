#include "framework/app/Application.h"

#include "framework/core/stdext/ThreadId.h"

// Kept apart from the rest of the application so that code which only asks
// which thread it runs on (the dispatchers, the logger, the window) does not
// link the whole application in, nor start the worker pool with it.

// Static initialisation runs on the main thread, so this is its number.
std::atomic<int16_t> Application::mainThreadId{stdext::currentThreadId()};
// Constant-initialised: before the logic loop starts, no thread is the logic thread.
constinit std::atomic<int16_t> Application::logicThreadId{-1};
