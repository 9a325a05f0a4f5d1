// A program that crashes in the way its argument names, after starting the
// application's services as the program does (which installs the crash
// handler). The crash handler's tests run it and read what it leaves behind.
#include "framework/app/CrashHandler.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/http/HttpService.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/HostResolver.h"
#include "framework/net/ProxyManager.h"
#include "framework/platform/FatalErrorDisplay.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/syscall.h>
#include <unistd.h>

// Outside any unnamed namespace and kept whole, so that the report can name
// them in every build type: an optimising gcc also copies a function for the
// constant arguments of its calls, under a local name that no report can show,
// which noipa forbids as well as inlining (clang knows only noinline). The
// sanitizers must not catch these faults before the hardware does.
#if defined(__clang__)
#define CRASHCHILD_KEPT_WHOLE gnu::noinline
#else
#define CRASHCHILD_KEPT_WHOLE gnu::noipa
#endif

namespace crashchild {

volatile int g_zero = 0;

[[CRASHCHILD_KEPT_WHOLE, gnu::no_sanitize("undefined")]] void writeThroughNull(int* target)
{
    *static_cast<volatile int*>(target) = 1;
}

[[CRASHCHILD_KEPT_WHOLE]] int recurse(int depth)
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return recurse(depth + 1) + frame[0];
}

// The __attribute__ spelling of no_sanitize, which both compilers honour: the
// division must reach the processor and raise SIGFPE, not a sanitizer report.
[[CRASHCHILD_KEPT_WHOLE]] __attribute__((no_sanitize("undefined"))) int divide(int dividend, int divisor)
{
    return dividend / divisor;
}

[[CRASHCHILD_KEPT_WHOLE]] void callAbort()
{
    std::abort();
}

// Run on a thread's own stack, it overflows that stack.
void recurseOnSignal(int)
{
    recurse(0);
}

// A resolver whose lookup overflows the stack of the thread that starts it.
class OverflowingResolver final : public HostResolver
{
public:
    void resolve(const std::string&, uint16_t, Completion) override { recurse(0); }
    void cancel() override {}
};

// A log sink that faults while the logger is writing a line.
class FaultingSink final : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    void sink_it_(const spdlog::details::log_msg&) override { writeThroughNull(nullptr); }
    void flush_() override {}
};

// A log sink that never returns from the crash report, as a log waiting on
// an allocator the crash interrupted never does.
class StuckSink final : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        if (std::string_view(message.payload.data(), message.payload.size()).starts_with("== application crashed")) {
            for (;;)
                ::pause();
        }
    }
    void flush_() override {}
};

// Frame naming that never returns, as a name lookup waiting for the loader's
// lock that a thread inside dlopen holds.
void neverReturn()
{
    for (;;)
        ::pause();
}

// The ids of the process's threads.
std::set<long> threadIds()
{
    std::set<long> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// True when the thread sits in the system call that waits for a child process.
bool waitsForAChild(long id)
{
    std::ifstream call("/proc/self/task/" + std::to_string(id) + "/syscall");
    long number = -1;
    call >> number;
    return number == SYS_wait4;
}

// Overflows the stack of the thread the program starts to wait for a process
// it spawns. The process reads its input until this program's end closes it.
void overflowProcessReaper()
{
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::dup2(input[0], STDIN_FILENO) < 0)
        return;
    std::signal(SIGUSR2, recurseOnSignal);
    const std::set<long> before = threadIds();
    if (!g_platform.spawnProcess("cat", {}))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const long id : threadIds()) {
            if (!before.contains(id) && waitsForAChild(id)) {
                ::syscall(SYS_tgkill, ::getpid(), id, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::seconds(30));
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace crashchild

int main(int argc, char** argv)
{
    // Started as the crash report's box: it leaves the report's path, whole,
    // in box-started in its current directory.
    if (argc == 3 && std::string_view(argv[1]) == CrashHandler::ReportBoxSwitch) {
        std::ofstream("box-started.part") << argv[2];
        std::filesystem::rename("box-started.part", "box-started");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <crash>\n", argv[0]);
        return 2;
    }
    const std::string_view crash = argv[1];

    g_resources.init(argv[0]);
    g_app.Application::init({argv[0]}, nullptr);
    std::fflush(stdout);

    if (crash == "null-write-worker")
        g_threadPool->submit([] { crashchild::writeThroughNull(nullptr); }).wait();
    else if (crash == "stack-overflow-worker")
        g_threadPool->submit([] { crashchild::recurse(0); }).wait();
    else if (crash == "stack-overflow-proxy") {
        g_proxy.setResolverFactory([] { return std::make_unique<crashchild::OverflowingResolver>(); });
        g_proxy.addProxy("127.0.0.1", 1, 0);
        g_proxy.sync();
    } else if (crash == "stack-overflow-http") {
        HttpService service;
        service.start();
        service.post([] { crashchild::recurse(0); });
        std::this_thread::sleep_for(std::chrono::seconds(30));
    } else if (crash == "stack-overflow-resolver") {
        const std::unique_ptr<HostResolver> resolver = HostResolver::detached();
        resolver->resolve("127.0.0.1", 1, [](const std::error_code&, std::vector<std::string>) { crashchild::recurse(0); });
        std::this_thread::sleep_for(std::chrono::seconds(30));
    } else if (crash == "stack-overflow-reaper")
        crashchild::overflowProcessReaper();
    else if (crash == "divide-by-zero")
        std::printf("%d\n", crashchild::divide(1, crashchild::g_zero));
    else if (crash == "abort")
        crashchild::callAbort();
    else if (crash == "in-logger") {
        spdlog::default_logger()->sinks().push_back(std::make_shared<crashchild::FaultingSink>());
        g_logger.info("the last line");
    } else if (crash == "stuck-log-with-box") {
        // The boxes the tests' programs leave out.
        FatalErrorDisplay::setHandler({});
        spdlog::default_logger()->sinks().push_back(std::make_shared<crashchild::StuckSink>());
        crashchild::writeThroughNull(nullptr);
    } else if (crash == "stuck-frame-naming") {
        CrashHandler::setFrameNamingHook(crashchild::neverReturn);
        crashchild::writeThroughNull(nullptr);
    } else if (crash == "renamed-by-script") {
        g_lua.loadBuffer("g_app.setName('Renamed by a script')", "=rename");
        g_lua.protectedCall();
        crashchild::writeThroughNull(nullptr);
    } else if (crash == "deleted-directory") {
        // The current directory is gone: no path for the report.
        std::filesystem::create_directory("gone");
        if (::chdir("gone") != 0 || ::rmdir("../gone") != 0)
            return 3;
        crashchild::writeThroughNull(nullptr);
    }
    std::fprintf(stderr, "no crash happened\n");
    return 1;
}
