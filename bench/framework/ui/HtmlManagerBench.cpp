// The HTML manager's hot paths against references doing the same work on the
// same data, in alternating rounds: loading a 1,000-element document with a
// 100-rule sheet against loading the equivalent zrui document (same widgets,
// same styles), and applying a 300-rule sheet of class and id selectors to
// 2,000 elements against testing every rule's selector on every element with
// the same matcher.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "framework/core/EventDispatcher.h"
#include "framework/html/CssParser.h"
#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"
#include "framework/lua/LuaBindings.h"
#include "framework/markup/ZRMLNode.h"
#include "framework/resources/ResourceManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/ui/html/HtmlManager.h"
#include "HtmlBenchState.h"
#include "support/AlternatingRounds.h"

namespace {

constexpr int Rules = 100;
// Counts the main element too: it and its 999 children make up the 1,000.
constexpr int Elements = 1000;

// The index goes into the width and, as two hex digits, into the colour: rule 10 gives 20px and
// #ff0a00. An index above 255 would need a third digit and break the colour. The zrui styles in
// BM_LoadHtmlDocument repeat these values by hand, so a change here must be made there as well.
std::string ruleBody(int i)
{
    return fmt::format("width: {}px; height: 10px; background-color: #ff{:02x}00; opacity: 0.5", 10 + i, i);
}

int64_t nanosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Builds the same widgets as an HTML document and as zrui text, then times loading each. Building
// both texts and writing the page happen before the rounds and are not measured.
void BM_LoadHtmlDocument(benchmark::State& state)
{
    const HtmlState html;
    std::string document = "<style>";
    std::string zrui;
    for (int i = 0; i < Rules; ++i) {
        // Doubled braces print as single ones, so the first rule reads ".c0 { width: 10px; ... }".
        fmt::format_to(std::back_inserter(document), ".c{} {{ {} }}\n", i, ruleBody(i));
        fmt::format_to(std::back_inserter(zrui),
                       "C{} < UIWidget\n  width: {}\n  height: 10\n"
                       "  background-color: #ff{:02x}00\n  opacity: 0.5\n",
                       i, 10 + i, i);
    }
    document += "</style><html><div id=\"main\">";
    zrui += "UIWidget\n  id: main\n";
    // Starts at 1 because the main element is the first. Classes c1 to c99 are used ten times each
    // and c0 nine times, in both documents alike.
    for (int i = 1; i < Elements; ++i) {
        fmt::format_to(std::back_inserter(document), "<div class=\"c{}\"></div>", i % Rules);
        // The two-space indent makes each widget a child of main.
        fmt::format_to(std::back_inserter(zrui), "  C{}\n", i % Rules);
    }
    document += "</div></html>";
    html.dir.write("modules/bench/page.html", document);
    g_ui.importStyleFromZRML(ZRMLNode::create("UIHTML < UIWidget"));

    bench::compareTimedRounds(
        state, "g_html.load of 1,000 elements, 100 rules / g_ui.loadUIFromString of the same widgets", 2.5, Elements,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const uint32_t id = g_html.load("bench", "page.html", nullptr);
            const auto nanos = static_cast<double>(nanosSince(start));
            // The child count is checked after the clock has stopped, so a load that built too
            // little is reported without adding to the time.
            const UIWidgetPtr main = g_html.getRootWidget(id);
            if (!main || main->getChildCount() != Elements - 1)
                state.SkipWithError("the document did not load");
            // Each round removes its document and then runs the deferred events, both untimed, so
            // that the next load starts without leftovers from this one.
            g_html.destroy(id);
            g_dispatcher.poll();
            return nanos;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const UIWidgetPtr widget = g_ui.loadUIFromString(zrui, nullptr);
            const auto nanos = static_cast<double>(nanosSince(start));
            if (!widget || widget->getChildCount() != Elements - 1)
                state.SkipWithError("the zrui document did not load");
            widget->destroy();
            g_dispatcher.poll();
            return nanos;
        });
}
BENCHMARK(BM_LoadHtmlDocument)->Unit(benchmark::kMillisecond);

// Compares the manager's way of finding the elements of a rule with 300 times 2,000, or 600,000,
// selector tests. Only 2,100 of those match: ten elements for each of the 200 classes and one for
// each of the 100 ids.
void BM_ApplyStyleSheet(benchmark::State& state)
{
    constexpr int Nodes = 2000;
    constexpr int Classes = 200;
    constexpr int Ids = 100;
    std::string text = "<html><div>";
    for (int i = 0; i < Nodes; ++i)
        fmt::format_to(std::back_inserter(text), "<p id=\"e{}\" class=\"k{}\"></p>", i, i % Classes);
    text += "</div></html>";
    const HtmlNodePtr root = parseHtml(text);
    std::string sheetText;
    for (int i = 0; i < Classes; ++i)
        fmt::format_to(std::back_inserter(sheetText), ".k{} {{ width: {}px; color: red; }}\n", i, i);
    // Ids are 13 apart and end at e1287, below the 2,000 nodes, so every id rule matches exactly
    // one element. These rules set the height and the class rules width and colour, so the two
    // kinds never compete for a property.
    for (int i = 0; i < Ids; ++i)
        fmt::format_to(std::back_inserter(sheetText), "#e{} {{ height: {}px; }}\n", i * 13, i);
    const css::StyleSheet sheet = css::parse(sheetText);

    // Every element gets a widget, as a build gives it.
    std::vector<HtmlNodePtr> elements;
    // Owns the widgets throughout the rounds, in the same order as the elements.
    std::vector<UIWidgetPtr> widgets;
    for (const HtmlNodePtr& p : root->querySelectorAll("p")) {
        widgets.push_back(std::make_shared<UIWidget>());
        p->setWidget(widgets.back());
        elements.push_back(p);
    }
    // Entry r belongs to rule r of the sheet. Taking the first selector is enough because each
    // rule here has exactly one. Compiling ahead keeps that cost out of the reference.
    std::vector<css::Selector> compiled;
    for (const css::Rule& rule : sheet.rules)
        compiled.push_back(css::compileSelector(rule.selectors.front()));

    // The limit of 0.5 asks for a run in at most half the reference's time. Parsing the document
    // and the sheet is done by now and counts for neither side.
    bench::compareInRounds(
        state, "applyStyleSheet of 300 class and id rules to 2,000 elements / every rule tested on every element", 0.5,
        1, [&] { HtmlManager::applyStyleSheet(root, sheet); },
        [&] {
            const std::string key = "styles";
            // Rules form the outer loop, so declarations reach an element in sheet order.
            for (size_t r = 0; r < sheet.rules.size(); ++r) {
                for (const HtmlNodePtr& element : elements) {
                    if (!element->matchesSelector(compiled[r]))
                        continue;
                    for (const css::Declaration& declaration : sheet.rules[r].declarations)
                        HtmlManager::applyDeclaration(*element, *element->getWidget(), key, declaration, false);
                }
            }
        });
    // Takes the widgets off the nodes before the vector that owns them goes away.
    for (const HtmlNodePtr& element : elements)
        element->setWidget(nullptr);
}
BENCHMARK(BM_ApplyStyleSheet)->Unit(benchmark::kMicrosecond);

}
