// A bare GL window as the client starts its own: the window, then the graphics
// with the painter's built-in shaders compiled, then mapped. The start-up
// measuring script times it against the client; it runs until it is ended.
#include "framework/core/EventDispatcher.h"
#include "framework/core/ThreadRoles.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/platform/PlatformWindow.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> ended{false};

void end(int)
{
    ended.store(true);
}

}

int main()
{
    std::signal(SIGTERM, end);
    std::signal(SIGINT, end);
    g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
    g_window.init();
    g_window.setTitle("bare GL window");
    g_graphics.init();
    g_painter->setResolution(g_window.getSize());
    g_window.show();
    while (!ended.load()) {
        g_window.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g_graphics.terminate();
    g_window.terminate();
    return 0;
}
