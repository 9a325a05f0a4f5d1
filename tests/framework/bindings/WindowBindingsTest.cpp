// The window and mouse tables driven by scripts against a real window on a
// bare X server. Each test skips when no display is set.
#include "BindingsTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app/GraphicalApplication.h"
#include "framework/graphics/Graphics.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/Mouse.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"
#include "support/XDisplayGuard.h"

namespace {

X11Window& window() { return static_cast<X11Window&>(g_window); }

WindowImage solidImage(int bytesPerPixel)
{
    return WindowImage{Size(4, 4), bytesPerPixel, std::vector<uint8_t>(static_cast<size_t>(16 * bytesPerPixel), 200), 0};
}

// Besides the helpers of support.lua and window_support.lua the scripts get:
// pump() (one round of the main thread's work), captureFrame() (the main
// loop's step between a frame's drawing and the swap), advanceClock(ms),
// pressKey(keysym, down), pressButton(xButton, down), takeKeyPresses() (key
// presses since the last call), currentCursorId(), isMapped() (the server
// shows the window), windowProperty(name) (the raw bytes of a property of the
// window) and takeLoadedImages() (the files the image loader was asked for
// since the last call). The loader decodes files ending "cursor.png" or
// "icon.png" as 4 x 4 RGBA, "rgb.png" as 4 x 4 RGB and nothing else. The search
// path holds /cursors/main.zrml (cursors "attack" and "default") and
// /cursors/broken.zrml (no "Cursors" node).
class WindowScripts : public BindingsTest, public testing::WithParamInterface<std::string>
{
protected:
    void SetUp() override
    {
        if (!holdXDisplay())
            GTEST_SKIP() << "no X display";
        BindingsTest::SetUp();
        g_dispatcher.init();
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        g_clock.update();

        g_resources.init("test_bindings_window");
        root.write("cursors/main.zrml", "Cursors\n  attack\n    image: attack-cursor.png\n    hot-spot: 3 4\n"
                                        "  default\n    image: /shared/arrow-cursor.png\n    hot-spot: 0 0\n");
        root.write("cursors/broken.zrml", "Pointers\n  attack\n    image: attack-cursor.png\n    hot-spot: 0 0\n");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));

        window().setImageLoader([this](const std::string& file) -> std::vector<WindowImage> {
            loadedImages.push_back(file);
            if (file.ends_with("cursor.png") || file.ends_with("icon.png"))
                return {solidImage(4)};
            if (file.ends_with("rgb.png"))
                return {solidImage(3)};
            return {};
        });
        window().setOnInputEvent([this](const InputEvent& event) { keyPresses += event.type == Fw::KeyPressInputEvent; });
        window().init();
        // As the application's resize does: screenshots read this much.
        g_graphics.setViewportSize(window().getSize());

        g_lua.bindGlobalFunction("pump", [] {
            XSync(window().getDisplay(), False);
            g_mainDispatcher.poll();
            window().poll();
            g_dispatcher.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        g_lua.bindGlobalFunction("captureFrame", [] { g_app.captureFrame(); });
        g_lua.bindGlobalFunction("advanceClock", [](int millis) { advanceFrameClockTo(g_clock.millis() + millis); });
        g_lua.bindGlobalFunction("pressKey", [](unsigned long keySym, bool down) {
            window().processKey(down, keySym, 0, {});
        });
        g_lua.bindGlobalFunction("pressButton", [](unsigned button, bool down) { window().processButton(down, button, 0); });
        g_lua.bindGlobalFunction("takeKeyPresses", [this] { return std::exchange(keyPresses, 0); });
        g_lua.bindGlobalFunction("currentCursorId", [] { return window().getCurrentCursorId(); });
        g_lua.bindGlobalFunction("isMapped", [] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(window().getDisplay(), window().getWindowId(), &attributes);
            return attributes.map_state == IsViewable;
        });
        g_lua.bindGlobalFunction("windowProperty", [](const std::string& name) { return windowProperty(name); });
        g_lua.bindGlobalFunction("takeLoadedImages", [this] { return std::exchange(loadedImages, {}); });
        runScript(readScript("support.lua"), "=support.lua");
        runScript(readScript("window_support.lua"), "=window_support.lua");
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        for (Fw::Key key : {Fw::KeyA, Fw::KeyB})
            window().setKeyDelay(key, PlatformWindow::DefaultKeyDelay);
        g_mouse.terminate();
        g_graphics.setViewportSize(Size());
        window().terminate();
        window().setOnInputEvent(nullptr);
        window().setImageLoader(nullptr);
        g_dispatcher.poll();
        g_mainDispatcher.poll();
        g_resources.removeSearchPath(root.slashed());
        g_resources.terminate();
        BindingsTest::TearDown();
    }

    static std::string windowProperty(const std::string& name)
    {
        Display* display = window().getDisplay();
        const Atom property = XInternAtom(display, name.c_str(), False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        if (XGetWindowProperty(display, window().getWindowId(), property, 0, 1 << 20, False, AnyPropertyType, &type,
                               &format, &count, &remaining, &data) == Success && data) {
            const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            bytes.assign(reinterpret_cast<const char*>(data), count * unit);
            XFree(data);
        }
        return bytes;
    }

    TemporaryDirectory root{"zrc-window-bindings"};
    std::vector<std::string> loadedImages;
    int keyPresses = 0;
};

TEST_P(WindowScripts, RunWithoutScriptErrors)
{
    runScript(readScript(GetParam()), "=" + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Groups, WindowScripts, testing::Values("window.lua", "mouse.lua", "graphical_application.lua"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

}
