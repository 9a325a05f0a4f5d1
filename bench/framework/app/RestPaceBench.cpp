// The running application on a window, at rest and at its pace, against the
// same window whose frame loop only polls at the same pace and skips the draw:
// the CPU time of the process and the wake-ups of all its threads (their
// voluntary and non-voluntary context switches, from /proc). Rounds of the
// three alternate, so that the machine's load falls on all of them. The
// application runs in a copy of the benchmark program (ApplicationChild.h).
#include "framework/app/GraphicalApplication.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/stdext/Time.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "support/ApplicationChild.h"
#include "support/InterfaceOnlyDrawEvents.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib's macros would break the headers above.
#include "support/XDisplayGuard.h"

namespace {

constexpr int64_t RoundMillis = 1000;
constexpr int Rounds = 3;

struct Usage
{
    double cpuSeconds = 0;
    double switches = 0;
    double seconds = 0;

    Usage operator-(const Usage& earlier) const
    {
        return {cpuSeconds - earlier.cpuSeconds, switches - earlier.switches, seconds - earlier.seconds};
    }
    double cpuShare() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
    double switchesPerSecond() const { return seconds > 0 ? switches / seconds : 0; }
};

Usage processUsage()
{
    Usage usage;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    usage.cpuSeconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    usage.seconds = static_cast<double>(stdext::steadyMicros()) / 1e6;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // A thread that ended since the listing has no status to read.
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                usage.switches += std::stod(line.substr(line.find(':') + 1));
        }
    }
    return usage;
}

// Both loops of the application as its run drives them, for that long.
Usage runApplication(int64_t millis)
{
    g_dispatcher.scheduleEvent([] { g_app.exit(); }, static_cast<int>(millis));
    const Usage before = processUsage();
    g_app.run();
    return processUsage() - before;
}

// The main loop alone at the same pace: it polls the window and the main
// dispatcher, and never draws.
Usage skipDrawing(int64_t millis)
{
    FrameLimiter& limiter = g_app.getGraphicsLimiter();
    const Usage before = processUsage();
    const int64_t end = stdext::steadyMicros() + millis * 1000;
    while (stdext::steadyMicros() < end) {
        g_app.mainPoll();
        limiter.tick();
    }
    return processUsage() - before;
}

// The figures, in the order the copy writes them.
enum Figure : size_t { RestCpu, RestWakeUps, PaceWakeUps, PaceTurns, SkipCpu, SkipWakeUps, FigureCount };
using Figures = std::array<double, FigureCount>;
constexpr std::string_view FiguresMark = "application figures:";

Figures measureRounds()
{
    g_resources.init("zrc_bench");
    g_app.init({"zrc_bench"},
               std::make_unique<GraphicalApplicationContext>(32, std::make_shared<InterfaceOnlyDrawEvents>()));
    // No target, no maximum: the display's pace holds, as after a game start.
    g_app.resetTargetFps();
    g_window.show();
    auto panel = std::make_shared<UIWidget>();
    g_ui.getRootWidget()->addChild(panel);
    panel->setRect(Rect(10, 10, 200, 120));
    panel->setBackgroundColor(Color(40, 40, 40, 255));

    // At pace the screen changes at every frame: a colour flips every 16 ms.
    // At rest nothing is scheduled: a cycle left running would wake the
    // logic loop at every turn of it.
    bool bright = false;
    const auto flipColours = [&] {
        return g_dispatcher.cycleEvent(
            [&] {
                bright = !bright;
                panel->setBackgroundColor(bright ? Color(200, 40, 40, 255) : Color(40, 40, 40, 255));
            },
            16);
    };

    std::array<std::vector<double>, FigureCount> rounds;
    runApplication(300); // the first frames, then rest
    for (int round = 0; round < Rounds; ++round) {
        const Usage rest = runApplication(RoundMillis);
        rounds[RestCpu].push_back(rest.cpuShare());
        rounds[RestWakeUps].push_back(rest.switchesPerSecond());

        const auto flips = flipColours();
        const Usage pace = runApplication(RoundMillis);
        flips->cancel();
        // The loop's turns of the last full second against the pace it keeps.
        const uint16_t paceFps = g_app.getGraphicsLimiter().getPaceFps();
        rounds[PaceWakeUps].push_back(pace.switchesPerSecond());
        rounds[PaceTurns].push_back(paceFps == 0 ? 0 : static_cast<double>(g_app.getGraphicsFps()) / paceFps);
        // The last flip's frame, so that the next round's rest starts at rest.
        runApplication(100);

        const Usage skip = skipDrawing(RoundMillis);
        rounds[SkipCpu].push_back(skip.cpuShare());
        rounds[SkipWakeUps].push_back(skip.switchesPerSecond());
    }
    panel->destroy();
    g_app.terminate();
    g_app.shutdown();

    Figures figures{};
    for (size_t figure = 0; figure < FigureCount; ++figure)
        figures[figure] = bench::median(rounds[figure]);
    return figures;
}

// Runs the copy and reads its figures; false when it failed. The copy is
// started from this program's own file, with no shell between: a shell would
// read "/proc/self/exe" as itself.
bool measureInCopy(Figures& figures)
{
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return false;
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string argument(bench::ApplicationChildArgument);
    char* argv[] = {const_cast<char*>(self.c_str()), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string output;
    std::array<char, 256> chunk{};
    for (ssize_t got; (got = read(out[0], chunk.data(), chunk.size())) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(chunk.data(), static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    // The application's log may share the output: the figures follow their mark.
    const size_t mark = output.rfind(FiguresMark);
    if (mark == std::string::npos)
        return false;
    std::istringstream values(output.substr(mark + FiguresMark.size()));
    for (double& value : figures) {
        if (!(values >> value))
            return false;
    }
    return true;
}

void BM_ApplicationRestAndPace(benchmark::State& state)
{
    if (!holdXDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    Figures figures{};
    for (auto _ : state) {
        if (!measureInCopy(figures)) {
            state.SkipWithError("the measuring copy of the program failed");
            return;
        }
    }
    state.counters["rest_cpu_%"] = 100 * figures[RestCpu];
    state.counters["rest_wakeups/s"] = figures[RestWakeUps];
    state.counters["skip_cpu_%"] = 100 * figures[SkipCpu];
    state.counters["skip_wakeups/s"] = figures[SkipWakeUps];
    state.counters["pace_wakeups/s"] = figures[PaceWakeUps];
    // At rest nothing is drawn: the application costs about what its loop
    // skipping every draw costs.
    bench::recordRatio("rest: CPU time against the loop skipping the draw", figures[RestCpu], figures[SkipCpu], 2.0);
    bench::recordRatio("rest: wake-ups against the loop skipping the draw", figures[RestWakeUps],
                       figures[SkipWakeUps], 2.0);
    // Drawing every frame: the pace holds and no thread busy-waits.
    bench::recordRatio("pace: loop turns a second against the pace", figures[PaceTurns], 1.0, 1.1);
    bench::recordRatio("pace: wake-ups against the loop skipping the draw", figures[PaceWakeUps],
                       figures[SkipWakeUps], 10.0);
}
BENCHMARK(BM_ApplicationRestAndPace)->Iterations(1)->Unit(benchmark::kSecond);

}

int bench::measureApplication()
{
    if (!holdXDisplay())
        return 1;
    const Figures figures = measureRounds();
    std::printf("%s", std::string(FiguresMark).c_str());
    for (const double value : figures)
        std::printf(" %.6f", value);
    std::printf("\n");
    return 0;
}
