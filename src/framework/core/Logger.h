#pragma once

#include "framework/core/Const.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

// One processed line as kept for scripts.
struct LogMessage
{
    Fw::LogLevel level;
    std::string text;
    int64_t time; // wall-clock seconds
};

// The process's single logger (g_logger). Filters by level, writes to a colour
// console and, once a log file is chosen, to that file, keeps the last lines for
// scripts, and ends the process on a fatal line.
class Logger
{
public:
    static constexpr size_t MaxHistory = 1000;

    using OnLogCallback = std::function<void(Fw::LogLevel level, std::string_view message, int64_t time)>;

    // Carrying lines to the logic thread and telling the script callback need the
    // dispatcher and the script engine, which sit above this file; the
    // application installs these once at start-up. Empty hooks keep every line on
    // the calling thread.
    struct DeliveryHooks
    {
        // The logic thread's number; null or negative while no logic thread runs.
        const std::atomic<int16_t>* logicThreadId = nullptr;
        // Runs a call on the logic thread later (a carried-over line, file change or notification).
        std::function<void(std::function<void()>)> post;
        // Tells the script callback about a processed line (called after the line is kept).
        std::function<void(Fw::LogLevel, const std::string&, int64_t)> notify;
        // Text appended to a trace line ahead of the native location (the script stack), or empty.
        std::function<std::string()> scriptTraceback;
    };

    // The platform's services a logger uses: showing a fatal line to the user,
    // and the native location a trace line ends with. The platform installs
    // them at start-up; until then a fatal line goes to standard error only and
    // a trace line names no location. Safe to call at any time, static
    // initialisation included.
    using ShowFatalError = void (*)(std::string_view message);
    using NativeTraceback = std::string (*)(std::string_view function);
    static void setPlatformHooks(ShowFatalError showFatalError, NativeTraceback nativeTraceback);

    Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void log(Fw::LogLevel level, std::string_view message);
    // For a thread that is about to end the process (the crash report): the
    // line is written here and now when no other call is inside the logger;
    // false, and nothing written, when one is. Never waits, never queues, and
    // tells no script.
    bool logIfFree(Fw::LogLevel level, std::string_view message);
    void logFunc(Fw::LogLevel level, std::string_view message, std::string_view function);

    void verbose(std::string_view message) { log(Fw::LogVerbose, message); }
    void debug(std::string_view message) { log(Fw::LogDebug, message); }
    void info(std::string_view message) { log(Fw::LogInfo, message); }
    void warning(std::string_view message) { log(Fw::LogWarning, message); }
    void error(std::string_view message) { log(Fw::LogError, message); }
    void fatal(std::string_view message) { log(Fw::LogFatal, message); }

    // Formatted forms: the text is only formed when the line would be kept.
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void verbose(fmt::format_string<Args...>, Args&&...) {}
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void debug(fmt::format_string<Args...>, Args&&...) {}
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void info(fmt::format_string<Args...> format, Args&&... args) { logFormatted(Fw::LogInfo, format, std::forward<Args>(args)...); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void warning(fmt::format_string<Args...> format, Args&&... args) { logFormatted(Fw::LogWarning, format, std::forward<Args>(args)...); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void error(fmt::format_string<Args...> format, Args&&... args) { logFormatted(Fw::LogError, format, std::forward<Args>(args)...); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void fatal(fmt::format_string<Args...> format, Args&&... args) { logFormatted(Fw::LogFatal, format, std::forward<Args>(args)...); }

    // Trace lines carry the location they were logged from.
    void traceDebug(std::string_view message) { traceAt(Fw::LogDebug, message, __PRETTY_FUNCTION__); }
    void traceWarning(std::string_view message) { traceAt(Fw::LogWarning, message, __PRETTY_FUNCTION__); }
    void traceError(std::string_view message) { traceAt(Fw::LogError, message, __PRETTY_FUNCTION__); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void traceDebug(fmt::format_string<Args...> format, Args&&... args) { traceFormatted(Fw::LogDebug, __PRETTY_FUNCTION__, format, std::forward<Args>(args)...); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void traceWarning(fmt::format_string<Args...> format, Args&&... args) { traceFormatted(Fw::LogWarning, __PRETTY_FUNCTION__, format, std::forward<Args>(args)...); }
    template<typename... Args>
        requires(sizeof...(Args) > 0)
    void traceError(fmt::format_string<Args...> format, Args&&... args) { traceFormatted(Fw::LogError, __PRETTY_FUNCTION__, format, std::forward<Args>(args)...); }

    void setLogFile(std::string_view file);
    void setLevel(Fw::LogLevel level) { m_level.store(level, std::memory_order_relaxed); }
    Fw::LogLevel getLevel() const { return m_level.load(std::memory_order_relaxed); }

    // Script callback told about every processed line, and the replay of the kept
    // lines to it. Lines logged on the thread running the callback, its own
    // failure included, are written and kept but never told to it.
    void setOnLog(const OnLogCallback& onLog);
    void fireOldMessages();
    // Runs a posted notification: calls the script callback when one is still set.
    void deliverToOnLog(Fw::LogLevel level, std::string_view text, int64_t time);

    void setDeliveryHooks(DeliveryHooks hooks);

    // A copy of the kept lines, oldest first.
    std::deque<LogMessage> getHistory() const;

    // True when a line of this level would be dropped by the level filter.
    bool isDropped(Fw::LogLevel level) const;

private:
    template<typename... Args>
    void logFormatted(Fw::LogLevel level, fmt::format_string<Args...> format, Args&&... args)
    {
        if (isDropped(level))
            return;
        log(level, fmt::format(format, std::forward<Args>(args)...));
    }

    template<typename... Args>
    void traceFormatted(Fw::LogLevel level, std::string_view function, fmt::format_string<Args...> format, Args&&... args)
    {
        if (isDropped(level))
            return;
        logFunc(level, fmt::format(format, std::forward<Args>(args)...), function);
    }

    void traceAt(Fw::LogLevel level, std::string_view message, std::string_view function)
    {
        if (isDropped(level))
            return;
        logFunc(level, message, function);
    }

    bool isOnLogicThread() const;
    // Writes the line through logger (standard error without one), to the
    // log file and to the kept lines, and returns it as kept; m_mutex is held.
    std::string writeLine(spdlog::logger* logger, Fw::LogLevel level, std::string_view message, int64_t now);

    std::deque<LogMessage> m_history;
    OnLogCallback m_onLog;
    std::ofstream m_fallbackStream;
    std::atomic<Fw::LogLevel> m_level{Fw::LogDebug};

    DeliveryHooks m_hooks;
    // Lines may arrive from several threads while no logic thread serialises them.
    mutable std::mutex m_mutex;
};

extern Logger g_logger;
