// Reading markup documents against JSON readers reading the same trees: the
// time to parse against RapidJSON's in-place DOM reader, and the bytes the
// parsed tree keeps against nlohmann-json's tree, on a nested document shaped
// like an interface layout and on a flat one shaped like a settings file.
#include "support/AlternatingRounds.h"
#include "support/CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "framework/markup/ZRMLDocument.h"

namespace {

// Windows of nested panels, each widget with its geometry, anchors, texts and
// list values, the way the interface documents are written.
std::string nestedText()
{
    std::string out;
    const auto widget = [&](int depth, int id, const char* kind) {
        const std::string pad(static_cast<size_t>(depth) * 2, ' ');
        fmt::format_to(std::back_inserter(out),
                       "{0}{1}\n"
                       "{0}  id: {2}{3}\n"
                       "{0}  size: {4} {5}\n"
                       "{0}  anchors.top: parent.top\n"
                       "{0}  anchors.left: prev.right\n"
                       "{0}  margin-left: {6}\n"
                       "{0}  image-source: /images/ui/{2}_{3}.png\n"
                       "{0}  !text: tr('Label {3}')\n"
                       "{0}  visible: true\n",
                       pad, kind, kind, id, 40 + id % 60, 20 + id % 30, id % 9);
    };
    int id = 0;
    for (int window = 0; window < 120; ++window) {
        widget(0, id++, "MainWindow");
        for (int panel = 0; panel < 4; ++panel) {
            widget(1, id++, "Panel");
            for (int row = 0; row < 3; ++row) {
                widget(2, id++, "HorizontalPanel");
                for (int item = 0; item < 4; ++item)
                    widget(3, id++, item % 2 ? "Button" : "Label");
            }
        }
    }
    return out;
}

// Keys and values one level deep, with a few lists.
std::string flatText()
{
    std::string out;
    for (int i = 0; i < 20000; ++i) {
        if (i % 50 == 0)
            fmt::format_to(std::back_inserter(out), "list{}: [alpha, beta, {}]\n", i, i);
        else
            fmt::format_to(std::back_inserter(out), "option{}: value number {}\n", i, i * 7);
    }
    return out;
}

ZRMLDocumentPtr parseText(const std::string& text)
{
    return ZRMLDocument::parseText(text, "/bench.zrml", {});
}

// The same tree as JSON: a tag met once becomes a member, a tag repeated among
// siblings (widgets of one kind) a member holding an array, list items an array.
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
    std::map<std::string, int> tagCounts;
    for (const ZRMLNodePtr& child : children)
        ++tagCounts[child->tag()];
    nlohmann::json object = nlohmann::json::object();
    for (const ZRMLNodePtr& child : children) {
        if (tagCounts[child->tag()] > 1)
            object[child->tag()].push_back(toJson(child));
        else
            object[child->tag()] = toJson(child);
    }
    return object;
}

struct Document
{
    std::string zrml;
    std::string json;
};

// The document and the same tree as JSON.
Document documentOf(std::string zrml)
{
    Document d{std::move(zrml), {}};
    d.json = toJson(parseText(d.zrml)).dump(2);
    return d;
}

const Document& nestedDocument()
{
    static const Document document = documentOf(nestedText());
    return document;
}

const Document& flatDocument()
{
    static const Document document = documentOf(flatText());
    return document;
}

void compareParse(benchmark::State& state, const Document& document, std::string_view title,
                  std::string_view memoryTitle)
{
    // Rounds are repeated parses; the first result of each keeps the tree alive
    // while the bytes are counted.
    size_t nodes = 0;
    bench::compareInRounds(
        state, title, 2.0, 1,
        [&] {
            const ZRMLDocumentPtr doc = parseText(document.zrml);
            nodes += static_cast<size_t>(doc->getChildCount());
        },
        [&] {
            rapidjson::Document json;
            json.Parse(document.json.data(), document.json.size());
            if (json.HasParseError())
                std::abort();
            nodes += json.MemberCount();
        });
    benchmark::DoNotOptimize(nodes);

    int64_t zrmlBytes = 0;
    int64_t jsonBytes = 0;
    {
        const bench::AllocationProbe probe;
        const ZRMLDocumentPtr doc = parseText(document.zrml);
        zrmlBytes = probe.bytesKept();
    }
    {
        const bench::AllocationProbe probe;
        const nlohmann::json json = nlohmann::json::parse(document.json);
        jsonBytes = probe.bytesKept();
    }
    bench::recordRatio(memoryTitle, static_cast<double>(zrmlBytes), static_cast<double>(jsonBytes), 1.5);
    state.counters["bytes/json_bytes"] = static_cast<double>(zrmlBytes) / static_cast<double>(jsonBytes);
}

void BM_ParseNested_AgainstJson(benchmark::State& state)
{
    compareParse(state, nestedDocument(), "markup parse, nested interface document / RapidJSON, same tree",
                 "markup tree bytes, nested document / nlohmann-json tree bytes");
}
BENCHMARK(BM_ParseNested_AgainstJson)->Unit(benchmark::kMillisecond);

void BM_ParseFlat_AgainstJson(benchmark::State& state)
{
    compareParse(state, flatDocument(), "markup parse, flat document / RapidJSON, same tree",
                 "markup tree bytes, flat document / nlohmann-json tree bytes");
}
BENCHMARK(BM_ParseFlat_AgainstJson)->Unit(benchmark::kMillisecond);

void BM_ZRMLWriteNested(benchmark::State& state)
{
    const ZRMLDocumentPtr doc = parseText(nestedDocument().zrml);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = doc->toText();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ZRMLWriteNested)->Unit(benchmark::kMillisecond);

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
    bench::compareInRounds(
        state, "markup variables / the same document as plain keys", bench::NoLimit, 1,
        [&] { benchmark::DoNotOptimize(parseText(variables)); }, [&] { benchmark::DoNotOptimize(parseText(plain)); });
}
BENCHMARK(BM_ZRMLParseVariables)->Unit(benchmark::kMillisecond);

}
