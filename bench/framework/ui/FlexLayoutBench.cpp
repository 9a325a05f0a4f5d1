// The flex pass against a reference doing the same work on the same data: a
// 1,000-item wrapping row against a plain loop that computes the same
// rectangles and sets them; and the passes that nested containers cost,
// which must grow linearly with the depth.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/core/EventDispatcher.h"
#include "framework/html/HtmlNode.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/layouts/UIFlexLayout.h"
#include "InterfaceBenchState.h"
#include "support/AlternatingRounds.h"

namespace {

// Attaches the new element to the parent before it gets its CSS sizes, which are passed as CSS
// text such as "640px" or "auto". With a null parent it stays detached and only the returned
// pointer holds it.
UIWidgetPtr flexElement(DisplayType display, const UIWidgetPtr& parent, const std::string& width,
                        const std::string& height)
{
    auto widget = std::make_shared<UIWidget>();
    widget->setHtmlNode(HtmlNode::createElement("div"));
    widget->setDisplay(display);
    if (parent)
        parent->addChild(widget);
    widget->setCssSize(true, width);
    widget->setCssSize(false, height);
    return widget;
}

int64_t nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void BM_FlexWrappingRow(benchmark::State& state)
{
    const InterfaceState interface;
    clearHtmlLayoutQueue();
    constexpr int Items = 1000;
    constexpr int Width = 640;
    constexpr int Gap = 4;
    const UIWidgetPtr holder = std::make_shared<UIWidget>();
    const UIWidgetPtr row = flexElement(DisplayType::Flex, holder, fmt::format("{}px", Width), "auto");
    row->setFlexWrap(FlexWrap::Wrap);
    row->setAlignContent(AlignContent::FlexStart);
    row->setColumnGap(Gap);
    std::vector<UIWidgetPtr> items;
    std::vector<int32_t> widths;
    for (int i = 0; i < Items; ++i) {
        // Widths cycle through 40, 50, 60, 70 and 80. Five items with their gaps take 320 pixels,
        // so ten end at 636 and the eleventh no longer fits in 640: the row has 100 lines of ten.
        // The 4 spare pixels mean that a one-pixel shift leaves the breaks where they are.
        const int32_t width = 40 + (i % 5) * 10;
        items.push_back(flexElement(DisplayType::Block, row, fmt::format("{}px", width), "20px"));
        widths.push_back(width);
    }
    // Drops any updates queued while the row was built, so that the direct layoutFlex calls below
    // do the work being compared.
    clearHtmlLayoutQueue();

    // The reference: lines filled greedily, each item at the cursor.
    const auto placeByHand = [&](int32_t originX) {
        int32_t x = 0;
        int32_t y = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            // The cursor already includes the gap after the previous item, so a line's trailing
            // gap never forces a break. The test on x keeps an item wider than the line from
            // breaking an empty one.
            if (x > 0 && x + widths[i] > Width) {
                x = 0;
                y += 20;
            }
            // The origin shifts only the rectangle and stays out of the break test above.
            items[i]->setRect(Rect(originX + x, y, widths[i], 20));
            x += widths[i] + Gap;
        }
    };
    // Each round moves the content by one pixel, so that both set new rectangles.
    int32_t shift = 0;
    row->layoutFlex();
    std::vector<Rect> flexRects;
    // Copied now because placeByHand writes to the same widgets and would overwrite the flex
    // result.
    for (const UIWidgetPtr& item : items)
        flexRects.push_back(item->getRect());
    placeByHand(0);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->getRect() != flexRects[i]) {
            state.SkipWithError("the reference must compute the rectangles of the flex pass");
            return;
        }
    }

    bench::compareTimedRounds(
        state, "flex pass over a 1,000-item wrapping row / a loop setting the same rectangles", 4.0, Items,
        [&] {
            // Both callbacks flip the same shift, so whichever runs next moves the content between
            // 0 and 1. The padding is set before the clock starts, which leaves only layoutFlex in
            // the timed part.
            shift ^= 1;
            row->setPaddingLeft(shift);
            const auto start = std::chrono::steady_clock::now();
            row->layoutFlex();
            return static_cast<double>(nanosSince(start));
        },
        [&] {
            shift ^= 1;
            const auto start = std::chrono::steady_clock::now();
            placeByHand(shift);
            return static_cast<double>(nanosSince(start));
        });
    holder->destroy();
    clearHtmlLayoutQueue();
    g_dispatcher.poll();
}
BENCHMARK(BM_FlexWrappingRow)->Unit(benchmark::kMicrosecond);

// Containers nested depth deep, each a growing item of the one above, rows
// and columns in turn, the innermost holding three items.
UIWidgetPtr nestedContainers(int depth)
{
    const UIWidgetPtr holder = std::make_shared<UIWidget>();
    UIWidgetPtr parent = flexElement(DisplayType::Flex, holder, "600px", "auto");
    // The outermost container exists already, so depth 1 skips this loop. Depth 3 adds a column at
    // level 1 and a row at level 2.
    for (int level = 1; level < depth; ++level) {
        parent = flexElement(DisplayType::Flex, parent, "auto", "auto");
        parent->setFlexGrow(1);
        parent->setFlexWrap(FlexWrap::Wrap);
        parent->setFlexDirection(level % 2 == 0 ? FlexDirection::Row : FlexDirection::Column);
    }
    for (int i = 0; i < 3; ++i)
        flexElement(DisplayType::Block, parent, "50px", "20px");
    // The holder is a plain widget whose first child is the outermost container. The caller has to
    // destroy it.
    return holder;
}

// Counts passes as the difference of a running counter, on a tree built anew for each depth so
// that no earlier layout of it can lower the count.
uint64_t passesFor(int depth)
{
    const UIWidgetPtr holder = nestedContainers(depth);
    // Emptied before the queue run below, so that the run has no widgets of this tree to lay out.
    // The counter is read after it, which leaves only the passes computeHtmlSize causes.
    clearHtmlLayoutQueue();
    // A new layout generation, as a queue run would start.
    updateHtmlLayoutQueue();
    const uint64_t before = flexPassCount();
    holder->getFirstChild()->computeHtmlSize();
    const uint64_t passes = flexPassCount() - before;
    holder->destroy();
    clearHtmlLayoutQueue();
    return passes;
}

void BM_FlexNestedPasses(benchmark::State& state)
{
    const InterfaceState interface;
    std::string counts;
    std::string error;
    for (auto _ : state) {
        // Starts again in each iteration, so the label shows the counts of the last one instead of
        // three sets in a row.
        counts.clear();
        for (int depth = 1; depth <= 12; ++depth) {
            const uint64_t passes = passesFor(depth);
            counts += fmt::format("{}{}", depth > 1 ? " " : "", passes);
            state.counters[fmt::format("depth{:02}", depth)] = static_cast<double>(passes);
            // The bound is three passes per level, 36 at depth 12, where a count doubling with
            // each level from 1 would reach 2,048. Only the first excess is kept, and the loop
            // goes on so that the message can list the counts of all depths.
            if (passes > static_cast<uint64_t>(3 * depth) && error.empty())
                error = fmt::format("{} passes for {} nested containers", passes, depth);
        }
    }
    state.SetLabel("flex passes for depths 1 to 12: " + counts);
    if (!error.empty())
        state.SkipWithError((error + "; all: " + counts).c_str());
    g_dispatcher.poll();
}
BENCHMARK(BM_FlexNestedPasses)->Unit(benchmark::kMillisecond)->Iterations(3);

}
