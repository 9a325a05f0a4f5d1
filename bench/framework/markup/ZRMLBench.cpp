#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/markup/ZRMLDocument.h"

namespace {

constexpr int LinesPerSection = 20;
constexpr int Sections = 20000 / LinesPerSection;

// A document shaped like the interface and data documents: keyed sections with
// nested keys, quoted texts, inline and block lists, and a block text.
const std::string& zrmlText()
{
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < Sections; ++i) {
            fmt::format_to(std::back_inserter(out),
                           "Section{0}:\n"
                           "  id: {0}\n"
                           "  name: \"Section number {0}\"\n"
                           "  size: 100 {1}\n"
                           "  enabled: true\n"
                           "  image-source: /images/ui/section_{0}.png\n"
                           "  items: [alpha, beta, gamma]\n"
                           "  anchors:\n"
                           "    left: parent.left\n"
                           "    top: prev.bottom\n"
                           "    margin: 4 {2}\n"
                           "  tags:\n"
                           "    - first\n"
                           "    - second\n"
                           "    - third\n"
                           "  text: |\n"
                           "    line one of section {0}\n"
                           "    line two\n"
                           "  color: #ff8800ff\n"
                           "  opacity: 0.75\n",
                           i, i % 300, i % 7);
        }
        return out;
    }();
    return text;
}

// The same tree as JSON: keyed nodes become members, list items array entries.
nlohmann::json toJson(const ZRMLNodePtr& node)
{
    if (node->getChildCount() == 0)
        return node->valueAs<std::string>();
    const ZRMLNodeList children = node->getChildren();
    if (!children.front()->hasTag()) {
        nlohmann::json array = nlohmann::json::array();
        for (const ZRMLNodePtr& child : children)
            array.push_back(child->valueAs<std::string>());
        return array;
    }
    nlohmann::json object = nlohmann::json::object();
    for (const ZRMLNodePtr& child : children)
        object[child->tag()] = toJson(child);
    return object;
}

ZRMLDocumentPtr parse(const std::string& text)
{
    std::istringstream in(text);
    return ZRMLDocument::parse(in, "/bench.zrml", {});
}

void BM_ZRMLParse20kLines(benchmark::State& state)
{
    const std::string& text = zrmlText();
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZRMLParse20kLines)->Unit(benchmark::kMillisecond);

void BM_ZRMLWrite20kLines(benchmark::State& state)
{
    const ZRMLDocumentPtr doc = parse(zrmlText());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc->toText();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ZRMLWrite20kLines)->Unit(benchmark::kMillisecond);

// A document of variables: many at the top, and many blocks each defining its
// own and using those around it. The reference is the same document with every
// definition and use written as a plain key and value, so the ratio is the cost
// of the variables alone.
std::string variablesText(bool asVariables)
{
    constexpr int Count = 5000;
    const char* define = asVariables ? "&" : "";
    const char* use = asVariables ? "$" : "";
    std::string out;
    for (int i = 0; i < Count; ++i)
        fmt::format_to(std::back_inserter(out), "{}top{}: {}\n", define, i, i);
    for (int i = 0; i < Count; ++i)
        fmt::format_to(std::back_inserter(out), "b{0}:\n  {1}own: mine{0}\n  a: {2}top{3}\n  o: {2}own\n", i, define,
                       use, Count - 1 - i);
    return out;
}

void BM_ZRMLParseVariables(benchmark::State& state)
{
    const std::string variables = variablesText(true);
    const std::string plain = variablesText(false);
    double variableSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        // Alternating rounds over the same shape of document.
        for (const bool withVariables : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(parse(withVariables ? variables : plain));
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            (withVariables ? variableSeconds : plainSeconds) += took.count();
        }
    }
    state.counters["ratio_to_plain_keys"] = plainSeconds > 0 ? variableSeconds / plainSeconds : 0;
}
BENCHMARK(BM_ZRMLParseVariables)->Unit(benchmark::kMillisecond);

// The same tree read by the JSON library, for comparison with BM_ZRMLParse20kLines.
void BM_JsonParseSameTree(benchmark::State& state)
{
    const std::string text = toJson(parse(zrmlText())).dump(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseSameTree)->Unit(benchmark::kMillisecond);

}
