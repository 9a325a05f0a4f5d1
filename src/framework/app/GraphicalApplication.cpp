#include "framework/app/GraphicalApplication.h"

#include "framework/app/ApplicationDrawEvents.h"
#include "framework/app/FrameCheck.h"
#include "framework/core/Clock.h"
#include "framework/core/Color.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/core/stdext/ThreadId.h"
#include "framework/core/stdext/Time.h"
#include "framework/core/WorkerPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/TextureManager.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/lua/LuaInterface.h"
#include "framework/modules/ModuleManager.h"
#include "framework/net/Crypt.h"
#include "framework/platform/InputEvent.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "framework/sound/WidgetSounds.h"
#include "framework/ui/html/HtmlManager.h"
#include "framework/ui/Mouse.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIPoolDrawTarget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

GraphicalApplication g_app;

namespace {

// A hidden window: both loops poll at least this often and nothing is drawn.
constexpr int64_t HiddenWindowSleepMicros = 10000;
// The logic loop's limit while drawing is limited.
constexpr uint16_t LimitedProcessingFps = 500;
// The display's rate where the window cannot tell it.
constexpr uint16_t UnknownDisplayFps = 60;
// Below this drawing rate, drawing may be simplified.
constexpr uint16_t OptimizationFpsThreshold = 58;

// The widget tree records into the selected pool while the pools run.
UIPoolDrawTarget uiPoolDrawTarget;

// The pools of the map, prepared together on the logic thread.
constexpr DrawPoolType MapPools[] = {MAP, LIGHT, FOREGROUND_MAP, CREATURE_INFORMATION};

bool mapPoolPending()
{
    return std::any_of(std::begin(MapPools), std::end(MapPools),
                       [](DrawPoolType type) { return g_drawPool.hasPendingDraw(type); });
}

}

// Init, terminate, shutdown

std::vector<WindowImage> GraphicalApplication::loadWindowImages(const std::string& file)
{
    const ImagePtr image = Image::load(file);
    if (!image)
        return {};
    const auto windowImage = [](const Image& picture, int delay) {
        return WindowImage{picture.getSize(), picture.getBpp(), picture.getPixels(), delay};
    };
    if (!image->isAnimated())
        return {windowImage(*image, 0)};
    std::vector<WindowImage> frames;
    for (const ImageFrame& frame : image->getFrames())
        frames.push_back(windowImage(*frame.image, frame.delay));
    return frames;
}

void GraphicalApplication::init(const std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context)
{
    const auto* graphicalContext = dynamic_cast<const GraphicalApplicationContext*>(context.get());
    // The codec key of stored secrets names the application.
    g_crypt.setCompactNameLookup([] { return g_app.getCompactName(); });
    Application::init(args, std::move(context));
    m_drawEvents = graphicalContext ? graphicalContext->drawEvents : nullptr;

    step("window");
    g_window.init();
    g_window.hide();
    g_window.setTitleBarColor(Color::black);

    // Window callbacks arrive on the main thread. While the loops run, the
    // script-owning logic thread handles them; before that, the main thread
    // still owns the scripts and handles them at once.
    step("window callbacks");
    g_window.setOnResize([this](const Size& size) {
        if (isRunning())
            g_dispatcher.addEventEx("Resize", [this, size] { resize(size); });
        else
            resize(size);
    });
    g_window.setOnInputEvent([this](const InputEvent& event) {
        if (isRunning())
            g_dispatcher.addEventEx("InputEvent", [this, event] { inputEvent(event); });
        else
            inputEvent(event);
    });
    g_window.setOnClose([this] { g_dispatcher.addEventEx("Close", [this] { close(); }); });
    // A lost display does not come back: the run ends the normal way (settings
    // saved, modules unloaded), no script may refuse it, and the process then
    // reports the failure.
    g_window.setOnDisplayLost([this] {
        m_exitStatus.store(EXIT_FAILURE, std::memory_order_relaxed);
        g_dispatcher.addEventEx("DisplayLost", [this] { exit(); });
    });
    g_modules.setTitleSetter([this](std::string_view suffix) { g_window.setTitle(getName() + std::string(suffix)); });

    step("mouse");
    g_mouse.init();

    step("ui");
    g_ui.init();
    g_html.init();

    step("graphics");
    g_graphics.init();
    // The window reads its icon and cursor files through the image reader.
    step("image loader");
    g_window.setImageLoader(loadWindowImages);
    step("draw pools");
    g_drawPool.init(graphicalContext ? graphicalContext->spriteSize : 0);
    UIDrawTarget::install(&uiPoolDrawTarget);
    // While a thread draws, paths are not resolved against the calling script.
    g_resources.setDrawingThreadTest([] { return g_drawPool.isDrawing(); });

    step("resize");
    resize(g_window.getSize());

    step("sound device");
    g_sounds.openDevice();
    installWidgetSounds();

    step("frame limiters");
    m_processingLimiter.init();
    m_graphicsLimiter.init();
    syncDrawingPace();
}

void GraphicalApplication::terminate()
{
    step("hide window");
    g_window.hide();
    // Asked for while no frame came any more: said, not silently lost.
    {
        std::lock_guard lock(m_frameCapturesMutex);
        for (const std::string& fileName : m_frameCaptures)
            g_logger.error("Can't do screenshot: no frame was drawn for '{}'", fileName);
        m_frameCaptures.clear();
    }
    Application::terminate();
}

void GraphicalApplication::shutdown()
{
    step("particles");
    g_particles.terminate();
    step("html");
    g_html.terminate();
    step("ui");
    g_ui.terminate();

    Application::shutdown();

    // The logic loop has ended and the worker pool is drained: no load is running.
    step("sound release");
    removeWidgetSounds();
    g_sounds.release();
    step("mouse release");
    g_mouse.terminate();
    step("draw pools release");
    m_frameCheck.reset();
    g_resources.setDrawingThreadTest(nullptr);
    UIDrawTarget::install(nullptr);
    g_drawPool.terminate();
    step("graphics release");
    g_graphics.terminate();
    step("window release");
    g_window.terminate();

    m_terminated.store(true, std::memory_order_relaxed);
}

// Loops

void GraphicalApplication::mainPoll()
{
    StatsScope scope(STATS_POLL, "MainPoll");
    {
        StatsScope clockScope(STATS_POLL, "ClockUpdate");
        g_clock.update();
    }
    {
        StatsScope dispatcherScope(STATS_POLL, "DispatcherPoll");
        g_mainDispatcher.poll();
    }
    {
        StatsScope windowScope(STATS_POLL, "WindowPoll");
        g_window.poll();
    }
    {
        StatsScope textureScope(STATS_POLL, "TexturePoll");
        g_textures.poll();
    }
}

void GraphicalApplication::poll()
{
    runMaintenance();
    Application::poll();
    pollSound();
    g_particles.poll();
    // A running effect: the loop's wait ends by its next step.
    if (const std::optional<int64_t> at = g_particles.nextPollTime())
        g_dispatcher.nextPoll().pollBy(g_clock.realMicrosAt(*at * 1000));
    // While the window is visible the game's drawing polls the text dispatcher.
    if (!g_window.isVisible())
        g_textDispatcher.poll();
}

// The main loop's frame limiter sleeps by waiting for the window's events and
// the main dispatcher's work, which it handles as they come, until the frame's
// time is up: input is served at once and the frame rate stays as set.
class GraphicalApplication::MainLoopTime final : public FrameLimiter::TimeSource
{
public:
    explicit MainLoopTime(GraphicalApplication& app) : m_app(app) {}

    int64_t nowMicros() override { return stdext::steadyMicros(); }
    void sleepMicros(int64_t micros) override
    {
        const int64_t until = stdext::steadyMicros() + micros;
        NextPoll& next = g_mainDispatcher.nextPoll();
        while (!m_app.isStopping()) {
            next.sleep(0, until);
            if (stdext::steadyMicros() >= until)
                return;
            m_app.mainPoll();
        }
    }

private:
    GraphicalApplication& m_app;
};

GraphicalApplication::GraphicalApplication(FrameLimiter::TimeSource& time)
    : m_mainLoopTime(std::make_unique<MainLoopTime>(*this)), m_processingLimiter(time),
      m_graphicsLimiter(&time == &FrameLimiter::steadyTime() ? *m_mainLoopTime : time)
{
    m_graphicsLimiter.setFallbackFps(UnknownDisplayFps);
}

GraphicalApplication::~GraphicalApplication() = default;

void GraphicalApplication::run()
{
    // Events queued by init and init.lua run here, on the main thread.
    mainPoll();
    poll();
    g_window.show();
    mainPoll();
    poll();

    // No owner thread is set yet, so the main thread may still call scripts.
    raiseScriptEvent("onRun");

    // An exception that leaves the logic loop stops the main loop too, and
    // leaves run with it: the window must not stay up with no logic behind it.
    std::future<void> logic = g_threadPool->submit([this] {
        try {
            logicLoop();
        } catch (...) {
            m_stopping.store(true, std::memory_order_relaxed);
            g_mainDispatcher.nextPoll().wake();
            throw;
        }
    });
    m_running.store(true, std::memory_order_relaxed);

    // The window's events end the main loop's sleeps between frames.
    NextPoll& mainNext = g_mainDispatcher.nextPoll();
    const int windowEvents = g_window.eventDescriptor();
    mainNext.watch(windowEvents);
    while (!isStopping()) {
        mainPoll();

        if (!g_window.isVisible()) {
            mainNext.sleep(0, stdext::steadyMicros() + HiddenWindowSleepMicros);
            continue;
        }

        drawFrame();

        if (m_graphicsLimiter.tick()) {
            const int fps = syncProcessingLimit();
            g_dispatcher.addEventEx("FpsEvent", [this, fps] { raiseScriptEvent("onFps", fps); });
        }
    }
    mainNext.unwatch(windowEvents);

    logic.wait();
    m_running.store(false, std::memory_order_relaxed);
    m_stopping.store(false, std::memory_order_relaxed);
    logicThreadId.store(-1, std::memory_order_release);
    LuaInterface::ownerThreadId.store(-1, std::memory_order_release);
    logic.get();
}

bool GraphicalApplication::drawFrame()
{
    // An unchanged screen stays as shown: no draw and no swap, unless the
    // display lost it.
    const bool pictureLost = g_window.takePictureLost();
    const bool drawn = pictureLost || screenChanged() || hasFrameCaptures();
    if (drawn)
        composeFrame();
    if (m_frameCheck) [[unlikely]]
        m_frameCheck->run(*this);
    return drawn;
}

void GraphicalApplication::setFrameCheck(std::function<void(const std::string&)> report)
{
    m_frameCheck = report ? std::make_unique<FrameCheck>(std::move(report)) : nullptr;
}

void GraphicalApplication::composeFrame()
{
    {
        // Taking a published pool wakes the logic loop, which waits for it.
        StatsScope drawScope(STATS_RENDER, "DrawPool");
        m_framePictured |= g_drawPool.draw();
    }
    // The frames before the first prepared pool hold no picture yet.
    if (m_framePictured)
        captureFrame();
    {
        StatsScope swapScope(STATS_RENDER, "SwapBuffers");
        g_window.swapBuffers();
    }
}

void GraphicalApplication::logicLoop()
{
    const int16_t id = stdext::currentThreadId();
    logicThreadId.store(id, std::memory_order_release);
    LuaInterface::ownerThreadId.store(id, std::memory_order_release);

    // Every step of the poll asks this for the next poll while it has work:
    // the dispatcher by its earliest scheduled event, maintenance by its next
    // job, and any thread by a wake-up (a submission to the dispatcher among
    // them). With nothing asked for, the loop sleeps.
    NextPoll& next = g_dispatcher.nextPoll();
    while (!isStopping()) {
        poll();

        if (!g_window.isVisible()) {
            next.sleep(0, stdext::steadyMicros() + HiddenWindowSleepMicros);
            continue;
        }

        prepareFrame();

        // The limiter's pace stays a cap: the sleep lasts at least to the end of
        // the frame's budget, and tick then finds nothing left to sleep.
        next.sleep(m_processingLimiter.frameEndMicros(), NextPoll::Never);
        m_processingLimiter.tick();
    }
}

void GraphicalApplication::prepareFrame()
{
    const bool online = isOnline();
    if (online && m_drawEvents) {
        StatsScope scope(STATS_RENDER, "DrawPreload");
        m_drawEvents->preloadFrame();
    }

    bool mapPrepared = false;
    const bool uiReady =
        !g_drawPool.hasPendingDraw(FOREGROUND_UI) && m_drawEvents && m_drawEvents->canDrawPool(FOREGROUND_UI);
    if (!online && uiReady) {
        g_ui.runPreDrawSteps();
        renderUi();
    } else if (canDrawMap()) {
        if (uiReady) {
            g_ui.runPreDrawSteps();
            m_drawTasks.push_back(g_threadPool->submit([this] { renderUi(); }));
        }
        for (const DrawPoolType type : {LIGHT, FOREGROUND_MAP}) {
            if (m_drawEvents->canDrawPool(type)) {
                m_drawTasks.push_back(g_threadPool->submit([this, type] {
                    StatsScope scope(STATS_RENDER, type == LIGHT ? "DrawLight" : "DrawForegroundMap");
                    m_drawEvents->drawPool(type);
                }));
            }
        }
        {
            StatsScope scope(STATS_RENDER, "DrawMap");
            m_drawEvents->drawPool(MAP);
        }
        for (std::future<void>& task : m_drawTasks)
            task.get();
        m_drawTasks.clear();
        mapPrepared = true;
    }

    // The map moves with the clock (animations, walks) without waking the
    // loop: it is prepared again at the drawing's pace, and published only
    // when it changed. Until then, or until the main thread takes the map's
    // waiting pools (which wakes the loop), the network waits too, and the
    // timers falling due just before it: what they change shows with the next
    // map. A timer waits a few milliseconds at most (NextPoll).
    if (mapPrepared || (online && mapPoolPending())) {
        const uint16_t pace = m_graphicsLimiter.getPaceFps();
        const int64_t frameMicros = pace == 0 ? 0 : FrameLimiter::frameBudgetMicros(pace);
        const int64_t nextPreparation = stdext::steadyMicros() + frameMicros;
        if (mapPrepared)
            g_dispatcher.nextPoll().pollBy(nextPreparation);
        g_dispatcher.nextPoll().holdDeadlinesUntil(nextPreparation);
    }

    // An unchanged interface is prepared again when its refresh delay runs out,
    // and published only when it changed; a pool handed back or a repaint
    // wakes the loop sooner. While its list waits for the main thread, taking
    // it wakes the loop.
    if (const DrawPool* ui = g_drawPool.get(FOREGROUND_UI); ui && !ui->hasPendingDraw()) {
        if (const std::optional<int64_t> due = ui->getNextRefreshMillis())
            g_dispatcher.nextPoll().pollBy(g_clock.realMicrosAt(*due * 1000));
    }
}

bool GraphicalApplication::canDrawMap()
{
    return m_drawEvents && m_drawEvents->canDrawPool(MAP) && !mapPoolPending();
}

void GraphicalApplication::renderUi()
{
    StatsScope scope(STATS_RENDER, "DrawForegroundUI");
    const Rect screen(0, 0, g_graphics.getViewportSize());
    g_drawPool.preDraw(FOREGROUND_UI, [] { g_ui.render(FOREGROUND_UI); }, nullptr, screen);
}

bool GraphicalApplication::screenChanged()
{
    // A new viewport repaints the interface, whose pool then waits here. A
    // screen shader may move with time: what it draws changes every frame.
    if (g_drawPool.getScreenShader())
        return true;
    // A pool whose picture moves with time is drawn at every frame.
    for (uint8_t type = 0; type < LAST; ++type) {
        const DrawPool* pool = g_drawPool.get(static_cast<DrawPoolType>(type));
        if (pool && pool->isEnabled() && (pool->hasPendingDraw() || pool->movesWithTime()))
            return true;
    }
    return false;
}

bool GraphicalApplication::hasFrameCaptures()
{
    std::lock_guard lock(m_frameCapturesMutex);
    return !m_frameCaptures.empty();
}

void GraphicalApplication::captureFrame()
{
    std::vector<std::string> fileNames;
    {
        std::lock_guard lock(m_frameCapturesMutex);
        fileNames.swap(m_frameCaptures);
    }
    if (fileNames.empty())
        return;

    // One read serves every capture of the frame; encoding and writing happen
    // on a worker so the frame is not held up.
    const Size viewport = g_graphics.getViewportSize();
    // An empty viewport reads nothing; the encoder then refuses the image.
    const Size size(std::max(viewport.width(), 0), std::max(viewport.height(), 0));
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size.width()) *
                                                         static_cast<size_t>(size.height()) * 4);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    for (std::string& fileName : fileNames)
        Image::saveReadPixels(size, pixels, std::move(fileName), "Can't do screenshot: ");
}

void GraphicalApplication::pollSound()
{
    StatsScope scope(STATS_POLL, "PollSounds");
    g_sounds.poll();
    // Playing, fading, loading or retrying a lost device: the loop's wait ends
    // for the poll that has work.
    if (const std::optional<int64_t> at = g_sounds.nextPollTime())
        g_dispatcher.nextPoll().pollBy(g_clock.realMicrosAt(*at * 1000));
}

// Frame rates and maintenance

void GraphicalApplication::syncDrawingPace()
{
    // Without a target or a maximum the drawing keeps the display's pace:
    // vertical sync is not there on every window, and a frame left undrawn
    // because nothing changed waits for no swap.
    const int displayFps = g_window.getDisplayRefreshRate();
    m_graphicsLimiter.setFallbackFps(displayFps > 0 && displayFps <= std::numeric_limits<uint16_t>::max()
                                         ? static_cast<uint16_t>(displayFps)
                                         : UnknownDisplayFps);
}

uint16_t GraphicalApplication::syncProcessingLimit()
{
    syncDrawingPace();
    const bool drawingLimited = g_window.isVerticalSync() || m_graphicsLimiter.getPaceFps() != 0;
    m_processingLimiter.setTargetFps(drawingLimited ? LimitedProcessingFps : 0);
    return m_graphicsLimiter.getFps();
}

bool GraphicalApplication::needsOptimization() const
{
    const uint16_t fps = m_graphicsLimiter.getFps();
    return m_optimize && m_graphicsLimiter.getMaxFps() >= fps && fps < OptimizationFpsThreshold;
}

void GraphicalApplication::runMaintenance()
{
    const int64_t now = g_clock.millis();
    const bool sweeping = ThingTextureSweep::hasHooks();
    if (sweeping && m_maintenance.takeDue(MaintenanceSchedule::UnloadThingTextures, now))
        m_thingTextureSweep.step();
    if (m_maintenance.takeDue(MaintenanceSchedule::CleanTextureCache, now))
        g_textures.cleanTextureCache();
    if (m_maintenance.takeDue(MaintenanceSchedule::CollectLuaGarbage, now))
        collectLuaGarbage();
    int64_t nextJob = std::min(m_maintenance.nextDueMillis(MaintenanceSchedule::CleanTextureCache),
                               m_maintenance.nextDueMillis(MaintenanceSchedule::CollectLuaGarbage));
    if (sweeping)
        nextJob = std::min(nextJob, m_maintenance.nextDueMillis(MaintenanceSchedule::UnloadThingTextures));
    g_dispatcher.nextPoll().pollBy(g_clock.realMicrosAt(nextJob * 1000));
}

void GraphicalApplication::collectLuaGarbage()
{
    g_lua.fullGarbageCollect();
}

// Window events and display options

void GraphicalApplication::close()
{
    m_onInputEvent = true;
    Application::close();
    m_onInputEvent = false;
}

void GraphicalApplication::resize(const Size& size)
{
    // A resize is the user's doing: its handlers run as input handlers, and
    // one asked for inside an input handler leaves that handler's flag set.
    const bool wasOnInputEvent = std::exchange(m_onInputEvent, true);
    const float scale = g_window.getDisplayDensity();
    g_graphics.setViewportSize(size);
    g_ui.resize(size / scale);
    m_onInputEvent = wasOnInputEvent;
    // The interface's frame buffer is GL work: on the main thread.
    g_mainDispatcher.addEventEx("ResizeForegroundUI", [size, scale] {
        if (DrawPool* ui = g_drawPool.get(FOREGROUND_UI))
            ui->resize(size / scale);
    });
}

void GraphicalApplication::inputEvent(const InputEvent& event)
{
    m_onInputEvent = true;
    g_ui.inputEvent(event);
    m_onInputEvent = false;
}

bool GraphicalApplication::isLoadingAsyncTexture() const
{
    return m_loadingAsyncTexture || (m_drawEvents && m_drawEvents->isLoadingAsyncTexture());
}

void GraphicalApplication::setLoadingAsyncTexture(bool enable)
{
    // Assets in protobuf form are only ever built asynchronously.
    if (m_drawEvents && m_drawEvents->isUsingProtobuf())
        enable = true;
    m_loadingAsyncTexture = enable;
    if (m_drawEvents)
        m_drawEvents->onAsyncTextureLoadingChanged(enable);
}

float GraphicalApplication::getHUDScale() const
{
    return g_window.getDisplayDensity();
}

void GraphicalApplication::setHUDScale(float scale)
{
    g_window.setDisplayDensity(scale);
    resize(g_graphics.getViewportSize());
}

bool GraphicalApplication::isScaled() const
{
    return g_window.getDisplayDensity() != 1.0f;
}

void GraphicalApplication::doScreenshot(std::string fileName)
{
    if (fileName.empty())
        fileName = "screenshot.png";
    // The back buffer holds the frame only between its drawing and the swap:
    // every capture, from whichever thread, waits for the next frame there.
    std::lock_guard lock(m_frameCapturesMutex);
    m_frameCaptures.push_back(std::move(fileName));
}

void GraphicalApplication::doMapScreenshot(std::string fileName)
{
    if (m_drawEvents)
        m_drawEvents->doMapScreenshot(std::move(fileName));
}
