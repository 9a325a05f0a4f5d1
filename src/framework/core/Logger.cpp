#include "framework/core/Logger.h"

#include "framework/core/ProcessExit.h"
#include "framework/core/stdext/StringUtils.h"
#include "framework/core/stdext/ThreadId.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

Logger g_logger;

namespace {

// Set once a fatal line has been shown; from then on (the process is exiting)
// only warnings and worse get through.
std::atomic<bool> s_fatal{false};

// The thread that is ending the process after a fatal line, -1 before.
std::atomic<int16_t> s_fatalThread{-1};

// Constant-initialised, so the platform may install them from a static initialiser.
constinit std::atomic<Logger::ShowFatalError> s_showFatalError{nullptr};
constinit std::atomic<Logger::NativeTraceback> s_nativeTraceback{nullptr};

// Shows the fatal message and ends the process. exit must run once only: a
// second thread with a fatal line waits for the process to end, and a fatal
// line logged while exiting ends it at once. Off the main thread, or while the
// logic loop runs, the process ends without destroying what the other threads
// still use.
[[noreturn]] void endProcess(std::string_view message)
{
    const int16_t self = stdext::currentThreadId();
    int16_t owner = -1;
    if (!s_fatalThread.compare_exchange_strong(owner, self)) {
        if (owner == self)
            std::_Exit(-1);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (const Logger::ShowFatalError show = s_showFatalError.load())
        show(message);
    else
        std::cerr << "FATAL ERROR: " << message << std::endl;
    s_fatal = true;
    exitProcess(-1);
}

// Set while this thread runs the script callback: a line it logs, its own
// failure included, is written but not told to it again, or a failing
// callback would be fed its own error for ever.
thread_local bool t_inOnLog = false;

class OnLogCall
{
public:
    OnLogCall() : m_outer(t_inOnLog) { t_inOnLog = true; }
    ~OnLogCall() { t_inOnLog = m_outer; }
    OnLogCall(const OnLogCall&) = delete;
    OnLogCall& operator=(const OnLogCall&) = delete;

private:
    bool m_outer;
};

// The file sink chosen by the last successful setLogFile.
std::shared_ptr<spdlog::sinks::basic_file_sink_mt> s_fileSink;

// Created on first use and kept for the life of the process; empty when spdlog
// could not be set up, in which case the plain fallback is used.
std::shared_ptr<spdlog::logger> spdLogger()
{
    static const std::shared_ptr<spdlog::logger> logger = []() -> std::shared_ptr<spdlog::logger> {
        try {
            auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::always);
            sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v");
            auto created = std::make_shared<spdlog::logger>("talvuren", std::move(sink));
            // Filtering is the Logger's own business: everything handed over is written.
            created->set_level(spdlog::level::trace);
            created->flush_on(spdlog::level::warn);
            spdlog::set_default_logger(created);
            return created;
        } catch (...) {
            return nullptr;
        }
    }();
    return logger;
}

spdlog::level::level_enum toSpdLevel(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogVerbose: return spdlog::level::trace;
        case Fw::LogDebug: return spdlog::level::debug;
        case Fw::LogInfo: return spdlog::level::info;
        case Fw::LogWarning: return spdlog::level::warn;
        case Fw::LogError: return spdlog::level::err;
        case Fw::LogFatal: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

std::string_view fallbackPrefix(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogWarning: return "WARNING: ";
        case Fw::LogError: return "ERROR: ";
        case Fw::LogFatal: return "FATAL ERROR: ";
        default: return {};
    }
}

// "void ns::Class::method(int) const" -> "ns::Class::method"
std::string_view functionName(std::string_view function)
{
    std::string_view name = function.substr(0, function.find('('));
    if (const size_t blank = name.rfind(' '); blank != std::string_view::npos)
        name = name.substr(blank + 1);
    return name;
}

}

void Logger::setPlatformHooks(ShowFatalError showFatalError, NativeTraceback nativeTraceback)
{
    s_showFatalError.store(showFatalError);
    s_nativeTraceback.store(nativeTraceback);
}

bool Logger::isDropped(Fw::LogLevel level) const
{
    if (level <= Fw::LogDebug)
        return true;
    // Callers of fatal rely on it not returning, so no minimum level silences it.
    if (level < Fw::LogFatal && level < m_level.load(std::memory_order_relaxed))
        return true;
    return level < Fw::LogWarning && s_fatal.load(std::memory_order_relaxed);
}

bool Logger::isOnLogicThread() const
{
    if (!m_hooks.logicThreadId || !m_hooks.post)
        return true;
    const int16_t logicThread = m_hooks.logicThreadId->load(std::memory_order_relaxed);
    return logicThread < 0 || logicThread == stdext::currentThreadId();
}

void Logger::setDeliveryHooks(DeliveryHooks hooks)
{
    m_hooks = std::move(hooks);
}

void Logger::log(Fw::LogLevel level, std::string_view message)
{
    if (isDropped(level))
        return;

    // A fatal line ends the process where it was logged: a queue could lose it.
    if (level != Fw::LogFatal && !isOnLogicThread()) {
        m_hooks.post([this, level, copy = std::string(message)] { log(level, copy); });
        return;
    }

    // Held to the end: a fatal line exits from below this frame, and lines
    // logged while exiting still write through it.
    const auto logger = spdLogger();
    const int64_t now = std::time(nullptr);
    bool hasOnLog;
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        hasOnLog = static_cast<bool>(m_onLog);
        text = writeLine(logger.get(), level, message, now);
    }

    if (hasOnLog && m_hooks.notify && !t_inOnLog)
        m_hooks.notify(level, text, now);

    if (level == Fw::LogFatal)
        endProcess(message);
}

bool Logger::logIfFree(Fw::LogLevel level, std::string_view message)
{
    if (isDropped(level))
        return true;
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    writeLine(spdLogger().get(), level, message, std::time(nullptr));
    return true;
}

std::string Logger::writeLine(spdlog::logger* logger, Fw::LogLevel level, std::string_view message, int64_t now)
{
    std::string text;
    if (!logger)
        text = fallbackPrefix(level);
    text += message;

    if (logger) {
        // The message is an argument, never a format: braces in it stay as they are.
        logger->log(toSpdLevel(level), "{}", message);
        if (level == Fw::LogError || level == Fw::LogFatal)
            logger->flush();
    } else {
        std::cerr << text << std::endl;
    }

    if (m_fallbackStream.is_open() && m_fallbackStream.good()) {
        m_fallbackStream << text << std::endl;
        m_fallbackStream.flush();
    }

    m_history.push_back({ level, text, now });
    if (m_history.size() > MaxHistory)
        m_history.pop_front();
    return text;
}

void Logger::logFunc(Fw::LogLevel level, std::string_view message, std::string_view function)
{
    const bool onLogicThread = isOnLogicThread();
    // A fatal line ends the process where it was logged, like a plain one.
    if (!onLogicThread && level != Fw::LogFatal) {
        m_hooks.post([this, level, message = std::string(message), function = std::string(function)] {
            logFunc(level, message, function);
        });
        return;
    }

    const std::string_view name = functionName(function);
    std::string line(message);
    if (!name.empty()) {
        // Scripts run on the logic thread only, so elsewhere there is no script stack to show.
        if (onLogicThread && m_hooks.scriptTraceback)
            line += m_hooks.scriptTraceback();
        if (const NativeTraceback traceback = s_nativeTraceback.load())
            line += traceback(name);
    }
    log(level, line);
}

void Logger::setLogFile(std::string_view file)
{
    if (!isOnLogicThread()) {
        m_hooks.post([this, file = std::string(file)] { setLogFile(file); });
        return;
    }

    if (const std::string refusal = stdext::nulPathRefusal(file); !refusal.empty()) {
        error(fmt::format("Unable to save log: {}", refusal));
        return;
    }

    std::string spdlogFailure;
    if (const auto logger = spdLogger()) {
        try {
            std::lock_guard lock(m_mutex);
            // Each run starts the file afresh: appending would let it grow without bound.
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(std::string(file), true);
            sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
            auto& sinks = logger->sinks();
            if (s_fileSink)
                std::erase(sinks, s_fileSink);
            s_fileSink = sink;
            sinks.push_back(std::move(sink));
            logger->flush();
            return;
        } catch (const spdlog::spdlog_ex& e) {
            spdlogFailure = e.what();
        }
        error(fmt::format("Unable to save log to '{}' using spdlog: {}", file, spdlogFailure));
    }

    bool opened;
    {
        std::lock_guard lock(m_mutex);
        // A new file replaces the previous one rather than leaving the stream failed.
        if (m_fallbackStream.is_open())
            m_fallbackStream.close();
        m_fallbackStream.clear();
        m_fallbackStream.open(std::string(file), std::ios::out | std::ios::trunc);
        opened = m_fallbackStream.is_open() && m_fallbackStream.good();
        if (opened)
            m_fallbackStream.flush();
    }
    if (!opened)
        error(fmt::format("Unable to save log to '{}'", file));
}

std::deque<LogMessage> Logger::getHistory() const
{
    std::lock_guard lock(m_mutex);
    return m_history;
}

void Logger::setOnLog(const OnLogCallback& onLog)
{
    std::lock_guard lock(m_mutex);
    m_onLog = onLog;
}

void Logger::fireOldMessages()
{
    // The callback runs outside the lock on a snapshot: it may log, which
    // appends to (and may trim) the history being replayed.
    OnLogCallback onLog;
    std::deque<LogMessage> history;
    {
        std::lock_guard lock(m_mutex);
        if (!m_onLog)
            return;
        onLog = m_onLog;
        history = m_history;
    }
    const OnLogCall call;
    for (const LogMessage& message : history)
        onLog(message.level, message.text, message.time);
}

void Logger::deliverToOnLog(Fw::LogLevel level, std::string_view text, int64_t time)
{
    OnLogCallback onLog;
    {
        std::lock_guard lock(m_mutex);
        onLog = m_onLog;
    }
    if (onLog) {
        const OnLogCall call;
        onLog(level, text, time);
    }
}
