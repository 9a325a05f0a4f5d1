// Appending children to a widget against the bare bookkeeping of a child list:
// the same shared pointers pushed into a deque and their ids into a hash map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"

namespace {

constexpr int ChildCount = 10000;

std::vector<UIWidgetPtr> makeWidgets()
{
    std::vector<UIWidgetPtr> widgets;
    widgets.reserve(ChildCount);
    for (int i = 0; i < ChildCount; ++i)
        widgets.push_back(std::make_shared<UIWidget>());
    return widgets;
}

// Each round appends fresh widgets, so the widgets are made and the parent is
// destroyed outside the clock; the two timings alternate within the round.
void BM_AppendChildren(benchmark::State& state)
{
    // Widgets reach their script class when they change; other benchmarks in
    // this run may have left a state open without it.
    const bool ownState = !g_lua.hasState();
    if (ownState)
        g_lua.init();
    g_lua.registerClass<UIWidget, LuaObject>();

    using Clock = std::chrono::steady_clock;
    Clock::duration workTime{};
    Clock::duration referenceTime{};
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<UIWidgetPtr> widgets = makeWidgets();
        const auto parent = std::make_shared<UIWidget>();
        std::deque<UIWidgetPtr> children;
        absl::flat_hash_map<std::string, UIWidgetPtr> byId;
        state.ResumeTiming();

        const auto start = Clock::now();
        for (const UIWidgetPtr& widget : widgets)
            parent->addChild(widget);
        const auto between = Clock::now();
        for (const UIWidgetPtr& widget : widgets) {
            children.push_back(widget);
            byId[widget->getId()] = widget;
        }
        const auto end = Clock::now();

        state.PauseTiming();
        workTime += between - start;
        referenceTime += end - between;
        benchmark::DoNotOptimize(children);
        benchmark::DoNotOptimize(byId);
        parent->destroy();
        state.ResumeTiming();
    }
    state.counters["ratio"] = static_cast<double>(workTime.count()) / static_cast<double>(referenceTime.count());
    if (ownState)
        g_lua.terminate();
}

}

BENCHMARK(BM_AppendChildren)->Unit(benchmark::kMillisecond);
