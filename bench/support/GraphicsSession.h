#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/core/ThreadRoles.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/platform/PlatformWindow.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

// Last: Xlib's macros would break the headers above.
#include "support/XDisplayGuard.h"

// The window and the graphics for one benchmark, as the program starts them.
struct GraphicsSession
{
    GraphicsSession()
    {
        // llvmpipe's linear rasteriser mixes up uniform colours (see the GL
        // test harness); the general one is what other drivers compare with.
        setenv("LP_PERF", "no_rast_linear", 0);
        g_mainDispatcher.init({.inlineThreadId = &g_mainThreadId});
        g_window.init();
        g_graphics.init();
        g_painter->setResolution(Size(256, 256));
        const std::string pixels(4 * 4 * 4, '\x7f');
        texture = std::make_shared<Texture>(
            std::make_shared<Image>(Size(4, 4), 4, reinterpret_cast<const uint8_t*>(pixels.data())));
        texture->upload();
    }
    ~GraphicsSession()
    {
        texture.reset();
        g_graphics.terminate();
        g_window.terminate();
    }

    TexturePtr texture;
};

inline bool haveDisplay(benchmark::State& state)
{
    if (holdXDisplay())
        return true;
    state.SkipWithError("no X display");
    return false;
}
