// The whole lifecycle of g_app: init, the two loops, terminate, shutdown. It
// can run once per process (the dispatchers and the worker pool do not come
// back after shutdown), so each scenario runs in a fresh copy of this test
// program, and reports a broken expectation through its exit status.
#include "framework/app/ApplicationDrawEvents.h"
#include "framework/app/GraphicalApplication.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/core/stdext/Time.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/net/Connection.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/Platform.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "support/OggVorbisWriter.h"
#include "support/TemporaryDirectory.h"

#include "ScenarioExpect.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

void runLua(const std::string& code)
{
    g_lua.loadBuffer(code, "=scenario");
    g_lua.protectedCall(0, 0);
}

bool logContains(Fw::LogLevel level, const std::string& text)
{
    for (const LogMessage& line : g_logger.getHistory()) {
        if (line.level == level && line.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Which thread saw what, at one moment of the run.
struct Snapshot
{
    std::string tag;
    int16_t thread;
    int16_t logicThread;
    int16_t owner;
    bool running;
    int64_t millis;
};

std::mutex s_mutex;
std::vector<Snapshot> s_snapshots;

void takeSnapshot(const std::string& tag)
{
    std::lock_guard lock(s_mutex);
    s_snapshots.push_back({tag, stdext::currentThreadId(), Application::logicThreadId.load(),
                           LuaInterface::ownerThreadId.load(), g_app.isRunning(), stdext::steadyMillis()});
}

Snapshot snapshot(const std::string& tag)
{
    std::lock_guard lock(s_mutex);
    for (const Snapshot& s : s_snapshots) {
        if (s.tag == tag)
            return s;
    }
    expect(false, "no snapshot " + tag);
    return {};
}

int count(const std::string& tag)
{
    std::lock_guard lock(s_mutex);
    int n = 0;
    for (const Snapshot& s : s_snapshots)
        n += s.tag == tag;
    return n;
}

// Native functions the scenario's scripts call.
void bindTestFunctions()
{
    g_lua.setGlobalFunction("snapshot", [](LuaInterface* lua) {
        takeSnapshot(lua->toString(1));
        return 0;
    });
    g_lua.setGlobalFunction("exitApp", [](LuaInterface*) {
        g_app.exit();
        return 0;
    });
    g_lua.setGlobalFunction("raiseSigterm", [](LuaInterface*) {
        std::raise(SIGTERM);
        return 0;
    });
}

// Runs the action on the logic thread once the loops run; the first polls of
// run happen on the main thread, and window creation may make them late.
void whenLoopsRun(std::function<void()> action)
{
    g_dispatcher.scheduleEvent([action] {
        if (g_app.isRunning() && Application::logicThreadId.load() == stdext::currentThreadId())
            action();
        else
            whenLoopsRun(action);
    }, 20);
}

class GameDrawEvents final : public ApplicationDrawEvents
{
public:
    void preloadFrame() override {}
    void drawPool(DrawPoolType) override {}
    bool canDrawPool(DrawPoolType) override { return false; }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return true; }
    void onAsyncTextureLoadingChanged(bool enabled) override { told.push_back(enabled); }
    void doMapScreenshot(std::string fileName) override { screenshots.push_back(fileName); }

    std::vector<bool> told;
    std::vector<std::string> screenshots;
};

void initApp(std::vector<std::string> args, std::shared_ptr<ApplicationDrawEvents> events = nullptr)
{
    // As main does before the application starts.
    g_resources.init(args[0].c_str());
    g_app.init(args, std::make_unique<GraphicalApplicationContext>(32, std::move(events)));
    bindTestFunctions();
    // The table the framework's script registration will provide.
    runLua("g_app = g_app or {}");
}

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

class ApplicationLifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs a display (Xvfb)";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

int orderAndThreadsScenario()
{
    std::vector<std::string> steps;
    g_app.setStepObserver([&steps](std::string_view step) { steps.emplace_back(step); });

    auto events = std::make_shared<GameDrawEvents>();
    initApp({"prog", "--encrypt", "hunter2", "--x-mobile-y"}, events);
    expect(g_app.getStartupOptions() == " --encrypt hunter2 --x-mobile-y", "startup options kept as given");
    expect(logContains(Fw::LogInfo, "Startup options:  --encrypt *** --x-mobile-y"), "masked startup options logged");
    expect(!logContains(Fw::LogInfo, "hunter2"), "password never logged");
    expect(g_platform.getDevice().type == Platform::Mobile && g_platform.getDevice().os == Platform::Android,
           "-mobile inside an argument makes a mobile device");
    expect(g_lua.hasState(), "script engine initialised");
    expect(g_app.getDrawEvents() == events, "draw events taken from the context");

    // Protobuf assets force asynchronous texture building on.
    g_app.setLoadingAsyncTexture(false);
    expect(g_app.isLoadingAsyncTexture() && events->told == std::vector<bool>{true}, "async textures forced on");
    g_app.doMapScreenshot("map.png");
    expect(events->screenshots == std::vector<std::string>{"map.png"}, "map screenshot forwarded");

    runLua("g_app = { onRun = function() snapshot('onRun') end,\n"
           "          onTerminate = function() snapshot('onTerminate') end }");
    takeSnapshot("main");
    static bool soundOnInLoop = false;
    whenLoopsRun([] {
        takeSnapshot("loop");
        soundOnInLoop = g_sounds.isAudioEnabled();
        g_app.exit();
    });

    g_app.run();
    takeSnapshot("after run");
    expect(!g_app.isStopping(), "stopping cleared when run returns");
    g_app.terminate();
    g_app.shutdown();

    const int16_t mainThread = snapshot("main").thread;
    expect(mainThread == Application::mainThreadId.load(), "static initialisation recorded the main thread");
    const Snapshot onRun = snapshot("onRun");
    expect(onRun.thread == mainThread && onRun.owner == -1 && onRun.logicThread == -1 && !onRun.running,
           "onRun on the main thread, before the loops own the scripts");
    const Snapshot loop = snapshot("loop");
    expect(loop.thread != mainThread && loop.logicThread == loop.thread && loop.owner == loop.thread && loop.running,
           "the logic thread owns the scripts while the loops run");
    const Snapshot after = snapshot("after run");
    expect(after.logicThread == -1 && after.owner == -1 && !after.running, "thread ids are -1 after the loops");
    const Snapshot onTerminate = snapshot("onTerminate");
    expect(onTerminate.thread == mainThread && onTerminate.owner == -1, "onTerminate on the main thread");

    const std::vector<std::string> expected = {
        "signal handlers", "crash handler", "locale", "dispatchers", "startup options", "configs", "lua", "script api",
        "proxy manager", "window", "window callbacks", "mouse", "ui", "graphics", "image loader", "draw pools", "resize",
        "sound device", "frame limiters", "hide window", "onTerminate", "last poll", "dispatchers shutdown", "modules",
        "lua garbage collection", "particles", "html", "ui", "network", "configs", "resources", "lua", "proxy manager", "worker pool",
        "signal handlers", "sound release", "mouse release", "draw pools release", "graphics release", "window release",
    };
    std::string seen;
    for (const std::string& step : steps)
        seen += step + "; ";
    expect(steps == expected, "lifecycle order, seen: " + seen);

    expect(soundOnInLoop, "the sound device opened by init plays while the loops run");
    expect(!g_sounds.isAudioEnabled(), "the sound device released by shutdown");
    expect(!g_lua.hasState(), "script state closed by shutdown");
    expect(g_threadPool == nullptr, "worker pool destroyed by shutdown");
    expect(g_app.isTerminated(), "terminated after shutdown");
    struct sigaction action = {};
    sigaction(SIGTERM, nullptr, &action);
    expect(action.sa_handler == SIG_DFL, "SIGTERM handler restored");
    sigaction(SIGINT, nullptr, &action);
    expect(action.sa_handler == SIG_DFL, "SIGINT handler restored");
    // Nothing is accepted once the dispatchers are shut down.
    bool ran = false;
    g_dispatcher.addEvent([&ran] { ran = true; });
    g_dispatcher.poll();
    expect(!ran, "dispatcher refuses work after terminate");

    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, StartsAndStopsItsServicesInOrderAndHandsTheScriptsToTheLogicThread)
{
    EXPECT_EXIT(std::exit(orderAndThreadsScenario()), testing::ExitedWithCode(0), "scenario passed");
}

int fpsScenario()
{
    initApp({"prog"});
    expect(g_app.getStartupOptions().empty() && !logContains(Fw::LogInfo, "Startup options"),
           "no start-up options without arguments");
    runLua("fpsCalls = 0\n"
           "g_app.onFps = function(fps)\n"
           "  assert(type(fps) == 'number' and fps > 0, 'fps is a positive number')\n"
           "  snapshot('onFps')\n"
           "  fpsCalls = fpsCalls + 1\n"
           "  if fpsCalls == 2 then exitApp() end\n"
           "end");
    takeSnapshot("main");
    g_app.run();

    expect(count("onFps") == 2, "onFps raised until the handler exited");
    const Snapshot fps = snapshot("onFps");
    expect(fps.thread != snapshot("main").thread && fps.owner == fps.thread, "onFps raised on the logic thread");
    // Once a second: the reports are counted a second apart and handled at the
    // logic loop's next poll, a few milliseconds later at most.
    int64_t first = 0, second = 0;
    {
        std::lock_guard lock(s_mutex);
        for (const Snapshot& s : s_snapshots) {
            if (s.tag == "onFps")
                (first == 0 ? first : second) = s.millis;
        }
    }
    expect(second - first >= 950 && second - first < 2000, "onFps once a second, apart by " + std::to_string(second - first) + " ms");
    // The default drawing target of 60 limits the logic loop to 500 after the first second.
    expect(g_app.getProcessingLimiter().getTargetFps() == 500, "logic loop limited to 500");
    expect(g_app.getFps() > 0 && g_app.getProcessingFps() > 0, "both loops counted their frames");

    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, ReportsTheFrameRateToScriptsOnceASecond)
{
    EXPECT_EXIT(std::exit(fpsScenario()), testing::ExitedWithCode(0), "scenario passed");
}

// Draw events of a game session that is on: every pool is wanted, and each
// preparation is noted with the thread it ran on. Each draws something new,
// so that its pool publishes, except the map: a map that stays the same is
// drawn into its frame buffer once, and then only its companions wait for the
// main thread. The light waits for the map of its own frame: the map is drawn
// beside the pool tasks, not after them.
class OnlineDrawEvents final : public ApplicationDrawEvents
{
public:
    // Preparations are noted by pool type; the per-frame preload after them.
    static constexpr size_t Preload = LAST;

    struct Seen
    {
        int count = 0;
        std::set<int16_t> threads;
    };

    void preloadFrame() override { note(Preload); }
    void drawPool(DrawPoolType type) override
    {
        if (type == LIGHT)
            waitForTheMapOfThisFrame();
        const int n = note(type);
        if (type == MAP) {
            std::lock_guard lock(m_mutex);
            m_lastMapFrame = m_seen[Preload].count;
        }
        const int x = type == MAP ? 0 : n % 64;
        g_drawPool.preDraw(type, [x] { g_drawPool.addFilledRect(Rect(x, 0, 4, 4), Color::red); });
    }
    bool canDrawPool(DrawPoolType) override { return true; }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return false; }
    void onAsyncTextureLoadingChanged(bool) override {}
    void doMapScreenshot(std::string) override {}

    Seen seen(size_t step) const
    {
        std::lock_guard lock(m_mutex);
        return m_seen[step];
    }
    bool lightWaitedInVain() const { return m_lightWaitedInVain; }

    int note(size_t step)
    {
        std::lock_guard lock(m_mutex);
        Seen& seen = m_seen[step];
        seen.threads.insert(stdext::currentThreadId());
        return ++seen.count;
    }

private:
    // The logic thread waits for this task before its next frame: the frame
    // cannot move on meanwhile.
    void waitForTheMapOfThisFrame()
    {
        const auto mapDrawn = [this] {
            std::lock_guard lock(m_mutex);
            return m_lastMapFrame == m_seen[Preload].count;
        };
        const int64_t giveUp = stdext::steadyMillis() + 10000;
        while (!mapDrawn() && stdext::steadyMillis() < giveUp)
            stdext::sleepMillis(1);
        if (!mapDrawn())
            m_lightWaitedInVain = true;
    }

    mutable std::mutex m_mutex;
    Seen m_seen[LAST + 1];
    int m_lastMapFrame = -1;
    std::atomic<bool> m_lightWaitedInVain{false};
};

// The interface pool draws the widget tree: this widget notes each of its
// preparations and draws something new each time, so that the pool publishes.
class NotedWidget final : public UIWidget
{
public:
    explicit NotedWidget(std::shared_ptr<OnlineDrawEvents> events) : m_events(std::move(events)) {}
    void drawSelf(DrawPoolType pane) override
    {
        if (pane != FOREGROUND_UI)
            return;
        const int n = m_events->note(FOREGROUND_UI);
        g_drawPool.addFilledRect(Rect(n % 64, 0, 4, 4), Color::red);
    }

private:
    std::shared_ptr<OnlineDrawEvents> m_events;
};

// Waits, polling, until the condition holds; false when it did not within
// the deadline.
bool waitUntil(const std::function<bool()>& condition, int64_t deadlineMillis = 30000)
{
    const int64_t giveUp = stdext::steadyMillis() + deadlineMillis;
    while (!condition()) {
        if (stdext::steadyMillis() > giveUp)
            return false;
        stdext::sleepMillis(1);
    }
    return true;
}

// Online, the logic loop prepares the interface and the map's companion pools
// on the worker pool and the map on its own thread, each pool again only
// once the main thread took what it published before; the loops drive this by
// themselves, with no event of the test's to wake them.
int onlineFrameScenario()
{
    auto events = std::make_shared<OnlineDrawEvents>();
    initApp({"prog"}, events);
    g_app.setOnlineTest([] { return true; });
    g_lua.registerClass<NotedWidget, UIWidget>();
    auto noted = std::make_shared<NotedWidget>(events);
    noted->setRect(Rect(0, 0, 100, 100));
    g_ui.getRootWidget()->addChild(noted);
    const DrawPoolType pools[] = {MAP, LIGHT, FOREGROUND_MAP, FOREGROUND_UI};
    const auto counts = [&] {
        std::vector<int> all;
        for (const DrawPoolType type : pools)
            all.push_back(events->seen(type).count);
        return all;
    };

    std::thread checker([&] {
        expect(waitUntil([&] {
                   return g_app.isRunning() && events->seen(OnlineDrawEvents::Preload).count >= 3 &&
                          std::ranges::all_of(pools, [&](DrawPoolType type) { return events->seen(type).count >= 3; });
               }),
               "every pool prepared again and again");

        // The main thread held, what it has not taken stays pending: a pending
        // pool is not prepared again, nor, while part of the map's group
        // waits, the rest of the group. The logic loop's frames are woken by
        // events of the test's; each frame() returns once the frame in which
        // its event ran has begun, so all frames before it are over.
        const auto frame = [&] {
            std::atomic<int> preloads{-1};
            g_dispatcher.addEvent([&] { preloads = events->seen(OnlineDrawEvents::Preload).count; });
            expect(waitUntil([&] {
                       return preloads >= 0 && events->seen(OnlineDrawEvents::Preload).count > preloads;
                   }),
                   "a logic frame after an event");
        };
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        g_mainDispatcher.addEvent([&] {
            held = true;
            waitUntil([&] { return released.load(); });
        });
        expect(waitUntil([&] { return held.load(); }), "the main thread held");
        // Whatever could still be prepared is prepared and waits.
        frame();
        frame();
        expect(std::ranges::any_of(pools, [](DrawPoolType type) { return g_drawPool.hasPendingDraw(type); }),
               "pools wait for the main thread");
        const std::vector<int> whileHeld = counts();
        for (int i = 0; i < 5; ++i)
            frame();
        expect(counts() == whileHeld, "no pending pool prepared again");

        // Released, the main thread takes the pools and the logic loop goes on
        // preparing them, woken by nothing else.
        released = true;
        expect(waitUntil([&] {
                   const std::vector<int> now = counts();
                   for (size_t i = 0; i < now.size(); ++i) {
                       if (now[i] < whileHeld[i] + 3)
                           return false;
                   }
                   return true;
               }),
               "the pools prepared again once taken");
        g_dispatcher.addEvent([] { g_app.exit(); });
    });
    g_app.run();
    checker.join();

    const int16_t logic = events->seen(OnlineDrawEvents::Preload).threads.empty()
        ? -1
        : *events->seen(OnlineDrawEvents::Preload).threads.begin();
    const int16_t main = Application::mainThreadId.load();
    expect(events->seen(OnlineDrawEvents::Preload).threads.size() == 1 && logic != main,
           "the frames preloaded on the logic thread");
    expect(events->seen(MAP).threads == std::set<int16_t>{logic}, "the map prepared on the logic thread");
    for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP, FOREGROUND_UI}) {
        const std::set<int16_t> threads = events->seen(type).threads;
        expect(!threads.contains(logic) && !threads.contains(main),
               "pool " + std::to_string(type) + " prepared on the worker pool");
    }
    expect(!events->lightWaitedInVain(), "the map drawn while the light's task ran");

    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, OnlineTheMapIsPreparedOnTheLogicThreadBesideThePoolTasks)
{
    EXPECT_EXIT(std::exit(onlineFrameScenario()), testing::ExitedWithCode(0), "scenario passed");
}

// A loopback port that takes connections into its backlog and never answers.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        expect(m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(m_fd, 4) == 0 &&
                   ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0,
               "a loopback listener");
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// The steps of a logic poll ask for the next one while they have work, and
// only then: the loop waits on nothing else for sound and the network.
int nextPollScenario()
{
    initApp({"prog"});
    TemporaryDirectory dir("zrc-app-nextpoll");
    dir.write("tone.ogg", ogg_fixture::encodeSine(1, 48000, 96000));
    expect(g_resources.addSearchPath(dir.slashed()), "sound directory mounted");

    // One logic poll on this thread: how far ahead of now its steps asked
    // for the next one.
    NextPoll& next = g_dispatcher.nextPoll();
    const auto askedAhead = [&next] {
        next.sleep(0, 0); // forgets what was asked before
        g_app.poll();
        const int64_t now = stdext::steadyMicros();
        return next.sleepEnd(now) - now;
    };
    // Nothing asking for a poll is a state the loop settles into: work that
    // was under way (a handler's completion, a load) may still ask once, so
    // the idle checks poll until quiet, within a generous bound.
    const auto askedAheadOnceQuiet = [&askedAhead] {
        int64_t ahead = askedAhead();
        const int64_t giveUp = stdext::steadyMicros() + 10'000'000;
        while (ahead <= 1'000'000 && stdext::steadyMicros() < giveUp) {
            stdext::sleepMillis(1);
            ahead = askedAhead();
        }
        return ahead;
    };
    const int64_t idle = askedAheadOnceQuiet();
    expect(idle > 1'000'000, "nothing asks for a poll within a second, asked " + std::to_string(idle) + " us ahead");

    // A connection under way, the socket unwatched by the wait: the next
    // poll at once (the loop's cap paces it).
    SilentListener listener;
    auto connection = std::make_shared<Connection>();
    connection->connect("127.0.0.1", listener.port(), [] {});
    // Bounded by time, not by a count of polls: a loaded machine may take
    // many polls to resolve and connect.
    const int64_t connectBy = stdext::steadyMicros() + 30'000'000;
    while (!connection->isConnected() && stdext::steadyMicros() < connectBy) {
        expect(askedAhead() <= 0, "the network asks for the next poll at once while it connects");
        stdext::sleepMillis(1);
    }
    expect(connection->isConnected(), "connected to the listener");
    expect(askedAhead() <= 0, "the network asks for the next poll at once while connected");
    connection->close();
    connection.reset();
    expect(askedAheadOnceQuiet() > 1'000'000, "a closed connection asks for nothing");

    // A running particle effect: its next step, and nothing once it is gone.
    dir.write("dots.zrps", "Particle\n  name: dot\n  duration: 100\n"
                           "Effect\n  name: burst\n  System\n    Emitter\n"
                           "      particle-type: dot\n      burst-count: 1\n      duration: 0\n");
    expect(g_particles.importParticle("/dots"), "particle document read");
    const ParticleEffectPtr effect = g_particles.createEffect("burst");
    expect(effect != nullptr, "the effect runs");
    const int64_t stepping = askedAhead();
    expect(stepping <= static_cast<int64_t>(ParticleSystem::Step * 1'000'000) + 1000,
           "a running effect asks for its next step, asked " + std::to_string(stepping) + " us ahead");
    expect(g_particles.removeEffect(effect), "the effect is removed");
    expect(askedAheadOnceQuiet() > 1'000'000, "no running effect asks for nothing");

    // A sound playing: the sound poll's interval.
    expect(g_sounds.isAudioEnabled(), "the sound device is open");
    expect(g_sounds.play("/tone.ogg", 0, 0, 0) != nullptr, "the tone plays");
    const int64_t playing = askedAhead();
    expect(playing <= SoundManager::PollInterval * 1000,
           "a playing sound asks for its poll interval, asked " + std::to_string(playing) + " us ahead");

    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, TheLogicPollAsksForTheNextOneOnlyWhileSoundParticlesOrTheNetworkHaveWork)
{
    EXPECT_EXIT(std::exit(nextPollScenario()), testing::ExitedWithCode(0), "scenario passed");
}

// A task still running on a worker when the application shuts down reads
// files through the resource manager: it must finish before the files go.
int workerTaskAtShutdownScenario()
{
    initApp({"prog"});
    TemporaryDirectory dir("zrc-app-worker-shutdown");
    dir.write("late.txt", "still here");
    expect(g_resources.addSearchPath(dir.slashed()), "directory mounted");
    static std::string readByTask;
    std::atomic<bool> started{false};
    g_threadPool->detach([&started] {
        started = true;
        // Long enough for the shutdown to reach the resources without the wait.
        stdext::sleepMillis(300);
        readByTask = g_resources.readFileContents("/late.txt");
    });
    while (!started)
        stdext::sleepMillis(1);
    g_app.terminate();
    g_app.shutdown();
    expect(readByTask == "still here", "the task read its file, got '" + readByTask + "'");
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, ShutdownLetsWorkerTasksFinishBeforeTheFilesGo)
{
    EXPECT_EXIT(std::exit(workerTaskAtShutdownScenario()), testing::ExitedWithCode(0), "scenario passed");
}

int signalScenario()
{
    initApp({"prog"});
    runLua("closeCalls = 0\n"
           "g_app.onClose = function() snapshot('onClose') return true end");
    // Only one signal, from inside a running script: a second one, while this
    // request waits or after it was refused, ends the process (see the
    // program's tests).
    whenLoopsRun([] {
        try {
            runLua("raiseSigterm() snapshot('after the signal')");
        } catch (const LuaException&) {
            takeSnapshot("script failed");
        }
        g_dispatcher.scheduleEvent([] {
            takeSnapshot("check");
            g_app.exit();
        }, 500);
    });
    g_app.run();

    expect(count("after the signal") == 1 && count("script failed") == 0, "the running script goes on");
    expect(count("onClose") == 1, "a signal posts one close request, got " +
                                      std::to_string(count("onClose")));
    {
        std::lock_guard lock(s_mutex);
        const auto tagged = [](const char* tag) {
            return std::find_if(s_snapshots.begin(), s_snapshots.end(),
                                [tag](const Snapshot& s) { return s.tag == tag; });
        };
        expect(tagged("after the signal") < tagged("onClose"), "the close waits for the script to end");
    }
    expect(snapshot("onClose").owner == snapshot("onClose").thread, "the close runs on the logic thread");
    expect(count("check") == 1, "a close handler answering true keeps the application running");

    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, SignalsPostOneCloseRequest)
{
    EXPECT_EXIT(std::exit(signalScenario()), testing::ExitedWithCode(0), "scenario passed");
}

// Exits once a snapshot whose tag starts with the prefix was taken, or after
// a minute without one.
void exitOnceSnapshotTaken(const std::string& prefix, int checksLeft = 3000)
{
    g_dispatcher.scheduleEvent([prefix, checksLeft] {
        std::unique_lock lock(s_mutex);
        const bool taken = std::any_of(s_snapshots.begin(), s_snapshots.end(),
                                       [&prefix](const Snapshot& s) { return s.tag.starts_with(prefix); });
        lock.unlock();
        if (taken || checksLeft == 0)
            g_app.exit();
        else
            exitOnceSnapshotTaken(prefix, checksLeft - 1);
    }, 20);
}

int windowResizeScenario()
{
    initApp({"prog"});
    // The root's layout is placed again while the resize runs.
    runLua("local root = g_ui.getRootWidget()\n"
           "root:setLayout(UIVerticalLayout.create(root))\n"
           "root.onLayoutUpdate = function(self)\n"
           "  snapshot('layout ' .. self:getWidth() .. ' ' .. tostring(g_app.isOnInputEvent()))\n"
           "end");
    whenLoopsRun([] {
        g_window.resize(Size(640, 500));
        exitOnceSnapshotTaken("layout 640 ");
    });
    g_app.run();

    expect(count("layout 640 true") == 1 && count("layout 640 false") == 0,
           "the resize's handlers run as input handlers");
    expect(!g_app.isOnInputEvent(), "no longer handling input after the resize");
    g_app.terminate();
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, AWindowResizeRunsItsHandlersAsInput)
{
    EXPECT_EXIT(std::exit(windowResizeScenario()), testing::ExitedWithCode(0), "scenario passed");
}

int exitFromOnRunScenario()
{
    initApp({"prog"});
    // exit from onRun stops the loops before the first frame; a signal that
    // arrives while the application is stopping is ignored.
    runLua("g_app.onRun = function() exitApp() raiseSigterm() end\n"
           "g_app.onClose = function() snapshot('onClose') return true end\n"
           "g_app.onFps = function() snapshot('onFps') end");
    g_dispatcher.addEvent([] {}); // queued before run: runs in the first polls
    g_app.run();
    expect(!g_app.isRunning() && !g_app.isStopping(), "flags cleared");
    g_app.terminate();
    expect(count("onClose") == 0, "a signal while stopping is ignored");
    expect(count("onFps") == 0, "no frame rate before the first second");
    g_app.shutdown();
    std::fprintf(stderr, "scenario passed\n");
    return 0;
}

TEST_F(ApplicationLifecycle, ExitFromOnRunStopsBeforeTheFirstFrame)
{
    EXPECT_EXIT(std::exit(exitFromOnRunScenario()), testing::ExitedWithCode(0), "scenario passed");
}

int failingEventScenario()
{
    initApp({"prog"});
    whenLoopsRun([] { throw std::runtime_error("event failed"); });
    std::string caught;
    try {
        g_app.run();
    } catch (const std::runtime_error& e) {
        caught = e.what();
    }
    expect(caught == "event failed", "the logic loop's exception leaves run");
    expect(!g_app.isRunning() && !g_app.isStopping(), "flags cleared");
    expect(Application::logicThreadId.load() == -1 && LuaInterface::ownerThreadId.load() == -1, "thread ids reset");
    std::fprintf(stderr, "scenario passed\n");
    std::fflush(stderr);
    // The process would end here through the runtime; the test ends it plainly.
    std::_Exit(0);
}

TEST_F(ApplicationLifecycle, AnExceptionInTheLogicLoopEndsBothLoops)
{
    EXPECT_EXIT(failingEventScenario(), testing::ExitedWithCode(0), "scenario passed");
}

int hiddenWindowScenario()
{
    initApp({"prog"});
    runLua("g_app.onFps = function() snapshot('onFps') end");
    static std::atomic<int64_t> hiddenSince{0};
    whenLoopsRun([] {
        // Unmapped from outside the program, as a user's minimise does.
        Display* display = XOpenDisplay(nullptr);
        expect(display != nullptr, "second display connection");
        XUnmapWindow(display, static_cast<X11Window&>(g_window).getWindowId());
        XCloseDisplay(display);
        // The main loop sees the unmap when it gets to it, which a loaded
        // machine may delay: go on once the window reports itself hidden.
        const int64_t giveUp = stdext::steadyMillis() + 30000;
        auto whenHidden = std::make_shared<std::function<void()>>();
        *whenHidden = [whenHidden, giveUp] {
            if (g_window.isVisible() && stdext::steadyMillis() < giveUp) {
                g_dispatcher.scheduleEvent([whenHidden] { (*whenHidden)(); }, 50);
                return;
            }
            // A frame rate the main loop posted just before it hid may still
            // arrive: the checks start a moment later.
            g_dispatcher.scheduleEvent([whenHidden] {
                takeSnapshot("hidden");
                hiddenSince = stdext::steadyMillis();
                // While the window is hidden the logic poll runs the text dispatcher.
                g_textDispatcher.addEvent([] { takeSnapshot("text"); });
                g_dispatcher.scheduleEvent([whenHidden] {
                    takeSnapshot("check");
                    *whenHidden = nullptr; // ends the cycle the closure keeps with itself
                    g_app.exit();
                }, 1500);
            }, 300);
        };
        g_dispatcher.scheduleEvent([whenHidden] { (*whenHidden)(); }, 50);
    });
    g_app.run();

    expect(!g_window.isVisible(), "window hidden");
    expect(count("text") == 1 && snapshot("text").thread == snapshot("hidden").thread,
           "text dispatcher polled by the logic loop");
    {
        std::lock_guard lock(s_mutex);
        for (const Snapshot& s : s_snapshots)
            expect(s.tag != "onFps" || s.millis < hiddenSince, "no frame rate while hidden");
    }
    expect(count("check") == 1, "the logic loop keeps polling while hidden");
    std::fprintf(stderr, "scenario passed\n");
    std::fflush(stderr);
    std::_Exit(0);
}

TEST_F(ApplicationLifecycle, AHiddenWindowKeepsTheLogicPollingWithoutDrawing)
{
    EXPECT_EXIT(hiddenWindowScenario(), testing::ExitedWithCode(0), "scenario passed");
}

// Something static the main loop uses every frame, as the frame limiter uses
// its clock. Made after everything else, it is the first static object that
// exit() destroys; its destructor then lets the main loop reach it once more,
// as the loop would while exit() went on destroying the rest.
class MainLoopProbe
{
public:
    ~MainLoopProbe()
    {
        m_alive = false;
        for (int i = 0; i < 10000 && !m_reachedAfterDestruction; ++i)
            stdext::sleepMillis(1);
    }
    void use()
    {
        if (m_alive)
            return;
        m_reachedAfterDestruction = true;
        std::fprintf(stderr, "the main loop used a destroyed static object\n");
        std::fflush(stderr);
        std::_Exit(99);
    }

private:
    std::atomic<bool> m_alive{true};
    std::atomic<bool> m_reachedAfterDestruction{false};
};

struct ProcessEndCase
{
    const char* what;
    std::function<void()> end; // run on the logic thread while the loops run
    int status;
    const char* output;
};

int endWhileTheLoopsRunScenario(const ProcessEndCase& endCase)
{
    initApp({"prog"});
    static MainLoopProbe probe;
    g_mainDispatcher.cycleEvent([] { probe.use(); }, 1);
    whenLoopsRun(endCase.end);
    g_app.run();
    expect(false, "the process outlived the loops");
    return 0;
}

// Whichever thread ends the process while the loops run, the other threads
// never meet a destroyed static object: the process ends without destroying any.
TEST_F(ApplicationLifecycle, EndingTheProcessFromAnyThreadDestroysNothingTheLoopsStillUse)
{
    const ProcessEndCase cases[] = {
        {"os.exit from a scheduled event",
         [] { runLua("g_dispatcher.scheduleEvent(function() io.stderr:write('leaving\\n') os.exit(3) end, 10)"); }, 3,
         "leaving"},
        {"os.exit(false) from the logic thread", [] { runLua("os.exit(false, true)"); }, 1, ""},
        {"a fatal line on the logic thread", [] { g_logger.fatal("the logic gave up"); }, 255,
         "FATAL ERROR: the logic gave up"},
        {"a fatal line on another thread",
         [] { std::thread([] { g_logger.fatal("a worker gave up"); }).detach(); }, 255,
         "FATAL ERROR: a worker gave up"},
    };
    for (const ProcessEndCase& endCase : cases) {
        SCOPED_TRACE(endCase.what);
        EXPECT_EXIT(endWhileTheLoopsRunScenario(endCase), testing::ExitedWithCode(endCase.status), endCase.output);
    }
}

}
