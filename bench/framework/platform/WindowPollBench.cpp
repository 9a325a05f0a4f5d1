// The main loop polls the window once per iteration; with nothing pending the
// poll must cost next to nothing.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "framework/core/EventDispatcher.h"
#include "framework/platform/x11/X11Window.h"

namespace {

// A bare X server resets when its last client leaves and refuses connections
// meanwhile: wait for it, and hold one connection so that it does not reset
// under the benchmark.
bool holdDisplay()
{
    static Display* const held = [] {
        for (int attempt = 0; std::getenv("DISPLAY") && attempt < 40; ++attempt) {
            if (Display* display = XOpenDisplay(nullptr))
                return display;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return static_cast<Display*>(nullptr);
    }();
    return held != nullptr;
}

void BM_WindowIdlePoll(benchmark::State& state)
{
    if (!holdDisplay()) {
        state.SkipWithError("no X display");
        return;
    }
    g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
    X11Window window;
    window.init();
    window.show();
    for (int i = 0; i < 50; ++i)
        window.poll();
    for (auto _ : state)
        window.poll();
    window.terminate();
}
BENCHMARK(BM_WindowIdlePoll);

}
