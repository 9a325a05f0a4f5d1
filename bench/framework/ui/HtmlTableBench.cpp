// The table's own size pass (the grid, column widths and the share of the
// content width) over 100 rows of 10 cells with spans, against a plain loop
// that takes each column's widest cell and sets the same cell sizes, in
// alternating rounds. Beside it: how many table layouts one whole queue run
// of the same table makes.
#include <benchmark/benchmark.h>

#include <algorithm>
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

constexpr int Rows = 100;
constexpr int Columns = 10;

// A table that counts its layouts.
class CountingTable : public UIWidget
{
public:
    void layoutHtmlTable() override
    {
        ++layouts;
        UIWidget::layoutHtmlTable();
    }
    int64_t layouts = 0;
};

template <typename Widget = UIWidget>
std::shared_ptr<Widget> tablePart(DisplayType display, const std::string& width, const UIWidgetPtr& parent)
{
    auto widget = std::make_shared<Widget>();
    widget->setHtmlNode(HtmlNode::createElement("td"));
    widget->setDisplay(display);
    parent->addChild(widget);
    widget->setCssSize(true, width);
    widget->setCssSize(false, "auto");
    return widget;
}

struct TableFixture
{
    UIWidgetPtr screen = std::make_shared<UIWidget>();
    std::shared_ptr<CountingTable> table;
    std::vector<UIWidgetPtr> parts;
    // Per row, its cells and the first column of each.
    std::vector<std::vector<std::pair<UIWidgetPtr, int>>> cells;

    TableFixture()
    {
        // Widgets reach the scripts' events, which need the class's metatable.
        g_lua.registerClass<CountingTable, UIWidget>();
        screen->setRect({0, 0, 640, 480});
        table = tablePart<CountingTable>(DisplayType::Table, "auto", screen);
        const UIWidgetPtr body = tablePart(DisplayType::TableRowGroup, "auto", table);
        parts.push_back(body);
        // Every seventh row opens with a cell over two columns, every eleventh
        // with one over two rows; the others hold ten cells, a fifth of them px.
        int heldRows = 0;
        for (int r = 0; r < Rows; ++r) {
            const UIWidgetPtr row = tablePart(DisplayType::TableRow, "auto", body);
            parts.push_back(row);
            auto& rowCells = cells.emplace_back();
            int column = heldRows > 0 ? 1 : 0;
            heldRows = std::max(0, heldRows - 1);
            while (column < Columns) {
                const bool px = (r + column) % 5 == 0;
                const UIWidgetPtr cell =
                    tablePart(DisplayType::TableCell, px ? fmt::format("{}px", 30 + column) : "auto", row);
                if (!px)
                    cell->setWidth(20 + (r * 7 + column * 13) % 60);
                cell->setHeight(10 + (r + column) % 9);
                int span = 1;
                if (column == 0 && r % 7 == 0) {
                    cell->getHtmlNode()->setAttribute("colspan", "2");
                    span = 2;
                } else if (column == 0 && r % 11 == 0 && r + 1 < Rows) {
                    cell->getHtmlNode()->setAttribute("rowspan", "2");
                    heldRows = 1;
                }
                parts.push_back(cell);
                rowCells.emplace_back(cell, column);
                column += span;
            }
        }
        clearHtmlLayoutQueue();
    }
    ~TableFixture() { screen->destroy(); }
};

void BM_HtmlTableSizePass(benchmark::State& state)
{
    const InterfaceState interface;
    // Adding the table hands it to the scripts, which need its class.
    g_lua.registerClass<CountingTable, UIWidget>();
    clearHtmlLayoutQueue();
    TableFixture fixture;
    fixture.table->layoutHtmlTableWithColumns();

    // The sizes the pass settles on, for the reference to set again.
    std::vector<std::vector<Size>> sizes;
    for (const auto& row : fixture.cells) {
        auto& rowSizes = sizes.emplace_back();
        for (const auto& [cell, column] : row)
            rowSizes.push_back(cell->getSize());
    }
    int64_t cellCount = 0;
    for (const auto& row : fixture.cells)
        cellCount += static_cast<int64_t>(row.size());

    std::vector<int32_t> widest(Columns);
    bench::compareInRounds(
        state, "table size pass over 100 x 10 cells with spans / widest cell per column and the same sizes set", 3.0,
        cellCount,
        // Both passes as the size pass runs them.
        [&] { fixture.table->layoutHtmlTableWithColumns(); },
        [&] {
            std::fill(widest.begin(), widest.end(), 0);
            for (const auto& row : fixture.cells) {
                for (const auto& [cell, column] : row)
                    widest[column] = std::max(widest[column], cell->getWidth());
            }
            benchmark::DoNotOptimize(widest.data());
            for (size_t r = 0; r < fixture.cells.size(); ++r) {
                for (size_t c = 0; c < fixture.cells[r].size(); ++c)
                    fixture.cells[r][c].first->setSize(sizes[r][c]);
            }
        });

    // One whole queue run: every part's size and position pass.
    fixture.table->layouts = 0;
    for (const UIWidgetPtr& part : fixture.parts) {
        part->scheduleHtmlUpdate(PropHtmlSizeDirty);
        part->scheduleHtmlUpdate(PropHtmlPositionDirty);
    }
    fixture.table->scheduleHtmlUpdate(PropHtmlSizeDirty);
    while (!htmlLayoutQueue().htmlLayoutQueue.empty())
        updateHtmlLayoutQueue();
    state.counters["layouts_per_run"] = static_cast<double>(fixture.table->layouts);
    fmt::print("table layouts in one queue run of the {}-cell table: {}\n", cellCount, fixture.table->layouts);
    clearHtmlLayoutQueue();
    g_dispatcher.poll();
}
BENCHMARK(BM_HtmlTableSizePass)->Unit(benchmark::kMicrosecond);

}
