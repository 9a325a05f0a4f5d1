#pragma once

#include "framework/app/Application.h"
#include "framework/app/FrameLimiter.h"
#include "framework/app/PeriodicMaintenance.h"
#include "framework/core/Size.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WindowImage;

class ApplicationDrawEvents;
class FrameCheck;
struct InputEvent;
enum DrawPoolType : uint8_t;

// The application with a window: the main loop that draws on the main thread,
// the logic loop on the worker pool, the frame limiters, the periodic
// maintenance, and the display options the game's drawing consults.
class GraphicalApplication : public Application
{
public:
    // The limiters pace both loops by this time source. With the steady clock,
    // the main loop's limiter waits for window events between frames.
    explicit GraphicalApplication(FrameLimiter::TimeSource& time = FrameLimiter::steadyTime());
    ~GraphicalApplication() override;

    void init(const std::vector<std::string>& args, std::unique_ptr<ApplicationContext> context) override;
    void terminate() override;
    void shutdown() override;
    void run() override;
    void poll() override;
    void close() override;

    // The main thread's poll: clock, main dispatcher, window, textures.
    void mainPoll();
    // Body of the long worker-pool task that is the logic thread.
    void logicLoop();
    // The main loop's frame: the published pools drawn, the frame captures
    // taken and the buffers swapped, only when the screen changed (a pool
    // handed over, a screen shader, a capture waiting) or the display lost
    // the window's picture. True when it drew.
    bool drawFrame();
    // Test switch, for both loops stepped on the main thread: after every
    // frame the screen is drawn again from scratch and compared with what the
    // pools kept and the window shows (FrameCheck); each difference goes to
    // report. Null turns it off.
    void setFrameCheck(std::function<void(const std::string&)> report);
    // The logic loop's share of a frame: the pools that are due, prepared on
    // this thread and on pool tasks.
    void prepareFrame();

    void resize(const Size& size);
    void inputEvent(const InputEvent& event);

    // The window's image loader: an image file decoded into one picture per
    // frame with its delay (a still image is one frame of delay 0); empty
    // when nothing loads.
    static std::vector<WindowImage> loadWindowImages(const std::string& file);

    // Frame rates and limits.
    uint16_t getFps() const { return m_graphicsLimiter.getFps(); }
    uint16_t getGraphicsFps() const { return m_graphicsLimiter.getFps(); }
    uint16_t getProcessingFps() const { return m_processingLimiter.getFps(); }
    uint16_t getMaxFps() const { return m_graphicsLimiter.getMaxFps(); }
    void setMaxFps(uint16_t maxFps) { m_graphicsLimiter.setMaxFps(maxFps); }
    uint16_t getTargetFps() const { return m_graphicsLimiter.getTargetFps(); }
    void setTargetFps(uint16_t targetFps) { m_graphicsLimiter.setTargetFps(targetFps); }
    void resetTargetFps() { m_graphicsLimiter.resetTargetFps(); }
    // Keeps the drawing's pace without a target or maximum at the display's
    // rate, then lets the logic loop run at most 500 times a second while
    // drawing is limited (a pace or vertical sync), unpaced otherwise; returns
    // the drawing frame rate of the last second.
    uint16_t syncProcessingLimit();
    FrameLimiter& getGraphicsLimiter() { return m_graphicsLimiter; }
    FrameLimiter& getProcessingLimiter() { return m_processingLimiter; }

    // Periodic maintenance, first in every logic poll.
    void runMaintenance();
    void collectLuaGarbage();

    // True while an input event, a resize or a close request is handled.
    bool isOnInputEvent() const { return m_onInputEvent; }

    // Display options.
    void optimize(bool optimize) { m_optimize = optimize; }
    void forceEffectOptimization(bool force) { m_forceEffectOptimization = force; }
    void setDrawEffectOnTop(bool onTop) { m_drawEffectOnTop = onTop; }
    void setDrawTexts(bool drawTexts) { m_drawTexts = drawTexts; }
    bool isForcingEffectOptimization() const { return m_forceEffectOptimization; }
    bool needsOptimization() const;
    bool isDrawingEffectsOnTop() const { return m_drawEffectOnTop || needsOptimization(); }
    bool isDrawingTexts() const { return m_drawTexts; }
    bool isLoadingAsyncTexture() const;
    void setLoadingAsyncTexture(bool enable);
    void setCreatureInformationScale(float scale) { m_creatureInformationScale = scale; }
    void setAnimatedTextScale(float scale) { m_animatedTextScale = scale; }
    void setStaticTextScale(float scale) { m_staticTextScale = scale; }
    float getCreatureInformationScale() const { return m_creatureInformationScale; }
    float getAnimatedTextScale() const { return m_animatedTextScale; }
    float getStaticTextScale() const { return m_staticTextScale; }
    float getHUDScale() const;
    void setHUDScale(float scale);
    bool isScaled() const;
    bool isEncrypted() const { return false; }

    // Any thread: the next frame drawn (once the draw pools have shown a
    // picture) is read on the main thread, before the swap, and written as a
    // PNG file in the write directory from the worker pool; "screenshot.png"
    // when the name is empty. Failures are logged, never reported to the
    // caller.
    void doScreenshot(std::string fileName);
    // Main thread, between a frame's drawing and the swap, while the back
    // buffer holds it: the screenshots asked for since the last frame.
    void captureFrame();
    void doMapScreenshot(std::string fileName);

    const std::shared_ptr<ApplicationDrawEvents>& getDrawEvents() const { return m_drawEvents; }

    // Whether a game session is active: the map pools are prepared only then.
    using OnlineTest = std::function<bool()>;
    void setOnlineTest(OnlineTest test) { m_onlineTest = std::move(test); }

private:
    // The graphics limiter's pace while no target or maximum is set: the
    // display's rate, 60 when the window cannot tell it.
    void syncDrawingPace();
    // Sound's share of the logic poll.
    void pollSound();
    bool canDrawMap();
    void renderUi();
    bool isOnline() const { return m_onlineTest && m_onlineTest(); }
    bool hasFrameCaptures();
    // Main thread: a pool handed a new list over, or a screen shader is set.
    bool screenChanged();
    // The frame drawn from what the pools published, captured and swapped.
    void composeFrame();

    bool m_onInputEvent = false;
    bool m_optimize = true;
    bool m_forceEffectOptimization = true;
    bool m_drawEffectOnTop = false;
    bool m_drawTexts = true;
    bool m_loadingAsyncTexture = false;
    float m_creatureInformationScale = 1.0f;
    float m_animatedTextScale = 1.0f;
    float m_staticTextScale = 1.0f;
    class MainLoopTime;
    std::unique_ptr<MainLoopTime> m_mainLoopTime;
    FrameLimiter m_processingLimiter;
    FrameLimiter m_graphicsLimiter;
    std::shared_ptr<ApplicationDrawEvents> m_drawEvents;

    MaintenanceSchedule m_maintenance;
    ThingTextureSweep m_thingTextureSweep;

    OnlineTest m_onlineTest;
    // The pool tasks of one frame.
    std::vector<std::future<void>> m_drawTasks;
    std::mutex m_frameCapturesMutex;
    // The file names of the screenshots waiting for the next frame.
    std::vector<std::string> m_frameCaptures;
    // Whether a frame drawn so far held a prepared pool's picture.
    bool m_framePictured = false;
    std::unique_ptr<FrameCheck> m_frameCheck;
};

extern GraphicalApplication g_app;
