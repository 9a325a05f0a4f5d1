// Placing 1,000 children by a layout against a plain loop that computes the
// same rectangles and gives them to setRect, in alternating rounds: a vertical
// box, and an anchor layout whose children hang each below the previous one.
// Every round changes the parent's width, so every child's rectangle changes.
#include "support/AlternatingRounds.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "framework/ui/layouts/UIVerticalLayout.h"
#include "support/BenchLuaState.h"

namespace {

constexpr int ChildCount = 1000;
constexpr int ChildHeight = 10;

void initDispatcherOnce()
{
    static const bool done = [] {
        g_dispatcher.init({.statsType = STATS_POLL});
        return true;
    }();
    (void)done;
}

UIWidgetPtr makeParent(const UILayoutPtr& layout)
{
    const auto parent = std::make_shared<UIWidget>();
    parent->setRect({0, 0, 400, ChildCount * ChildHeight});
    if (layout) {
        parent->setLayout(layout);
    }
    return parent;
}

void addChildren(const UIWidgetPtr& parent)
{
    for (int i = 0; i < ChildCount; ++i) {
        const auto child = std::make_shared<UIWidget>();
        child->setRect({0, 0, 10, ChildHeight});
        parent->addChild(child);
    }
}

// Where the box puts its children: stacked, as wide as the parent.
void placeAsBox(const UIWidget& parent)
{
    const Rect area = parent.getPaddingRect();
    int32_t y = area.y1;
    for (const UIWidgetPtr& child : parent.getChildrenList()) {
        const int32_t height = child->getHeight();
        child->setRect(Rect(area.x1, y, area.getWidth(), height));
        y += height;
    }
}

// Where the anchors put them: each top on the previous bottom, edges inclusive.
void placeAsChain(const UIWidget& parent)
{
    const Rect area = parent.getPaddingRect();
    int32_t y = area.y1;
    for (const UIWidgetPtr& child : parent.getChildrenList()) {
        const int32_t height = child->getHeight();
        child->setRect(Rect(Point(area.x1, y), Point(area.x2, y + height - 1)));
        y += height - 1;
    }
}

bool samePlaces(const UIWidget& a, const UIWidget& b)
{
    for (size_t i = 0; i < a.getChildCount(); ++i) {
        if (a.getChildrenList()[i]->getRect() != b.getChildrenList()[i]->getRect())
            return false;
    }
    return true;
}

// Widgets reach their script class when they change; other benchmarks in this
// run may have left a state open without it.
struct WidgetScriptClass
{
    WidgetScriptClass() { g_lua.registerClass<UIWidget, LuaObject>(); }
    BenchState lua;
};

template<typename Reference>
void timeLayout(benchmark::State& state, std::string_view title, const UIWidgetPtr& work, const UIWidgetPtr& plain,
                Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration workTime{};
    Clock::duration referenceTime{};
    const UILayoutPtr layout = work->getLayout();
    int32_t width = 400;
    for (auto _ : state) {
        state.PauseTiming();
        width = width == 400 ? 401 : 400;
        layout->disableUpdates();
        work->setWidth(width);
        layout->enableUpdates();
        plain->setWidth(width);
        state.ResumeTiming();

        const auto start = Clock::now();
        layout->update();
        const auto between = Clock::now();
        reference(*plain);
        const auto end = Clock::now();

        state.PauseTiming();
        workTime += between - start;
        referenceTime += end - between;
        if (!samePlaces(*work, *plain))
            std::abort();
        // The geometry notifications and the deferred update the children asked for.
        g_dispatcher.poll();
        state.ResumeTiming();
    }
    state.counters["ratio"] = static_cast<double>(workTime.count()) / static_cast<double>(referenceTime.count());
    bench::recordRatio(title, static_cast<double>(workTime.count()), static_cast<double>(referenceTime.count()),
                       bench::NoLimit);
    work->destroy();
    plain->destroy();
    g_dispatcher.poll();
}

void BM_VerticalBoxLayout(benchmark::State& state)
{
    initDispatcherOnce();
    const WidgetScriptClass scriptClass;
    const UIWidgetPtr work = makeParent(std::make_shared<UIVerticalLayout>(nullptr));
    const UIWidgetPtr plain = makeParent(std::make_shared<UILayout>(nullptr));
    addChildren(work);
    addChildren(plain);
    timeLayout(state, "vertical box of 1,000 children / placing them in a loop", work, plain, placeAsBox);
}

void BM_AnchorChainLayout(benchmark::State& state)
{
    initDispatcherOnce();
    const WidgetScriptClass scriptClass;
    const UIWidgetPtr work = makeParent(nullptr);
    const UIWidgetPtr plain = makeParent(std::make_shared<UILayout>(nullptr));
    addChildren(work);
    addChildren(plain);
    const UILayoutPtr layout = work->getLayout();
    layout->disableUpdates();
    for (const UIWidgetPtr& child : work->getChildrenList()) {
        child->addAnchor(Fw::AnchorTop, "prev", Fw::AnchorBottom);
        child->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        child->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
    }
    work->getFirstChild()->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    layout->enableUpdates();
    timeLayout(state, "anchor chain of 1,000 children / placing them in a loop", work, plain, placeAsChain);
}

}

BENCHMARK(BM_VerticalBoxLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnchorChainLayout)->Unit(benchmark::kMicrosecond);
