#include "support/AlternatingRounds.h"
#include "support/ApplicationChild.h"

#include "framework/core/BlockCache.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Stats.h"
#include "framework/lua/LuaInterface.h"
#include "framework/resources/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The console's report, which also closes each benchmark for the summary: an
// error fails it, and so does a benchmark that leaves the logic thread's
// dispatcher refusing work (every later benchmark would lose its events) or
// directories mounted in the virtual file system (every later read would
// search them first). A script state left open is closed, and so is the file
// system, so that the next benchmark starts without the objects, classes and
// mounts of the ones before, and the blocks the block cache kept go back to
// the system: thousands kept from a torn-down page leave a scattered heap
// that slows the next benchmark's allocations and walks.
class RunReporter : public benchmark::ConsoleReporter
{
public:
    // Coloured on a terminal only, as the library's own console report is.
    RunReporter() : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        benchmark::ConsoleReporter::ReportRuns(reports);
        std::string name;
        std::string message;
        for (const Run& run : reports) {
            name = run.benchmark_name();
            if (run.error_occurred && message.empty())
                message = run.error_message.empty() ? "an error without a message" : run.error_message;
        }
        if (message.empty() && !dispatcherRuns())
            message = "it left g_dispatcher refusing events";
        if (message.empty() && !g_resources.getSearchPaths().empty())
            message = "it left directories mounted in the virtual file system";
        bench::closeBenchmark(name, !message.empty(), message);
        if (g_lua.hasState())
            g_lua.terminate();
        g_resources.terminate();
        blockcache::releaseKept();
    }

private:
    static bool dispatcherRuns()
    {
        bool ran = false;
        g_dispatcher.addEvent([&ran] { ran = true; });
        g_dispatcher.poll();
        return ran;
    }
};

}

int main(int argc, char** argv)
{
    if (argc == 2 && argv[1] == bench::ApplicationChildArgument)
        return bench::measureApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Started as the application starts it; set-ups use it and leave it running.
    g_dispatcher.init({.statsType = STATS_POLL});
    RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Ratios are reported, not enforced: a loaded machine must not fail a run.
    // A benchmark that failed does.
    bench::printRatioSummary();
    g_dispatcher.shutdown();
    return bench::anyBenchmarkFailed() ? 1 : 0;
}
