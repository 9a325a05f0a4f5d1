#pragma once

#include "framework/core/Logger.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Collects the lines the logger processes while it lives. A forward function,
// when given, is also told of each line (from the thread that logged it).
class LogCapture
{
public:
    using Forward = std::function<void(Fw::LogLevel, const std::string&, int64_t)>;

    struct Line
    {
        Fw::LogLevel level;
        std::string text;
    };

    explicit LogCapture(Forward forward = {}) : m_forward(std::move(forward))
    {
        Logger::DeliveryHooks hooks;
        hooks.notify = [this](Fw::LogLevel level, const std::string& text, int64_t time) {
            {
                std::lock_guard lock(m_mutex);
                m_lines.push_back({level, text});
            }
            if (m_forward)
                m_forward(level, text, time);
        };
        g_logger.setDeliveryHooks(std::move(hooks));
        // Lines are told to the hook only while some callback is set.
        g_logger.setOnLog([](Fw::LogLevel, std::string_view, int64_t) {});
    }
    ~LogCapture()
    {
        g_logger.setOnLog({});
        g_logger.setDeliveryHooks({});
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The text of each line, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> texts;
        for (const Line& line : lines())
            texts.push_back(line.text);
        return texts;
    }
    // Lines of any level whose text contains the fragment.
    int count(std::string_view fragment) const
    {
        int found = 0;
        for (const Line& line : lines())
            found += line.text.find(fragment) != std::string::npos;
        return found;
    }
    // Lines of this level whose text contains the fragment.
    int count(Fw::LogLevel level, std::string_view fragment = {}) const
    {
        int found = 0;
        for (const Line& line : lines())
            found += line.level == level && line.text.find(fragment) != std::string::npos;
        return found;
    }

private:
    Forward m_forward;
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};
