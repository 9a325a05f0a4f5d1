#include "framework/core/stdext/Time.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "framework/core/stdext/Exception.h"

namespace stdext {

namespace {

// Held in a function so that another static object (the clock) can read the
// steady time during static initialisation in any order.
std::chrono::steady_clock::time_point steadyOrigin()
{
    static const auto origin = std::chrono::steady_clock::now();
    return origin;
}

// Takes the origin before main, even when nothing reads the clock that early.
[[maybe_unused]] const auto g_steadyOriginTaken = steadyOrigin();

}

int64_t time()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string formatDateTime(std::string_view format)
{
    const std::time_t now = static_cast<std::time_t>(time());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string formatText(format); // strftime wants a terminated format
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof(buffer), formatText.c_str(), &local);
    if (length == 0)
        throw string_error("Failed to format date-time string");
    return std::string(buffer, length);
}

int64_t steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyOrigin()).count();
}

int64_t steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - steadyOrigin()).count();
}

void sleepMillis(int64_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void sleepMicros(int64_t microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}
