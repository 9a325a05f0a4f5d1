// How the layouts grow with the number of widgets they place. n widgets are
// added, each with its anchors, then the poll that follows settles them: under
// an anchor layout (each hung on the parent's corner), as an anchor chain (each
// below the previous one), under a vertical box, and as an HTML document of n
// sibling blocks, at 1k, 4k (5k for the document) and 16k. The 16k build runs in
// alternating rounds with the 1k one: linear growth gives a ratio of 16,
// quadratic 256. Beside them, a 10-column HTML table of 1,000 rows against one
// of 100: its queue run and its tear-down.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlLayoutQueue.h"
#include "framework/ui/html/HtmlManager.h"
#include "framework/ui/layouts/UIVerticalLayout.h"
#include "HtmlBenchState.h"
#include "support/AlternatingRounds.h"

namespace {

using Clock = std::chrono::steady_clock;

double nanosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// What the scripts no longer reach (the handles of widgets made through
// them, of this round and the one before) is collected before the clock
// starts: the timed work then pays for its own garbage only, and a torn-down
// widget is freed within its tear-down rather than by a later collection.
void collectBeforeTheClock()
{
    g_lua.fullGarbageCollect();
}

enum class Arrangement { Anchored, Chain, VerticalBox };

// Adds n widgets to a fresh parent and polls once, as a script building them
// in one event would see it; the nanoseconds of that, the tear-down left out.
double buildWidgets(Arrangement arrangement, int n)
{
    const auto parent = std::make_shared<UIWidget>();
    parent->setRect({0, 0, 800, 600});
    if (arrangement == Arrangement::VerticalBox)
        parent->setLayout(std::make_shared<UIVerticalLayout>(nullptr));

    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        const auto child = std::make_shared<UIWidget>();
        child->resize(20, 10);
        parent->addChild(child);
        switch (arrangement) {
            case Arrangement::Anchored:
                // A grid of 40 columns, each widget placed by its margins.
                child->setMarginLeft((i % 40) * 20);
                child->setMarginTop((i / 40) * 10);
                child->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
                child->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
                break;
            case Arrangement::Chain:
                child->addAnchor(Fw::AnchorTop, i == 0 ? "parent" : "prev", i == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
                child->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
                child->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
                break;
            case Arrangement::VerticalBox: break;
        }
    }
    g_dispatcher.poll();
    const double nanos = nanosSince(start);

    parent->destroy();
    g_dispatcher.poll();
    return nanos;
}

// A page of n sibling blocks, 10 pixels high each.
std::string blocksDocument(int n)
{
    std::string document = "<style>div { display: block; height: 10px; } #page { height: 600px; }</style>"
                           "<html><div id=\"page\">";
    for (int i = 0; i < n; ++i)
        fmt::format_to(std::back_inserter(document), "<div id=\"b{}\"></div>", i);
    document += "</div></html>";
    return document;
}

// Loads the document of n blocks and polls until its layout has settled; the
// nanoseconds of that, the tear-down left out.
double buildBlocks(const HtmlState& html, const UIWidgetPtr& screen, int n)
{
    html.dir.write(fmt::format("modules/bench/blocks{}.html", n), blocksDocument(n));
    collectBeforeTheClock();
    const auto start = Clock::now();
    const uint32_t id = g_html.load("bench", fmt::format("blocks{}.html", n), screen);
    g_dispatcher.poll();
    const double nanos = nanosSince(start);

    const UIWidgetPtr page = g_html.getRootWidget(id);
    if (!page || page->getChildCount() != static_cast<size_t>(n) || !htmlLayoutQueue().htmlLayoutQueue.empty() ||
        page->getLastChild()->getRect().y1 != (n - 1) * 10)
        std::abort();
    g_html.destroy(id);
    g_dispatcher.poll();
    return nanos;
}

UIWidgetPtr makeScreen()
{
    const auto screen = std::make_shared<UIWidget>();
    screen->setRect({0, 0, 800, 600});
    return screen;
}

// The time of each build of n, in milliseconds; the 4k anchored widgets and
// the 5k blocks are also held to 100 ms.
template<typename Build>
void timeBuilds(benchmark::State& state, std::string_view limitTitle, int limitedCount, Build&& build)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        const double nanos = build(n);
        times.push_back(nanos);
        state.SetIterationTime(nanos / 1e9);
    }
    state.SetComplexityN(n);
    if (n == limitedCount)
        bench::recordRatio(limitTitle, bench::median(times) / 1e6, 100, 1.0);
}

void BM_AnchoredWidgetsScale(benchmark::State& state)
{
    const InterfaceState interface;
    timeBuilds(state, "4,000 anchored widgets added and placed, ms / 100 ms", 4000,
               [](int n) { return buildWidgets(Arrangement::Anchored, n); });
}
BENCHMARK(BM_AnchoredWidgetsScale)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Complexity()->Unit(benchmark::kMillisecond);

void BM_AnchorChainScale(benchmark::State& state)
{
    const InterfaceState interface;
    timeBuilds(state, {}, -1, [](int n) { return buildWidgets(Arrangement::Chain, n); });
}
BENCHMARK(BM_AnchorChainScale)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Complexity()->Unit(benchmark::kMillisecond);

void BM_VerticalBoxScale(benchmark::State& state)
{
    const InterfaceState interface;
    timeBuilds(state, {}, -1, [](int n) { return buildWidgets(Arrangement::VerticalBox, n); });
}
BENCHMARK(BM_VerticalBoxScale)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime()->Complexity()->Unit(benchmark::kMillisecond);

void BM_HtmlSiblingBlocksScale(benchmark::State& state)
{
    const HtmlState html;
    const UIWidgetPtr screen = makeScreen();
    timeBuilds(state, "5,000 sibling HTML blocks loaded and laid out, ms / 100 ms", 5000,
               [&](int n) { return buildBlocks(html, screen, n); });
    screen->destroy();
}
BENCHMARK(BM_HtmlSiblingBlocksScale)->Arg(1000)->Arg(5000)->Arg(16000)->UseManualTime()->Complexity()->Unit(benchmark::kMillisecond);

// Growth from 1k to 16k: O(n log n) gives 16 x 1.4, about 22, quadratic 256.
constexpr double GrowthLimit = 32;

void compareGrowth(benchmark::State& state, std::string_view title, const std::function<double(int)>& build)
{
    bench::compareTimedRounds(state, title, GrowthLimit, 1, [&] { return build(16000); }, [&] { return build(1000); });
}

void BM_AnchoredWidgetsGrowth(benchmark::State& state)
{
    const InterfaceState interface;
    compareGrowth(state, "16,000 anchored widgets added and placed / 1,000",
                  [](int n) { return buildWidgets(Arrangement::Anchored, n); });
}
BENCHMARK(BM_AnchoredWidgetsGrowth)->Unit(benchmark::kMillisecond);

void BM_AnchorChainGrowth(benchmark::State& state)
{
    const InterfaceState interface;
    compareGrowth(state, "an anchor chain of 16,000 widgets built and placed / of 1,000",
                  [](int n) { return buildWidgets(Arrangement::Chain, n); });
}
BENCHMARK(BM_AnchorChainGrowth)->Unit(benchmark::kMillisecond);

void BM_VerticalBoxGrowth(benchmark::State& state)
{
    const InterfaceState interface;
    compareGrowth(state, "16,000 children added to a vertical box and placed / 1,000",
                  [](int n) { return buildWidgets(Arrangement::VerticalBox, n); });
}
BENCHMARK(BM_VerticalBoxGrowth)->Unit(benchmark::kMillisecond);

void BM_HtmlSiblingBlocksGrowth(benchmark::State& state)
{
    const HtmlState html;
    const UIWidgetPtr screen = makeScreen();
    compareGrowth(state, "an HTML document of 16,000 sibling blocks loaded and laid out / of 1,000",
                  [&](int n) { return buildBlocks(html, screen, n); });
    screen->destroy();
}
BENCHMARK(BM_HtmlSiblingBlocksGrowth)->Unit(benchmark::kMillisecond);

// A table of 10 columns and the given rows, a word in each cell.
std::string tableDocument(int rows)
{
    std::string document = "<style>table { display: table; } tbody { display: table-row-group; } "
                           "tr { display: table-row; } td { display: table-cell; padding: 2px; }</style>"
                           "<html><table><tbody>";
    for (int r = 0; r < rows; ++r) {
        document += "<tr>";
        for (int c = 0; c < 10; ++c)
            fmt::format_to(std::back_inserter(document), "<td>r{}c{}</td>", r, c);
        document += "</tr>";
    }
    document += "</tbody></table></html>";
    return document;
}

// The table document loaded under the screen, its first queue run not yet done.
uint32_t loadTable(const HtmlState& html, const UIWidgetPtr& screen, int rows)
{
    const std::string file = fmt::format("table{}.html", rows);
    html.dir.write("modules/bench/" + file, tableDocument(rows));
    const uint32_t id = g_html.load("bench", file, screen);
    if (!g_html.getRootWidget(id) || htmlLayoutQueue().htmlLayoutQueue.empty())
        std::abort();
    return id;
}

// The poll that lays the table out, timed.
double tableRun(const HtmlState& html, const UIWidgetPtr& screen, int rows)
{
    const uint32_t id = loadTable(html, screen, rows);
    collectBeforeTheClock();
    const auto start = Clock::now();
    g_dispatcher.poll();
    const double nanos = nanosSince(start);
    if (!htmlLayoutQueue().htmlLayoutQueue.empty())
        std::abort();
    g_html.destroy(id);
    g_dispatcher.poll();
    return nanos;
}

// The destruction of the laid-out table and the poll after it, timed.
double tableTearDown(const HtmlState& html, const UIWidgetPtr& screen, int rows)
{
    const uint32_t id = loadTable(html, screen, rows);
    g_dispatcher.poll();
    collectBeforeTheClock();
    const auto start = Clock::now();
    g_html.destroy(id);
    g_dispatcher.poll();
    const double nanos = nanosSince(start);
    if (screen->getChildCount() != 0)
        std::abort();
    return nanos;
}

void BM_HtmlTableRunGrowth(benchmark::State& state)
{
    const HtmlState html;
    const UIWidgetPtr screen = makeScreen();
    bench::compareTimedRounds(
        state, "queue run of a 10-column HTML table of 1,000 rows / of 100 rows", 12, 1,
        [&] { return tableRun(html, screen, 1000); }, [&] { return tableRun(html, screen, 100); });
    screen->destroy();
}
BENCHMARK(BM_HtmlTableRunGrowth)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_HtmlTableTearDownGrowth(benchmark::State& state)
{
    const HtmlState html;
    const UIWidgetPtr screen = makeScreen();
    bench::compareTimedRounds(
        state, "tear-down of a 10-column HTML table of 1,000 rows / of 100 rows", 12, 1,
        [&] { return tableTearDown(html, screen, 1000); }, [&] { return tableTearDown(html, screen, 100); });
    screen->destroy();
}
BENCHMARK(BM_HtmlTableTearDownGrowth)->Unit(benchmark::kMillisecond)->Iterations(9);

}
