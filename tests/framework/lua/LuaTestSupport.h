#pragma once

#include "framework/core/Logger.h"
#include "framework/lua/LuaInterface.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Collects the lines the logger processes while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Logger::DeliveryHooks hooks;
        hooks.notify = [this](Fw::LogLevel level, const std::string& text, int64_t) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({level, text});
        };
        g_logger.setDeliveryHooks(std::move(hooks));
        g_logger.setOnLog([](Fw::LogLevel, std::string_view, int64_t) {});
    }
    ~LogCapture()
    {
        g_logger.setOnLog({});
        g_logger.setDeliveryHooks({});
    }

    struct Line
    {
        Fw::LogLevel level;
        std::string text;
    };

    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Lines of this level whose text contains the fragment.
    int count(Fw::LogLevel level, std::string_view fragment) const
    {
        int found = 0;
        for (const Line& line : lines())
            found += line.level == level && line.text.find(fragment) != std::string::npos;
        return found;
    }
    int count(Fw::LogLevel level) const { return count(level, ""); }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

// A fresh Lua state per test.
class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override { g_lua.init(); }
    void TearDown() override
    {
        g_lua.terminate();
        LuaInterface::ownerThreadId = -1;
    }

    // Runs a chunk and leaves its results on the stack; returns their count.
    static int run(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        return g_lua.protectedCall(0, -1);
    }

    // Value of one expression, cast to T; the stack is left as it was.
    template<typename T>
    static T eval(std::string_view expression)
    {
        run("return " + std::string(expression));
        return g_lua.popValue<T>();
    }

    LogCapture log;
};
