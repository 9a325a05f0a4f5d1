// A program that crashes in the way its argument names, after starting the
// application's services as the program does (which installs the crash
// handler). The crash handler's tests run it and read what it leaves behind.
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Logger.h"
#include "framework/core/WorkerPool.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

// Outside any unnamed namespace and never inlined, so that the report can
// name them. The sanitizers must not catch these faults before the hardware does.
namespace crashchild {

volatile int g_zero = 0;

[[gnu::noinline, gnu::no_sanitize("undefined")]] void writeThroughNull(int* target)
{
    *static_cast<volatile int*>(target) = 1;
}

[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return recurse(depth + 1) + frame[0];
}

// The __attribute__ spelling of no_sanitize, which both compilers honour: the
// division must reach the processor and raise SIGFPE, not a sanitizer report.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) int divide(int dividend, int divisor)
{
    return dividend / divisor;
}

[[gnu::noinline]] void callAbort()
{
    std::abort();
}

// A log sink that faults while the logger is writing a line.
class FaultingSink final : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    void sink_it_(const spdlog::details::log_msg&) override { writeThroughNull(nullptr); }
    void flush_() override {}
};

} // namespace crashchild

int main(int argc, char** argv)
{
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
    else if (crash == "divide-by-zero")
        std::printf("%d\n", crashchild::divide(1, crashchild::g_zero));
    else if (crash == "abort")
        crashchild::callAbort();
    else if (crash == "in-logger") {
        spdlog::default_logger()->sinks().push_back(std::make_shared<crashchild::FaultingSink>());
        g_logger.info("the last line");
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
