#include "framework/app/Application.h"

#include "framework/app/CrashHandler.h"
#include "framework/app/FrameworkBindings.h"
#include "framework/app/LogDelivery.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/markup/ConfigManager.h"
#include "framework/modules/ModuleManager.h"
#include "framework/net/Connection.h"
#include "framework/net/Protocol.h"
#include "framework/net/ProxyManager.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"

#include <cerrno>
#include <csignal>
#include <locale>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The signal handler may only touch lock-free atomics and write to a pipe: it
// can interrupt any thread, including one that holds a dispatcher's lock or is
// inside the allocator. The pipe carries the request to the next logic poll.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<Application*>::is_always_lock_free);

std::atomic<Application*> s_signalTarget{nullptr};
std::atomic<bool> s_closeRequestedBySignal{false};
int s_signalPipe[2] = {-1, -1};
bool s_signalCloseDelivered = false;

}

// Init, terminate, shutdown

void Application::init(const std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context)
{
    m_context = std::move(context);

    step("signal handlers");
    installSignalHandlers();

    step("crash handler");
    CrashHandler::install(*this);

    step("locale");
    // The process-wide locale stays the classic one: nothing is taken from the
    // environment, so number formatting and parsing never depend on the user.
    std::locale::global(std::locale::classic());

    step("dispatchers");
    g_dispatcher.init({.statsType = STATS_POLL});
    // Map texts are polled by the logic loop: their work wakes it.
    g_textDispatcher.init({.nextPoll = &g_dispatcher.nextPoll()});
    g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
    installLogDelivery(g_logger);

    step("startup options");
    m_startupOptions.clear();
    for (size_t i = 1; i < args.size(); ++i) {
        m_startupOptions += ' ';
        m_startupOptions += args[i];
    }
    if (!m_startupOptions.empty())
        g_logger.info("Startup options: {}", startupOptionsForLog(args));
    m_startupArgs = args;

    if (m_startupOptions.find("-mobile") != std::string::npos)
        g_platform.setDevice({Platform::Mobile, Platform::Android});

    step("configs");
    g_configs.init();

    step("lua");
    g_lua.init();

    step("script api");
    registerFrameworkLuaFunctions();

    step("proxy manager");
    g_proxy.start();
    Protocol::setProxyRoute(&g_proxy);
}

void Application::terminate()
{
    step("onTerminate");
    raiseScriptEvent("onTerminate");

    step("last poll");
    poll();
    Application::poll();

    step("dispatchers shutdown");
    g_textDispatcher.shutdown();
    g_dispatcher.shutdown();
    g_mainDispatcher.shutdown();

    step("modules");
    g_modules.unloadModules();
    g_modules.clear();

    step("lua garbage collection");
    g_lua.fullGarbageCollect();
}

void Application::shutdown()
{
    // Tasks still running on the workers (a sound file loading, say) read
    // through the services below: they finish before any of them goes.
    if (g_threadPool)
        g_threadPool->waitForTasks();

    step("network");
    Connection::stopService();

    step("configs");
    g_configs.terminate();

    step("resources");
    g_resources.terminate();

    step("lua");
    g_lua.terminate();

    step("proxy manager");
    Protocol::setProxyRoute(nullptr);
    g_proxy.stop();

    step("worker pool");
    g_threadPool.reset();

    step("signal handlers");
    restoreSignalHandlers();
}

// Poll and the close path

void Application::poll()
{
    g_clock.update();
    pollNetwork();
    deliverSignalCloseRequest();
    g_dispatcher.poll();
    pollNetwork();
    g_clock.update();
}

void Application::pollNetwork()
{
    // Every handler of the game connections runs here, on the polling thread.
    Connection::poll();
    // Sockets are not watched by the loop's wait: while any operation is
    // under way, the loop polls at its pace.
    if (Connection::hasWork())
        g_dispatcher.nextPoll().pollAtPace();
}

void Application::exit()
{
    raiseScriptEvent("onExit");
    m_stopping.store(true, std::memory_order_relaxed);
    // Both loops may be asleep; each looks at the flag when it wakes.
    g_dispatcher.nextPoll().wake();
    g_mainDispatcher.nextPoll().wake();
}

void Application::close()
{
    if (!raiseScriptEvent("onClose"))
        exit();
}

void Application::restart()
{
    raiseScriptEvent("onRestart");
    // The new process gets the arguments after the program path: the spawn
    // puts the program path in front itself.
    const std::vector<std::string> args(m_startupArgs.size() > 1 ? m_startupArgs.begin() + 1 : m_startupArgs.end(),
                                        m_startupArgs.end());
    const std::string executable = g_resources.getExecutablePath();
    if (!g_platform.spawnProcess(executable, args))
        g_logger.error("Unable to restart: cannot start '{}'", executable);
    exit();
}

// Script events

bool Application::raiseScriptEvent(std::string_view event)
{
    // Before the script engine starts and after it stops, no handler exists.
    if (!g_lua.hasState())
        return false;
    return g_lua.callGlobalField<bool>("g_app", event);
}

void Application::raiseScriptEvent(std::string_view event, int number)
{
    if (g_lua.hasState())
        g_lua.callGlobalField("g_app", event, number);
}

// Signals

void Application::onSignal(int signalNumber)
{
    if (signalNumber != SIGINT && signalNumber != SIGTERM)
        return;
    Application* app = s_signalTarget.load();
    if (!app || app->isStopping() || app->isTerminated())
        return;
    if (s_closeRequestedBySignal.exchange(true)) {
        // The first request was not answered (a script that never returns) or
        // was refused: this one ends the process as if no handler were set.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        return;
    }
    // A running script goes on undisturbed: the request waits for the next
    // logic poll, which is woken in case the loop sleeps.
    const int savedErrno = errno;
    const char request = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &request, 1);
    errno = savedErrno;
    g_dispatcher.nextPoll().wake();
}

void Application::installSignalHandlers()
{
    if (s_signalPipe[0] < 0 && ::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_logger.error("Unable to create the signal pipe: close requests by signal are ignored");
        return;
    }
    s_signalTarget.store(this);

    struct sigaction action = {};
    action.sa_handler = &Application::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void Application::restoreSignalHandlers()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    s_signalTarget.store(nullptr);
}

void Application::deliverSignalCloseRequest()
{
    // The flag is set before the pipe is written, so the common case costs one
    // atomic load and no system call.
    if (s_signalCloseDelivered || !s_closeRequestedBySignal.load(std::memory_order_acquire))
        return;
    char buffer[8];
    if (::read(s_signalPipe[0], buffer, sizeof(buffer)) <= 0)
        return;
    s_signalCloseDelivered = true;
    g_dispatcher.addEventEx("SignalClose", [this] { close(); });
}

// Start-up options and build information

std::string Application::startupOptionsForLog(const std::vector<std::string>& args)
{
    static constexpr std::string_view Secret = "--encrypt";
    std::string text;
    bool maskNext = false;
    for (size_t i = 1; i < args.size(); ++i) {
        text += ' ';
        const std::string& arg = args[i];
        if (maskNext) {
            text += "***";
            maskNext = false;
        } else if (arg == Secret) {
            text += arg;
            maskNext = true;
        } else if (arg.starts_with(Secret) && arg.size() > Secret.size() && arg[Secret.size()] == '=') {
            text += Secret;
            text += "=***";
        } else {
            text += arg;
        }
    }
    return text;
}

std::string Application::getVersion()
{
    return "4.x";
}

std::string Application::getBuildCompiler()
{
#if defined(__clang__)
    return "clang";
#elif defined(__GNUC__)
    return "gcc";
#else
    return "unknown";
#endif
}

std::string Application::getBuildDate()
{
    // __DATE__ pads a one-digit day with a blank: "Dec  4 2026".
    std::string date = __DATE__;
    if (const size_t doubleBlank = date.find("  "); doubleBlank != std::string::npos)
        date.erase(doubleBlank, 1);
    return date;
}

std::string Application::getBuildRevision()
{
    return "0.000";
}

std::string Application::getBuildCommit()
{
    return "desenv";
}

std::string Application::getBuildType()
{
    return "Release";
}

std::string Application::getBuildArch()
{
    return "x64";
}

std::string Application::getOs()
{
    return "linux";
}
