#pragma once

#include "framework/app/ApplicationContext.h"
#include "framework/core/ThreadRoles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The engine's application: its names, its start-up options, its lifecycle
// flags, and the order in which the framework's services are brought up and
// down. main drives it through init, run, terminate and shutdown, in that order.
class Application
{
public:
    // The thread numbers of core's thread roles, under the application's names.
    static inline std::atomic<int16_t>& mainThreadId = g_mainThreadId;
    static inline std::atomic<int16_t>& logicThreadId = g_logicThreadId;

    // Reports each lifecycle step by name as it starts; lets tests see the order.
    using StepObserver = std::function<void(std::string_view step)>;

    Application() = default;
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual void init(const std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context);
    virtual void terminate();
    virtual void shutdown();
    // The loops; returns when the application has been asked to exit.
    virtual void run() = 0;
    // The logic side's poll: clock, network, logic dispatcher.
    virtual void poll();
    // Raises "onExit" and asks both loops to stop.
    virtual void exit();
    // A close request (window, signal): "onClose" may keep the application running.
    virtual void close();
    // Starts this executable again with the same arguments, then exits.
    virtual void restart();

    void setName(std::string_view name) { m_name = name; }
    void setCompactName(std::string_view compactName) { m_compactName = compactName; }
    void setOrganizationName(std::string_view organizationName) { m_organizationName = organizationName; }
    const std::string& getName() const { return m_name; }
    const std::string& getCompactName() const { return m_compactName; }
    const std::string& getOrganizationName() const { return m_organizationName; }
    const std::string& getCharset() const { return m_charset; }
    // The arguments after the program path, each preceded by one blank.
    const std::string& getStartupOptions() const { return m_startupOptions; }
    const std::vector<std::string>& getStartupArgs() const { return m_startupArgs; }

    // What the process ends with after the normal shutdown: a failure once the
    // run could not go on (the display was lost).
    int getExitStatus() const { return m_exitStatus.load(std::memory_order_relaxed); }

    bool isRunning() const { return m_running.load(std::memory_order_relaxed); }
    bool isStopping() const { return m_stopping.load(std::memory_order_relaxed); }
    bool isTerminated() const { return m_terminated.load(std::memory_order_relaxed); }

    // Build information.
    static std::string getVersion();
    static std::string getBuildCompiler();
    static std::string getBuildDate();
    static std::string getBuildRevision();
    static std::string getBuildCommit();
    static std::string getBuildType();
    static std::string getBuildArch();
    static std::string getOs();
    static bool isEncrypted() { return false; }

    // The start-up options as logged: the value of "--encrypt" is masked.
    static std::string startupOptionsForLog(const std::vector<std::string>& args);

    // The SIGINT/SIGTERM handler: the first signal posts one close request for
    // the whole run; a later one, while that request is unanswered (a script
    // that never returns) or after it was refused, ends the process.
    static void onSignal(int signalNumber);

    void setStepObserver(StepObserver observer) { m_stepObserver = std::move(observer); }

protected:
    void step(std::string_view name)
    {
        if (m_stepObserver)
            m_stepObserver(name);
    }

    // The application's script events, handlers in the g_app table. False when
    // no handler answered true (missing, refused on this thread, failed).
    bool raiseScriptEvent(std::string_view event);
    void raiseScriptEvent(std::string_view event, int number);

    // Turns a pending SIGINT/SIGTERM into a close request on g_dispatcher.
    void deliverSignalCloseRequest();
    // The network's share of a logic poll, made twice: before and after the dispatcher.
    void pollNetwork();

    std::string m_charset = "cp1252";
    std::string m_organizationName = "qelt";
    std::string m_name = "Talvuren - Meridune";
    std::string m_compactName = "talvuren";
    std::string m_startupOptions;
    std::vector<std::string> m_startupArgs;
    // Written by one loop's thread and read by the other's.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_exitStatus{0};
    std::unique_ptr<ApplicationContext> m_context;

private:
    void installSignalHandlers();
    void restoreSignalHandlers();

    StepObserver m_stepObserver;
};
