#pragma once

#include "framework/core/EventDispatcher.h"

#include <chrono>
#include <functional>
#include <thread>

// Polls the logic dispatcher, as the logic thread would, until the condition
// holds (true) or the time is up (false).
inline bool pollDispatcherUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds time = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        g_dispatcher.poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
