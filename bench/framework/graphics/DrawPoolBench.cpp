// The draw pools' hot paths. Recording many rectangles of one state into a
// grouping pool and publishing them, without GL, against writing the same
// rectangles' vertices into a reserved array: one draw object, no allocation
// once the pool is warm. And the main thread's share of an unchanged
// frame-buffer pool, on a real GL context, against drawing its picture's quad
// straight: one draw call.
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Texture.h"
#include "support/CountingAllocator.h"
#include "support/PlainVertices.h"
#include "support/GLCallCounter.h"

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/AlternatingRounds.h"
// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

constexpr int Rects = 10'000;

Rect destOf(int i)
{
    return Rect((i * 7) % 1024, (i * 13) % 768, 32, 32);
}

// One frame of the preparing side and the hand-over: every rectangle of the
// sprite sheet's texture, in the same state.
void recordFrame(DrawPool& pool, const TexturePtr& sheet)
{
    pool.resetState();
    DrawMethod method;
    method.src = Rect(0, 0, 32, 32);
    for (int i = 0; i < Rects; ++i) {
        method.dest = destOf(i);
        pool.add(Color::white, sheet, method);
    }
    pool.release();
    pool.takePublished();
}

// The same rectangles as the pool writes them: six positions and six texture
// positions each, into arrays reserved once.
void writeVertices(std::vector<float>& positions, std::vector<float>& texels)
{
    positions.clear();
    texels.clear();
    const auto addRect = [](std::vector<float>& out, const Rect& r) {
        bench::appendRectVertices(out, static_cast<float>(r.getLeft()), static_cast<float>(r.getTop()),
                                  static_cast<float>(r.getRight() + 1), static_cast<float>(r.getBottom() + 1));
    };
    for (int i = 0; i < Rects; ++i) {
        addRect(positions, destOf(i));
        addRect(texels, Rect(0, 0, 32, 32));
    }
}

void BM_DrawPoolRecordingOneState(benchmark::State& state)
{
    DrawPool pool;
    pool.setAlwaysGroupDrawings(true);
    // A texture that has no GL object: recording never touches GL.
    const auto sheet = std::make_shared<Texture>();
    // Buffers circulate in three generations: recorded, published, replayed.
    for (int warm = 0; warm < 4; ++warm)
        recordFrame(pool, sheet);

    const uint64_t allocations = bench::allocationsDuring(5, [&] { recordFrame(pool, sheet); });
    const std::vector<DrawObject>& objects = pool.getObjectsToDraw();
    state.counters["objects"] = static_cast<double>(objects.size());
    state.counters["allocations"] = static_cast<double>(allocations);

    std::vector<float> positions;
    std::vector<float> texels;
    positions.reserve(Rects * 12);
    texels.reserve(Rects * 12);
    bench::compareInRounds(
        state, "draw pool: 10,000 same-state rects recorded and published vs vertices into a reserved array", 3.5,
        Rects, [&] { recordFrame(pool, sheet); }, [&] { writeVertices(positions, texels); });

    if (objects.size() != 1 || objects[0].coords->getVertexCount() != Rects * 6)
        state.SkipWithError("the rectangles did not merge into one draw object");
    if (allocations != 0)
        state.SkipWithError("a warm frame allocated");
}
BENCHMARK(BM_DrawPoolRecordingOneState)->Unit(benchmark::kMillisecond);

void BM_DrawPoolUnchangedFrameBufferPool(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    g_graphics.setViewportSize(Size(256, 256));
    g_drawPool.init(0, -1, -1);
    DrawPool& ui = *g_drawPool.get(FOREGROUND_UI);
    ui.resize(Size(256, 256));
    g_drawPool.preDraw(FOREGROUND_UI, [&] {
        for (int i = 0; i < 100; ++i)
            g_drawPool.addTexturedRect(Rect(i, i, 64, 64), session.texture, Rect(0, 0, 4, 4));
    });
    g_drawPool.draw();

    int drawCalls = 0;
    {
        GLCallCounter calls;
        g_drawPool.draw();
        drawCalls = calls.count("drawArrays");
    }
    state.counters["draw_calls"] = drawCalls;

    FrameBuffer& frameBuffer = *ui.getFrameBuffer();
    bench::compareInRounds(
        state, "draw pools: main thread's frame with an unchanged interface pool vs its picture's quad", 2.0, 1,
        [] {
            g_drawPool.draw();
            glFinish();
        },
        [&] {
            g_painter->resetState();
            frameBuffer.draw();
            glFinish();
        });
    g_drawPool.terminate();
    if (drawCalls != 1)
        state.SkipWithError("an unchanged interface pool took more than one draw call");
}
BENCHMARK(BM_DrawPoolUnchangedFrameBufferPool)->Unit(benchmark::kMicrosecond);

}
