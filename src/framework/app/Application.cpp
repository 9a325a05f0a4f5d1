#include "framework/app/Application.h"

#include "framework/core/stdext/ThreadId.h"

// Static initialisation runs on the main thread, so this is its number.
std::atomic<int16_t> Application::mainThreadId{stdext::currentThreadId()};
std::atomic<int16_t> Application::logicThreadId{-1};
