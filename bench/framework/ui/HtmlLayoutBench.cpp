// The HTML layout's hot paths against references doing the same work on the
// same data, in alternating rounds: a queue run that places a 1,000-element
// document against adding the anchors it chose straight to the widgets, and
// 10,000 CSS key changes that queue 1,000 widgets against storing the same
// values in the widgets' fields.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/core/EventDispatcher.h"
#include "framework/html/HtmlNode.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/UIAnchorLayout.h"
#include "InterfaceBenchState.h"
#include "support/AlternatingRounds.h"

namespace {

// A widget whose CSS fields can also be stored without their setters.
class FieldWidget : public UIWidget
{
public:
    // Key 0 is float, 1 clear, 2 justify-items.
    void storeField(int key, uint8_t value)
    {
        switch (key) {
            case 0: m_css.floatMode = static_cast<FloatMode>(value); break;
            case 1: m_css.clearMode = static_cast<ClearMode>(value); break;
            default: m_css.justifyItems = static_cast<JustifyItems>(value); break;
        }
    }
};

std::shared_ptr<FieldWidget> htmlWidget(const std::string& id, DisplayType display, int32_t width, int32_t height)
{
    auto widget = std::make_shared<FieldWidget>();
    widget->setId(id);
    widget->setHtmlNode(HtmlNode::createElement("div"));
    widget->setDisplay(display);
    widget->resize(width, height);
    return widget;
}

int64_t nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

struct RecordedAnchor
{
    Fw::AnchorEdge edge;
    std::string target;
    Fw::AnchorEdge targetEdge;
};

void BM_HtmlLayoutQueueRun(benchmark::State& state)
{
    const InterfaceState interface;
    g_lua.registerClass<FieldWidget, UIWidget>();
    clearHtmlLayoutQueue();
    // 50 blocks of 20 inline elements each, under a 640 pixels wide page.
    const auto page = htmlWidget("page", DisplayType::Block, 640, 2000);
    std::vector<UIWidgetPtr> placed;
    for (int b = 0; b < 50; ++b) {
        const auto block = htmlWidget(fmt::format("b{}", b), DisplayType::Block, 640, 40);
        page->addChild(block);
        placed.push_back(block);
        for (int i = 0; i < 20; ++i) {
            const auto item = htmlWidget(fmt::format("i{}", i), DisplayType::Inline, 40 + (i % 5) * 10, 10 + (i % 3) * 5);
            block->addChild(item);
            placed.push_back(item);
        }
    }
    const auto queueAll = [&] {
        for (const UIWidgetPtr& widget : placed)
            widget->scheduleHtmlUpdate(PropHtmlPositionDirty);
    };
    queueAll();
    updateHtmlLayoutQueue();

    // The anchors the run chose, to be added again straight away.
    std::vector<std::vector<RecordedAnchor>> anchors;
    for (const UIWidgetPtr& widget : placed) {
        const auto layout = std::static_pointer_cast<UIAnchorLayout>(widget->getParent()->getLayout());
        std::vector<RecordedAnchor>& own = anchors.emplace_back();
        for (const UIAnchorPtr& anchor : layout->getAnchorGroup(widget.get())->getAnchors())
            own.push_back({anchor->getAnchoredEdge(), anchor->getTargetId(), anchor->getTargetEdge()});
    }

    bench::compareTimedRounds(
        state, "HTML queue run placing 1,000 elements (50 blocks of 20 inline) / addAnchor of the same anchors", 3.0,
        static_cast<int64_t>(placed.size()),
        [&] {
            queueAll();
            const auto start = std::chrono::steady_clock::now();
            updateHtmlLayoutQueue();
            return static_cast<double>(nanosSince(start));
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (size_t w = 0; w < placed.size(); ++w) {
                placed[w]->clearAnchors();
                for (const RecordedAnchor& anchor : anchors[w])
                    placed[w]->addAnchor(anchor.edge, anchor.target, anchor.targetEdge);
            }
            return static_cast<double>(nanosSince(start));
        });
    page->destroy();
    g_dispatcher.poll();
}
BENCHMARK(BM_HtmlLayoutQueueRun)->Unit(benchmark::kMillisecond);

void BM_CssKeyChanges(benchmark::State& state)
{
    const InterfaceState interface;
    g_lua.registerClass<FieldWidget, UIWidget>();
    clearHtmlLayoutQueue();
    constexpr int Widgets = 1000;
    constexpr int Changes = 10000;
    std::vector<std::shared_ptr<FieldWidget>> widgets;
    for (int i = 0; i < Widgets; ++i)
        widgets.push_back(htmlWidget(fmt::format("w{}", i), DisplayType::Block, 10, 10));
    clearHtmlLayoutQueue();

    // Change c sets one key of widget c % 1000: every 1,000 changes the next of
    // float, clear and justify-items, to values that alternate.
    const auto keyOf = [](int change) { return (change / Widgets) % 3; };
    const auto valueOf = [](int change) { return static_cast<uint8_t>(1 + (change / Widgets) % 2); };
    bench::compareTimedRounds(
        state, "10,000 CSS key changes on 1,000 widgets from HTML / storing the same fields", 2.0, Changes,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (int c = 0; c < Changes; ++c) {
                FieldWidget& widget = *widgets[c % Widgets];
                const uint8_t value = valueOf(c);
                switch (keyOf(c)) {
                    case 0: widget.setFloat(static_cast<FloatMode>(value)); break;
                    case 1: widget.setClear(static_cast<ClearMode>(value)); break;
                    default: widget.setJustifyItems(static_cast<JustifyItems>(value)); break;
                }
            }
            const auto nanos = static_cast<double>(nanosSince(start));
            if (htmlLayoutQueue().htmlLayoutQueue.size() != Widgets)
                state.SkipWithError("each widget must be queued once");
            clearHtmlLayoutQueue();
            return nanos;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (int c = 0; c < Changes; ++c) {
                widgets[c % Widgets]->storeField(keyOf(c), valueOf(c));
                benchmark::ClobberMemory();
            }
            return static_cast<double>(nanosSince(start));
        });
    g_dispatcher.poll();
}
BENCHMARK(BM_CssKeyChanges)->Unit(benchmark::kMicrosecond);

}
