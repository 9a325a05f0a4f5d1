#pragma once

#include <atomic>
#include <cstdint>

class Application
{
public:
    static std::atomic<int16_t> mainThreadId;
    static std::atomic<int16_t> logicThreadId;
};
