// The program itself, started as a child process.
#include "ChildProcess.h"
#include "framework/graphics/PngCodec.h"
#include "support/AudioHarness.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryDirectory.h"

#include "framework/app/FrameLimiter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

// Last: Xlib's macros (None, Status...) stay out of the program's headers.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

const std::string Program = ZRC_PROGRAM_PATH;

// Without a display the program must never reach a window or a fatal-error box.
ChildProcess headless(const std::string& program, std::vector<std::string> args, const TemporaryDirectory& dir)
{
    ChildProcess child(program, std::move(args), dir.path().string(), (dir / "child").string());
    child.setEnv("DISPLAY", std::nullopt);
    return child;
}

TEST(Program, HelpSwitchPrintsTheUsageAndExitsWithZero)
{
    for (const char* help : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(help);
        // The current directory has no init.lua: the bundled work directory
        // beside the program is found.
        TemporaryDirectory dir("zrc-app-help");
        ChildProcess child = headless(Program, {"--user-dir=/nowhere", help}, dir);
        child.start();
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value());
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
        const std::string out = child.standardOutput();
        EXPECT_NE(out.find("Usage: " + Program + " [options]\n\nGeneral options:\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Application started at "), std::string::npos) << out;
    }
}

TEST(Program, WithoutAWorkDirectoryEvenHelpEndsWithTheFatalMessage)
{
    TemporaryDirectory dir("zrc-app-nowork");
    // A copy of the program in a directory without init.lua, started from there.
    const std::filesystem::path copy = dir / "talvuren";
    std::filesystem::copy_file(Program, copy);
    ChildProcess child = headless(copy.string(), {"--help"}, dir);
    child.start();
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 255); // exit(-1)
    const std::string all = child.standardOutput() + child.standardError();
    EXPECT_NE(all.find("Unable to find work directory, the application cannot be initialized."), std::string::npos)
        << all;
    EXPECT_EQ(all.find("Usage:"), std::string::npos) << all;
}

TEST(Program, ANewerCopyBesideTheProgramTakesOverBeforeEvenTheHelpSwitch)
{
    TemporaryDirectory dir("zrc-app-relaunch");
    const std::filesystem::path copy = dir / "talvuren";
    std::filesystem::copy_file(Program, copy);
    std::filesystem::last_write_time(copy, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::filesystem::path update = dir.write("talvuren-1234", "#!/bin/sh\nprintf '%s\\n' \"$@\" > started.part && mv started.part started\n");
    std::filesystem::permissions(update, std::filesystem::perms(0755));

    ChildProcess child = headless(copy.string(), {"--help", "two words"}, dir);
    child.start();
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "started"); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(dir.read("started"), "--help\ntwo words\n");
    EXPECT_EQ(child.standardOutput().find("Usage:"), std::string::npos) << child.standardOutput();
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The program on the display, its user directory and current directory dir.
ChildProcess windowed(const TemporaryDirectory& dir)
{
    ChildProcess child(Program, {"--user-dir=" + dir.path().string()}, dir.path().string(), (dir / "child").string());
    child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
    return child;
}

// The audio output the program finds, and the one problem it may report.
struct AudioCase
{
    const char* name;
    bool hasDevice;
    const char* expectedError; // the only error line, or none
};

const AudioCase AudioCases[] = {
    {"nullBackend", true, nullptr},
    // The WAV-file backend without a file opens no device: sound stays off.
    {"noDevice", false, "Unable to open audio device"},
};

size_t countOf(const std::string& text, const std::string& fragment)
{
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

TEST(Program, RunsOnTheBundledWorkDirectoryAndClosesOnSigterm)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    for (const AudioCase& audio : AudioCases) {
        SCOPED_TRACE(audio.name);
        TemporaryDirectory dir("zrc-app-run");
        ChildProcess child = windowed(dir);
        if (audio.hasDevice) {
            child.setEnv("ALSOFT_DRIVERS", std::string("null"));
        } else {
            audio_harness::writeWaveConfig(dir / "alsoft.conf", {});
            child.setEnv("ALSOFT_CONF", (dir / "alsoft.conf").string());
            child.setEnv("ALSOFT_DRIVERS", std::string("wave"));
        }
        child.start();
        // Past init.lua and into the loops, where the client is up.
        ASSERT_TRUE(child.waitForOutput(" is running\n", ProgramPatience))
            << child.standardOutput() << child.standardError();

        child.signal(SIGTERM);
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
        EXPECT_TRUE(exit->exited) << "ended by signal " << exit->code;
        EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();

        const std::string out = child.standardOutput();
        EXPECT_NE(out.substr(0, out.find('\n')).find("Application started at "), std::string::npos) << out;
        EXPECT_LT(out.find("Application started at "), out.find("Startup options:"));
        EXPECT_EQ(countOf(out, "error"), audio.expectedError ? 1u : 0u) << out;
        if (audio.expectedError) {
            EXPECT_EQ(countOf(out, audio.expectedError), 1u) << out;
        }
        for (const char* level : {"critical", "warning"})
            EXPECT_EQ(out.find(level), std::string::npos) << out;
        EXPECT_EQ(child.standardError().find("ERROR"), std::string::npos) << child.standardError();
    }
}

// Arguments are bytes: a directory named in another encoding than UTF-8 is
// still the directory asked for, never the default one.
TEST(Program, AUserDirectoryThatIsNotUtf8IsUsedAsGiven)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-app-userdir");
    std::ofstream(dir / "init.lua") << "g_resources.setupUserWriteDir('')\n"
                                       "g_resources.writeFileContents('marker.txt', 'written')\n"
                                       "g_app.exit()\n";
    const std::string userDir = (dir / "caf\xe9").string();
    ChildProcess child(Program, {"--user-dir=" + userDir}, dir.path().string(), (dir / "child").string());
    child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
    child.setEnv("XDG_DATA_HOME", (dir / "default").string());
    child.setEnv("HOME", (dir / "home").string());
    child.start();
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value()) << child.standardOutput() << child.standardError();
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(userDir) / "marker.txt")) << child.standardOutput();
    EXPECT_FALSE(std::filesystem::exists(dir / "default"));
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));
}

// The first signal only asks for the normal close: a script that never
// returns, interpreted or compiled, goes on, and a refused close leaves the
// request answered, so a second signal ends the process.
TEST(Program, ASecondSignalEndsWhatTheFirstCouldNot)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    struct Case
    {
        const char* what;
        const char* script;
        const char* afterFirstSignal; // logged once the first request was answered, or nothing
    };
    const Case cases[] = {
        {"interpreted loop", "g_logger.info('ready') while true do g_logger.getLevel() end", nullptr},
        {"compiled loop", "g_logger.info('ready') while true do end", nullptr},
        {"refused close", "g_app.onClose = function() g_logger.info('refused') return true end g_logger.info('ready')",
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir("zrc-app-signals");
        std::ofstream(dir / "init.lua") << c.script << "\n";
        ChildProcess child(Program, {"--user-dir=" + dir.path().string()}, dir.path().string(), (dir / "child").string());
        child.setEnv("LIBGL_ALWAYS_SOFTWARE", std::string("1"));
        child.start();
        ASSERT_TRUE(child.waitForOutput("ready", ProgramPatience)) << child.standardOutput() << child.standardError();
        child.signal(SIGTERM);
        if (c.afterFirstSignal)
            ASSERT_TRUE(child.waitForOutput(c.afterFirstSignal, 10s)) << child.standardOutput();
        ASSERT_FALSE(child.wait(300ms).has_value()) << child.standardOutput() << child.standardError();
        child.signal(SIGTERM);
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value()) << "still running";
        EXPECT_FALSE(exit->exited) << exit->code << child.standardOutput() << child.standardError();
        EXPECT_EQ(exit->code, SIGTERM) << child.standardOutput() << child.standardError();
        EXPECT_EQ(child.standardOutput().find("Lua exception"), std::string::npos) << child.standardOutput();
    }
}

TEST(Program, InitScriptUsesHttpAndTheProgramLeavesWithoutWaitingForARequest)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    std::ostringstream png;
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    savePNG(png, 2, 2, 4, pixels);
    LoopbackHttpServer server;
    server.on("/logo.png", LoopbackHttpServer::respond(200, png.str()));
    server.on("/never", LoopbackHttpServer::silence());
    // The echo waits for the request that is never answered, so the script
    // leaves while it is surely under way.
    server.on("/socket", LoopbackHttpServer::webSocket([&server](LoopbackHttpServer::WebSocketPeer& peer) {
        while (const std::optional<std::string> message = peer.read()) {
            server.waitForRequests(3, std::chrono::seconds(20));
            peer.send(*message);
        }
    }));

    TemporaryDirectory dir("zrc-app-http");
    std::ofstream(dir / "init.lua") << fmt::format(R"(
        g_http.onDownload = function(id, url, err, path, checksum)
            local bytes = g_resources.readFileContents("/downloads/images/logo.png")
            g_logger.info("downloaded " .. path .. ": " .. #bytes .. " bytes of " .. bytes:sub(2, 4) .. " '" .. err .. "'")
            g_http.get("{0}/never", 600)
            g_http.ws("{1}/socket", 0)
        end
        g_http.onWsOpen = function(id) g_http.wsSend(id, "hello") end
        g_http.onWsMessage = function(id, message)
            g_logger.info("echoed " .. message)
            g_app.exit()
        end
        g_http.onWsError = function(id, err)
            g_logger.info("websocket failed: " .. err)
            g_app.exit()
        end
        g_http.onGet = function(id, url, err) g_logger.info("request ended: " .. err) end
        g_http.download("{0}/logo.png", "/images/logo.png", 0)
    )",
                                                    server.url(""), server.webSocketUrl(""));

    ChildProcess child = windowed(dir);
    // The request's time-out is 600 s.
    ASSERT_TRUE(child.runsToCleanExit(40s));

    const std::string out = child.standardOutput();
    EXPECT_NE(out.find(fmt::format("downloaded /images/logo.png: {} bytes of PNG ''", png.str().size())), std::string::npos) << out;
    EXPECT_NE(out.find("echoed hello"), std::string::npos) << out;
    // Nothing is raised once the program is leaving.
    EXPECT_EQ(out.find("request ended"), std::string::npos) << out;
    ASSERT_TRUE(server.waitForWebSockets([](const auto& records) { return records.size() == 1 && records[0].ended; }));
    EXPECT_EQ(server.webSockets()[0].closeCode, 1000);
    EXPECT_EQ(server.webSockets()[0].closeReason, "Normal closure");
    std::vector<std::string> targets;
    for (const LoopbackHttpServer::Request& request : server.requests())
        targets.push_back(request.target);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/logo.png", "/never", "/socket"}));
}

// Times the threads of a process went to sleep and were woken since they
// started: the voluntary context switches of each of its threads.
long wakeUps(pid_t pid)
{
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

TEST(Program, AnIdleProgramWakesAboutAsOftenAsItDraws)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-app-idle");
    ChildProcess child = windowed(dir);
    // An open audio device mixes on the library's own thread at the device's
    // period, whatever the program does: the program's wake-ups are counted
    // without one.
    audio_harness::writeWaveConfig(dir / "alsoft.conf", {});
    child.setEnv("ALSOFT_CONF", (dir / "alsoft.conf").string());
    child.setEnv("ALSOFT_DRIVERS", std::string("wave"));
    // Likewise the software GL driver rasterises each frame on threads of its
    // own: it draws on the program's thread instead.
    child.setEnv("LP_NUM_THREADS", std::string("0"));
    child.start();
    ASSERT_TRUE(child.waitForOutput(" is running\n", ProgramPatience)) << child.standardOutput()
                                                                 << child.standardError();
    // Into the loops, with the window open and nothing scheduled.
    ASSERT_FALSE(child.wait(1500ms).has_value()) << child.standardOutput() << child.standardError();

    // Drawing 60 frames a second takes a wake-up or two per frame (the frame's
    // end, and a round trip to the display in the swap); polling for nothing
    // took hundreds more. A loaded machine adds some (a display server that
    // answers in pieces), so the quietest of three spans counts: a polling
    // loop fills every span.
    const double limit = 3.0 * FrameLimiter::DefaultTargetFps;
    double quietest = 0;
    for (int span = 0; span < 3 && (span == 0 || quietest > limit); ++span) {
        const auto start = std::chrono::steady_clock::now();
        const long before = wakeUps(child.pid());
        ASSERT_FALSE(child.wait(2s).has_value()) << child.standardOutput() << child.standardError();
        const long after = wakeUps(child.pid());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double perSecond = static_cast<double>(after - before) / seconds;
        quietest = span == 0 ? perSecond : std::min(quietest, perSecond);
    }
    EXPECT_LE(quietest, limit);

    child.signal(SIGTERM);
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
    EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
}

// Threads of a process whose name starts with the prefix.
int threadsNamed(pid_t pid, std::string_view prefix)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with(prefix))
            ++count;
    }
    return count;
}

// The software rasterizer draws on the program's drawing thread unless the
// user chose a number of threads. The program's choice stays in its own
// environment, which never changes once threads run, and is left out of the
// programs it starts; the user's reaches them.
TEST(Program, RasterizesOnTheDrawingThreadUnlessTheUserChoseThreadsAndKeepsItsChoiceToItself)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    struct Case
    {
        std::optional<std::string> userValue;
        const char* scriptSees;
        const char* startedProgramSees;
        int rasterizerThreads;
    };
    const Case cases[] = {
        {std::nullopt, "0", "none", 0},
        {"2", "2", "2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userValue.value_or("unset"));
        TemporaryDirectory dir("zrc-app-rasterizer");
        std::ofstream(dir / "init.lua") << "g_logger.info('renderer ' .. g_graphics.getRenderer())\n"
                                           "g_logger.info('sees ' .. tostring(os.getenv('LP_NUM_THREADS')))\n"
                                           "g_platform.spawnProcess('/bin/sh', {'-c', 'printf %s "
                                           "\"${LP_NUM_THREADS-none}\" > seen.part && mv seen.part seen'})\n"
                                           "g_dispatcher.addEvent(function() g_logger.info('ready') end)\n";
        ChildProcess child = windowed(dir);
        child.setEnv("LP_NUM_THREADS", c.userValue);
        child.start();
        ASSERT_TRUE(child.waitForOutput("ready", ProgramPatience)) << child.standardOutput() << child.standardError();

        const std::string out = child.standardOutput();
        EXPECT_NE(out.find(std::string("sees ") + c.scriptSees + "\n"), std::string::npos) << out;
        // Only that renderer has the setting.
        if (out.find("renderer llvmpipe") != std::string::npos)
            EXPECT_EQ(threadsNamed(child.pid(), "llvmpipe"), c.rasterizerThreads);
        const auto deadline = std::chrono::steady_clock::now() + ProgramPatience;
        while (!std::filesystem::exists(dir / "seen") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(dir.read("seen"), c.startedProgramSees);

        child.signal(SIGTERM);
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value()) << "still running after SIGTERM";
        EXPECT_EQ(exit->code, 0) << child.standardOutput() << child.standardError();
    }
}

TEST(Program, ASignalEndsTheProcessWhileTheFatalErrorBoxIsUp)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // A work directory whose start script fails: the window exists, the
        // signal handler is installed, and the fatal line shows its box.
        TemporaryDirectory dir("zrc-app-fatal");
        std::ofstream(dir / "init.lua") << "error('broken start')\n";
        ChildProcess child = windowed(dir);
        child.start();
        ASSERT_TRUE(child.waitForError("FATAL ERROR: Unable to run script init.lua!", ProgramPatience))
            << child.standardOutput() << child.standardError();
        // The box waits for someone to close it.
        ASSERT_FALSE(child.wait(300ms).has_value()) << child.standardOutput() << child.standardError();

        child.signal(signalNumber);
        const auto exit = child.wait(10s);
        ASSERT_TRUE(exit.has_value()) << "the fatal-error box outlived the signal";
        EXPECT_FALSE(exit->exited) << "exit status " << exit->code;
        EXPECT_EQ(exit->code, signalNumber);
    }
}

TEST(Program, TheCrashReportBoxSwitchShowsOnlyTheBox)
{
    TemporaryDirectory dir("zrc-app-crashbox");
    ChildProcess headlessBox = headless(Program, {"--crash-report-box", "/home/u/crashreport.log"}, dir);
    headlessBox.start();
    const auto exit = headlessBox.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 0);
    // Not the application: no start line, no search for a work directory.
    EXPECT_EQ(headlessBox.standardOutput() + headlessBox.standardError(), "");

    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";
    ChildProcess box(Program, {"--crash-report-box", "/home/u/crashreport.log"}, dir.path().string(),
                     (dir / "box").string());
    box.start();
    // The box waits for someone to close it.
    EXPECT_FALSE(box.wait(500ms).has_value());
}

// What the sanitizers print when they catch something, a leak included.
bool hasSanitizerReport(const std::string& text)
{
    return text.find("Sanitizer") != std::string::npos || text.find("runtime error") != std::string::npos;
}

// os.exit ends the process at once with its status, from the start script as
// from an event while the loops run: what was written is kept, and no static
// object is destroyed under the other loop.
TEST(Program, OsExitEndsTheProcessWithItsStatus)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    struct Case
    {
        const char* what;
        const char* script;
        int status;
    };
    // The frame limits off: the main loop never sleeps while the event ends the process.
    const Case cases[] = {
        {"start script", "g_logger.info('leaving') os.exit(3)", 3},
        {"scheduled event",
         "g_app.setTargetFps(0) g_app.setMaxFps(0)\n"
         "g_dispatcher.scheduleEvent(function() g_logger.info('leaving') os.exit(false) end, 100)",
         1},
        {"event, no status, closing the state",
         "g_dispatcher.scheduleEvent(function() g_logger.info('leaving') os.exit(nil, true) end, 100)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory dir("zrc-app-osexit");
        dir.write("init.lua", c.script);
        ChildProcess child = windowed(dir);
        child.setEnv("ALSOFT_DRIVERS", std::string("null"));
        child.start();
        const auto exit = child.wait(ProgramPatience);
        ASSERT_TRUE(exit.has_value()) << child.standardOutput() << child.standardError();
        EXPECT_TRUE(exit->exited) << "ended by signal " << exit->code << child.standardError();
        EXPECT_EQ(exit->code, c.status) << child.standardOutput() << child.standardError();
        // An info line is still in the output buffer when the script ends the process.
        EXPECT_NE(child.standardOutput().find("leaving"), std::string::npos) << child.standardOutput();
        EXPECT_FALSE(hasSanitizerReport(child.standardError())) << child.standardError();
    }
}

// The program file of that name on PATH, or empty.
std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream entries(path ? path : "");
    for (std::string entry; std::getline(entries, entry, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(entry) / name;
        if (!entry.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// Destroys every top-level window of the display, as a user's window-closing
// tool destroys the program's; the display has no other client's.
void destroyTopLevelWindows(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count), 0);
    EXPECT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i)
        XDestroyWindow(display, children[i]);
    XFree(children);
    XSync(display, False);
    XCloseDisplay(display);
}

// How the display ends under the running program, and the error it logs.
struct DisplayEnd
{
    const char* name;
    bool serverEnds; // else another client destroys the window
    const char* error;
};

class ProgramDisplayEnd : public testing::TestWithParam<DisplayEnd>
{
};

// A lost display (the X server ended, the window destroyed by another client)
// ends the run as a close does: the terminate handlers run, the modules
// unload, the settings are saved; then the process reports the failure.
TEST_P(ProgramDisplayEnd, ShutsDownTheNormalWayAndExitsWithAFailure)
{
    const DisplayEnd& c = GetParam();
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty())
        GTEST_SKIP() << "needs Xvfb";

    TemporaryDirectory dir("zrc-app-displaylost");
    dir.write("init.lua", "g_resources.setupUserWriteDir('')\n"
                          "g_configs.loadSettings('/settings.zrml')\n"
                          "g_configs.getSettings():setValue('kept', 'yes')\n"
                          "g_app.onTerminate = function() g_logger.info('terminate handler ran') end\n"
                          "g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true)\n"
                          "g_modules.discoverModules()\n"
                          "g_modules.ensureModuleLoaded('probe')\n"
                          "g_dispatcher.scheduleEvent(function() g_logger.info('running') end, 100)\n");
    dir.write("modules/probe/probe.zrmod", "Module\n"
                                           "  name: probe\n"
                                           "  sandboxed: true\n"
                                           "  scripts: [probe]\n"
                                           "  @onUnload: terminate()\n");
    dir.write("modules/probe/probe.lua", "function terminate() g_logger.info('module unloaded') end\n");

    // A display of its own, numbered by the server: it writes the number once it accepts clients.
    ChildProcess server(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                        dir.path().string(), (dir / "xvfb").string());
    server.start();
    ASSERT_TRUE(server.waitForOutput("\n", ProgramPatience)) << server.standardError();
    const std::string display = ":" + server.standardOutput().substr(0, server.standardOutput().find('\n'));

    ChildProcess child = windowed(dir);
    child.setEnv("DISPLAY", display);
    child.setEnv("ALSOFT_DRIVERS", std::string("null"));
    child.start();
    ASSERT_TRUE(child.waitForOutput("running", ProgramPatience)) << child.standardOutput() << child.standardError();

    // The server is ended the orderly way, so that it leaves no lock file behind.
    if (c.serverEnds) {
        server.signal(SIGTERM);
        ASSERT_TRUE(server.wait(10s).has_value());
    } else {
        destroyTopLevelWindows(display);
    }
    const auto exit = child.wait(ProgramPatience);
    if (!c.serverEnds) {
        server.signal(SIGTERM);
        ASSERT_TRUE(server.wait(10s).has_value());
    }
    ASSERT_TRUE(exit.has_value()) << "still running without its display";
    EXPECT_TRUE(exit->exited) << "ended by signal " << exit->code << child.standardError();
    EXPECT_EQ(exit->code, EXIT_FAILURE) << child.standardOutput() << child.standardError();

    const std::string out = child.standardOutput();
    const size_t lost = out.find(c.error);
    ASSERT_NE(lost, std::string::npos) << out;
    EXPECT_NE(out.find("terminate handler ran", lost), std::string::npos) << out;
    EXPECT_NE(out.find("module unloaded", lost), std::string::npos) << out;
    // Nothing on the way out asks about the window that is gone (a frame
    // swapped before the program learnt of it may still be refused).
    EXPECT_EQ(out.find("BadWindow"), std::string::npos) << out;
    EXPECT_NE(dir.read("settings.zrml").find("kept: yes"), std::string::npos) << dir.read("settings.zrml");
    EXPECT_FALSE(hasSanitizerReport(child.standardError())) << child.standardError();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramDisplayEnd, testing::Values(
    DisplayEnd{"ServerEnds", true, "Lost the connection to the X display"},
    DisplayEnd{"WindowDestroyed", false, "The window was destroyed by another X client"}),
    [](const testing::TestParamInfo<DisplayEnd>& info) { return std::string(info.param.name); });

// The process whose command line is exactly these arguments, or 0.
pid_t findProcess(const std::vector<std::string>& args)
{
    std::string wanted;
    for (const std::string& arg : args)
        wanted += arg + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends while it is read fails the read: it is not the one wanted.
        std::string cmdline;
        try {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (cmdline == wanted)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

TEST(Program, ACrashLeavesAReportAndAFreshCopyOfTheProgramShowsTheBox)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs a display (Xvfb)";

    TemporaryDirectory dir("zrc-app-crash");
    ChildProcess child = windowed(dir);
    child.setEnv("ASAN_OPTIONS", std::string("handle_segv=0:detect_leaks=0"));
    child.start();
    ASSERT_TRUE(child.waitForOutput("Startup options:", ProgramPatience))
        << child.standardOutput() << child.standardError();

    child.signal(SIGSEGV);
    const auto exit = child.wait(ProgramPatience);
    ASSERT_TRUE(exit.has_value());
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->code, SIGSEGV);
    EXPECT_NE(dir.read("crashreport.log").find("exception: Unknown exception (0x0000000B)\n"), std::string::npos)
        << dir.read("crashreport.log");

    pid_t box = 0;
    for (int i = 0; i < 500 && box == 0; ++i) {
        box = findProcess({Program, "--crash-report-box", dir.slashed() + "crashreport.log"});
        if (box == 0)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(box, 0) << "no box";
    ::kill(box, SIGKILL);
}

}
