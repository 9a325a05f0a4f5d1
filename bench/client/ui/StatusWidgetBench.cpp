// The graph widget recomputing and replaying a graph of 1,000 values under
// the pointer, against computing the same points and drawing them as one
// line; its replay allocates nothing once warm. And 1,000 running countdowns
// advanced by one dispatcher poll, against scheduling and running as many
// empty events.
#include "client/ui/UIGraph.h"
#include "client/ui/UIProgressRect.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/CountingAllocator.h"
#include "support/FixedAdvanceFont.h"
#include "support/InterfacePool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

constexpr int GraphValues = 1000;
constexpr int Countdowns = 1000;

// Runs the line actions of the interface list handed over last, as the
// main thread replays them.
void replayActions()
{
    for (DrawObject& object : g_drawPool.get(FOREGROUND_UI)->getObjectsToDraw())
        if (object.action)
            object.action();
}

void BM_GraphRecomputeAndReplay(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();
    g_lua.registerClass<UIGraph, UIWidget>();
    g_drawPool.init(0, -1, -1);
    UIPoolDrawTarget target;
    UIDrawTarget::install(&target);
    const BitmapFontPtr previousFont = g_fonts.getDefaultWidgetFont();
    g_fonts.setDefaultWidgetFont(fixedAdvanceFont());

    const auto graph = std::make_shared<UIGraph>();
    graph->setRect(Rect(0, 0, 256, 128));
    graph->setCapacity(GraphValues);
    graph->setShowLabels(false);
    graph->createGraph();
    std::vector<int32_t> values;
    for (int i = 0; i < GraphValues; ++i) {
        values.push_back((i * 7919) % 1000 - 300);
        graph->addValue(1, values.back(), false);
    }
    // The pointer rests over the widget.
    graph->setState(Fw::HoverState, true);

    const auto recomputeAndReplay = [&] {
        graph->setLineWidth(1, 1); // the points are out of date
        bench::prepareInterface([&] { graph->drawSelf(FOREGROUND_UI); });
        replayActions();
        glFinish();
    };
    // The same points, as the reference would keep them, drawn as one line.
    std::vector<float> vertices;
    const auto computeAndDraw = [&] {
        const Rect r = graph->getPaddingRect();
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        const auto range = static_cast<float>(*hi - *lo);
        const float step = static_cast<float>(r.getWidth()) / (GraphValues - 1);
        const auto height = static_cast<float>(r.getHeight());
        vertices.clear();
        for (int i = 0; i < GraphValues; ++i) {
            vertices.push_back(static_cast<float>(static_cast<int>(r.x1 + i * step)));
            vertices.push_back(static_cast<float>(
                static_cast<int>(r.y1 + height - static_cast<float>(values[i] - *lo) / range * height)));
        }
        g_painter->setColor(Color::white);
        g_painter->drawLine(vertices.data(), GraphValues, 1);
        glFinish();
    };
    recomputeAndReplay();
    bench::compareInRounds(state, "graph of 1,000 values recomputed and replayed / its points drawn as one line", 2.0,
                           1, recomputeAndReplay, computeAndDraw);
    if (graph->getGraphs()[0].points.size() != GraphValues)
        state.SkipWithError("the graph did not plot its values");
    // The driver may grow or compile something of its own on a draw now and
    // then (its compiler allocates through the same operator new); a replay
    // that allocates does so in every measurement, so the least of three counts.
    uint64_t replayAllocations = bench::allocationsDuring(20, replayActions);
    for (int retry = 0; retry < 2 && replayAllocations != 0; ++retry)
        replayAllocations = std::min(replayAllocations, bench::allocationsDuring(20, replayActions));
    state.counters["replay_allocations"] = static_cast<double>(replayAllocations);
    if (replayAllocations != 0)
        state.SkipWithError("replaying the graph allocated");

    graph->destroy();
    g_fonts.setDefaultWidgetFont(previousFont);
    UIDrawTarget::install(nullptr);
    g_drawPool.terminate();
}
BENCHMARK(BM_GraphRecomputeAndReplay)->Unit(benchmark::kMicrosecond);

void BM_CountdownsAdvancedByOnePoll(benchmark::State& state)
{
    static const bool dispatcher = [] {
        g_dispatcher.init({.statsType = STATS_POLL});
        return true;
    }();
    (void)dispatcher;
    BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();
    g_lua.registerClass<UIProgressRect, UIWidget>();
    g_dispatcher.poll();

    const auto advance = [] {
        g_clock.advanceTo((g_clock.millis() + 100) * 1000);
        g_dispatcher.poll();
    };
    std::vector<std::shared_ptr<UIProgressRect>> countdowns;
    for (int i = 0; i < Countdowns; ++i) {
        auto countdown = std::make_shared<UIProgressRect>();
        countdown->setDuration(1'000'000'000);
        countdown->start();
        countdowns.push_back(std::move(countdown));
    }
    int ran = 0;
    bench::compareInRounds(
        state, "1,000 running countdowns advanced by one poll / as many empty events scheduled and run", 3.0,
        Countdowns, advance, [&] {
            for (int i = 0; i < Countdowns; ++i)
                g_dispatcher.scheduleEvent([&ran] { ++ran; }, 100);
            advance();
        });
    if (ran == 0 || countdowns.front()->getTimeElapsed() == 0)
        state.SkipWithError("the countdowns did not advance");

    for (const auto& countdown : countdowns)
        countdown->destroy();
    countdowns.clear();
    g_dispatcher.poll();
}
BENCHMARK(BM_CountdownsAdvancedByOnePoll)->Unit(benchmark::kMicrosecond);

}
