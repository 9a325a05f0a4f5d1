// The interface manager's hot paths against references doing the same work
// on the same data, in alternating rounds: loading a 500-widget zrui document
// against parsing it and cloning each widget's merged style node, and a
// pointer move over 2,000 widgets against a plain recursive walk that tests
// every widget's rectangle for the point.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"
#include "framework/lua/LuaInterface.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/platform/InputEvent.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "support/AlternatingRounds.h"
#include "InterfaceBenchState.h"

namespace {

// The main widget counts as one of the widgets, so the loop starts at 1: 500 gives the cells c1 to
// c499 under main. Each cell has its own id and a margin from 0 to 6 (c8 gets 1), which leaves
// every merge something to add to the Cell style.
std::string documentOf(int widgets)
{
    std::string text = "Cell < UIWidget\n  width: 20\n  height: 10\n  background-color: #ff0000\n  phantom: false\n"
                       "UIWidget\n  id: main\n";
    for (int i = 1; i < widgets; ++i)
        text += fmt::format("  Cell\n    id: c{}\n    margin-top: {}\n", i, i % 7);
    return text;
}

int64_t nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoadUIDocument(benchmark::State& state)
{
    constexpr int Widgets = 500;
    const InterfaceState interface;
    const std::string text = documentOf(Widgets);
    // An untimed load that registers the Cell style the document declares, so the lookup below can
    // find it.
    g_ui.loadUIFromString(text, nullptr)->destroy();
    const ZRMLNodePtr cellStyle = g_ui.getStyle("Cell");
    const ZRMLNodePtr mainStyle = g_ui.getStyle("UIWidget");

    bench::compareTimedRounds(
        state, "g_ui.loadUIFromString of 500 widgets / parse and clone each merged style", 8.0, Widgets,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const UIWidgetPtr widget = g_ui.loadUIFromString(text, nullptr);
            // The clock stops here; the check, the destruction, the poll and the collection stay
            // out of the result.
            const auto nanos = static_cast<double>(nanosSince(start));
            if (!widget || widget->getChildCount() != Widgets - 1)
                state.SkipWithError("the document did not load");
            widget->destroy();
            g_dispatcher.poll();
            // The scripts' handles of the widgets are collected here, outside
            // the clock: their release does not fall on the next load.
            g_lua.fullGarbageCollect();
            return nanos;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const ZRMLDocumentPtr document = ZRMLDocument::parseText(text, "(string)", {});
            // The document has two top-level nodes, the Cell style and then the main widget, hence
            // the last one.
            const ZRMLNodePtr mainNode = document->children().back();
            // Cloned before merging, because a merge into the registered style itself would carry
            // over into later rounds and loads.
            ZRMLNodePtr merged = mainStyle->clone();
            merged->merge(mainNode);
            for (const ZRMLNodePtr& cellNode : mainNode->children()) {
                // The main widget's own keys, such as its id, are children beside the cells; they
                // are unique nodes and get no style clone.
                if (cellNode->isUnique())
                    continue;
                ZRMLNodePtr cell = cellStyle->clone();
                cell->merge(cellNode);
                benchmark::DoNotOptimize(cell);
            }
            benchmark::DoNotOptimize(merged);
            // The time is read before the locals go, so freeing the document and the main node is
            // not counted, while each cell's release inside the loop is.
            return static_cast<double>(nanosSince(start));
        });
    g_ui.clearStyles();
}
BENCHMARK(BM_LoadUIDocument)->Unit(benchmark::kMicrosecond);

// Descends even where the parent misses the point, so the cost is the same for every point. At
// (37, 53) it counts 3: the tree, column 1 and the cell in row 2.
int countContaining(const UIWidget& widget, const Point& point)
{
    int found = widget.containsPoint(point) ? 1 : 0;
    for (const UIWidgetPtr& child : widget.getChildrenList())
        found += countContaining(*child, point);
    return found;
}

void BM_MouseMoveOverTree(benchmark::State& state)
{
    // 40 columns of 49 cells, plus the column widgets, make 2,000 widgets below the tree.
    constexpr int Columns = 40;
    constexpr int Rows = 49;
    const InterfaceState interface;
    const UIWidgetPtr root = g_ui.getRootWidget();
    g_ui.resize({Columns * 20, Rows * 20 + 20});
    const auto tree = std::make_shared<UIWidget>();
    root->addChild(tree);
    tree->setRect({0, 0, Columns * 20, Rows * 20 + 20});
    for (int column = 0; column < Columns; ++column) {
        const auto columnWidget = std::make_shared<UIWidget>();
        tree->addChild(columnWidget);
        columnWidget->setRect({column * 20, 0, 20, Rows * 20});
        for (int row = 0; row < Rows; ++row) {
            const auto cell = std::make_shared<UIWidget>();
            columnWidget->addChild(cell);
            cell->setRect({column * 20, row * 20, 20, 20});
        }
    }
    // Settles what building the tree queued, before the rounds begin.
    g_dispatcher.poll();

    InputEvent event;
    event.type = Fw::MouseMoveInputEvent;
    int step = 0;
    bench::compareInRounds(
        state, "g_ui mouse move over 2,000 widgets / recursive point-in-rectangle walk", 3.0, 1,
        [&] {
            // Steps of 37 and 53 exceed the cell size of 20, so each move lands in another column
            // and row: step 1 is (37, 53), step 2 (74, 106). The remainders keep the pointer over
            // the cells, above the empty 20-pixel strip at the bottom.
            event.mousePos = Point((step * 37) % (Columns * 20), (step * 53) % (Rows * 20));
            event.mouseMoved = Point(1, 1);
            g_ui.inputEvent(event);
        },
        [&] {
            benchmark::DoNotOptimize(countContaining(*tree, event.mousePos));
            // Advanced only after the walk, so a move and the walk that follows it test the same
            // point.
            ++step;
        });
    tree->destroy();
}
BENCHMARK(BM_MouseMoveOverTree)->Unit(benchmark::kMicrosecond);

}
