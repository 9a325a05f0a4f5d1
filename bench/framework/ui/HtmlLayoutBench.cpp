// The HTML layout's hot paths against references doing the same work on the
// same data, in alternating rounds: a queue run that places a 1,000-element
// document against a plain loop setting the rectangles it chose on a copy of
// the tree, and 10,000 CSS key changes that queue 1,000 widgets against
// storing the same values in the widgets' fields.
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

// A profile of the run: about 60% of it is the anchor layout resolving the
// anchors the position pass chose (target look-ups by id and sibling, placing
// each target first), about 30% walking the line an inline element sits on,
// and setting the rectangles themselves about 12%. The reference does only
// that last part, so the run measures 150-170 times it on a loaded machine;
// the limit keeps a margin over that, well below what a pass that turned
// quadratic in the elements of a block would cost.
constexpr double QueueRunLimit = 250;

// Moves every widget to the parent's corner, keeping its size: each round
// then has to place them all again.
void resetToCorner(const std::vector<UIWidgetPtr>& widgets)
{
    for (const UIWidgetPtr& widget : widgets)
        widget->setRect({Point(0, 0), widget->getSize()});
}

void BM_HtmlLayoutQueueRun(benchmark::State& state)
{
    const InterfaceState interface;
    g_lua.registerClass<FieldWidget, UIWidget>();
    clearHtmlLayoutQueue();
    // 50 blocks of 20 inline elements each, under a 640 pixels wide page; and
    // the same tree of plain widgets, which nothing places.
    const auto page = htmlWidget("page", DisplayType::Block, 640, 2000);
    const auto plainPage = std::make_shared<UIWidget>();
    std::vector<UIWidgetPtr> placed;
    std::vector<UIWidgetPtr> plain;
    for (int b = 0; b < 50; ++b) {
        const auto block = htmlWidget(fmt::format("b{}", b), DisplayType::Block, 640, 40);
        page->addChild(block);
        placed.push_back(block);
        const auto plainBlock = std::make_shared<UIWidget>();
        plainPage->addChild(plainBlock);
        plain.push_back(plainBlock);
        for (int i = 0; i < 20; ++i) {
            const auto item = htmlWidget(fmt::format("i{}", i), DisplayType::Inline, 40 + (i % 5) * 10, 10 + (i % 3) * 5);
            block->addChild(item);
            placed.push_back(item);
            const auto plainItem = std::make_shared<UIWidget>();
            plainBlock->addChild(plainItem);
            plain.push_back(plainItem);
        }
    }
    const auto queueAll = [&] {
        for (const UIWidgetPtr& widget : placed)
            widget->scheduleHtmlUpdate(PropHtmlPositionDirty);
    };
    queueAll();
    updateHtmlLayoutQueue();

    // The rectangles the run chose, for the reference to set.
    std::vector<Rect> rects;
    for (const UIWidgetPtr& widget : placed)
        rects.push_back(widget->getRect());

    bench::compareTimedRounds(
        state, "HTML queue run placing 1,000 elements (50 blocks of 20 inline) / a loop setting the same rectangles",
        QueueRunLimit, static_cast<int64_t>(placed.size()),
        [&] {
            resetToCorner(placed);
            queueAll();
            const auto start = std::chrono::steady_clock::now();
            updateHtmlLayoutQueue();
            const auto nanos = static_cast<double>(nanosSince(start));
            for (size_t w = 0; w < placed.size(); ++w) {
                if (placed[w]->getRect() != rects[w]) {
                    state.SkipWithError("the run must place every element where it did at first");
                    break;
                }
            }
            return nanos;
        },
        [&] {
            resetToCorner(plain);
            const auto start = std::chrono::steady_clock::now();
            for (size_t w = 0; w < plain.size(); ++w)
                plain[w]->setRect(rects[w]);
            return static_cast<double>(nanosSince(start));
        });
    plainPage->destroy();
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
