// The widget core's hot paths against references doing the same work on the
// same data, in alternating rounds: appending children to a widget against the
// bare bookkeeping of a child list (the same shared pointers pushed into a
// deque and their ids into a hash map), and a frame of bordered widgets drawn
// into the interface's draw pool against the same filled rectangles recorded
// straight into it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIPoolDrawTarget.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "support/BenchLuaState.h"
#include "support/InterfacePool.h"

namespace {

constexpr int ChildCount = 10000;
constexpr int BorderedCount = 2000;

std::vector<UIWidgetPtr> makeWidgets()
{
    std::vector<UIWidgetPtr> widgets;
    widgets.reserve(ChildCount);
    for (int i = 0; i < ChildCount; ++i)
        widgets.push_back(std::make_shared<UIWidget>());
    return widgets;
}

double nanosOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Each round appends fresh widgets, so the widgets are made and the parent is
// destroyed outside the clock.
void BM_AppendChildren(benchmark::State& state)
{
    // Widgets reach their script class when they change.
    const BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();

    bench::compareTimedRounds(
        state, "10,000 widgets appended to one parent / pushed into a deque and an id map", 3.0, ChildCount,
        [] {
            const std::vector<UIWidgetPtr> widgets = makeWidgets();
            const auto parent = std::make_shared<UIWidget>();
            const double nanos = nanosOf([&] {
                for (const UIWidgetPtr& widget : widgets)
                    parent->addChild(widget);
            });
            parent->destroy();
            return nanos;
        },
        [] {
            const std::vector<UIWidgetPtr> widgets = makeWidgets();
            std::deque<UIWidgetPtr> children;
            absl::flat_hash_map<std::string, UIWidgetPtr> byId;
            const double nanos = nanosOf([&] {
                for (const UIWidgetPtr& widget : widgets) {
                    children.push_back(widget);
                    byId[widget->getId()] = widget;
                }
            });
            benchmark::DoNotOptimize(children);
            benchmark::DoNotOptimize(byId);
            return nanos;
        });
    g_dispatcher.poll();
}

// 2,000 widgets with a background and a border of 1, each in its own place,
// as children of one root.
void BM_BorderedWidgetFrame(benchmark::State& state)
{
    const BenchState lua;
    g_lua.registerClass<UIWidget, LuaObject>();
    g_drawPool.init(0, -1, -1);
    UIPoolDrawTarget target;
    UIDrawTarget::install(&target);

    const auto root = std::make_shared<UIWidget>();
    root->setRect(Rect(0, 0, 1280, 1024));
    std::vector<Rect> rects;
    for (int i = 0; i < BorderedCount; ++i) {
        const auto widget = std::make_shared<UIWidget>();
        const Rect rect((i % 50) * 25, (i / 50) * 25, 24, 24);
        widget->setRect(rect);
        widget->setBackgroundColor(Color(40, 40, 40, 255));
        widget->setBorderWidth(1);
        widget->setBorderColor(Color::white);
        root->addChild(widget);
        rects.push_back(rect);
    }
    g_dispatcher.poll();

    // The rectangles the widgets draw: the background, then the four edges.
    const auto straight = [&] {
        for (const Rect& r : rects) {
            g_drawPool.addFilledRect(r, Color(40, 40, 40, 255));
            g_drawPool.addFilledRect(Rect(r.getTopLeft(), r.getWidth(), 1), Color::white);
            g_drawPool.addFilledRect(Rect(r.getRight(), r.getTop(), 1, r.getHeight()), Color::white);
            g_drawPool.addFilledRect(Rect(r.getLeft(), r.getBottom(), r.getWidth(), 1), Color::white);
            g_drawPool.addFilledRect(Rect(r.getTopLeft(), 1, r.getHeight()), Color::white);
        }
    };
    bench::compareInRounds(
        state, "frame of 2,000 bordered widgets / their filled rects straight into the pool", 2.0, BorderedCount,
        [&] { bench::prepareInterface([&] { root->draw(root->getRect(), FOREGROUND_UI); }); },
        [&] { bench::prepareInterface(straight); });

    bench::prepareInterface([&] { root->draw(root->getRect(), FOREGROUND_UI); });
    const int drawn = bench::publishedVertices();
    bench::prepareInterface(straight);
    if (drawn != bench::publishedVertices() || drawn != BorderedCount * 5 * 6)
        state.SkipWithError("the widgets did not record the same rectangles");

    root->destroy();
    g_dispatcher.poll();
    UIDrawTarget::install(nullptr);
    g_drawPool.terminate();
}

}

BENCHMARK(BM_AppendChildren)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BorderedWidgetFrame)->Unit(benchmark::kMillisecond);
