// fuzz-target: selector
// Runs arbitrary selector text as queries over a fixed tree: a query gives only
// nodes inside its scope, never the scope itself nor a node twice, and the first
// of them is what querySelector gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "framework/core/Logger.h"
#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"

namespace {

// The id main stands on two elements, so an id selector meets a duplicate. The id list has to stay
// in this markup, since the entry point looks it up and uses what it gets as a scope.
constexpr const char* Tree = R"(<!DOCTYPE html>
<div id=main class="panel wide" data-x="a b">
  text {{ expression }} <!-- comment -->
  <ul id=list><li class=item>one<li class="item odd" aria-checked=true>two<li disabled>three</ul>
  <p id=p1 lang=en-GB>para<span>inner</span></p><p></p>
  <table><tr><td>a<td>b</table>
  <input type=checkbox checked><textarea>ta</textarea>
</div><section id=s><div id=main></div></section><script>x</script>)";

[[noreturn]] void fail(const char* what, const std::string& input)
{
    std::fprintf(stderr, "%s\n---\n%s\n---\n", what, input.c_str());
    std::abort();
}

// Climbs from the node to the root and starts at the node itself, so the scope counts as inside
// itself; query therefore tests for the scope separately.
bool isInside(const HtmlNode* node, const HtmlNode* scope)
{
    for (; node; node = node->parentNode()) {
        if (node == scope)
            return true;
    }
    return false;
}

void query(const HtmlNodePtr& scope, const std::string& selectors)
{
    const HtmlNodeList all = scope->querySelectorAll(selectors);
    const HtmlNodePtr first = scope->querySelector(selectors);
    // Compares node identity, not content; with no match the single query has to give null.
    if (first != (all.empty() ? nullptr : all.front()))
        fail("querySelector disagrees with the first of querySelectorAll", selectors);
    std::unordered_set<const HtmlNode*> seen;
    for (const HtmlNodePtr& node : all) {
        if (node == scope || !isInside(node.get(), scope.get()))
            fail("a query result outside its scope", selectors);
        // insert reports false for a pointer already in the set, which means the same node came
        // twice.
        if (!seen.insert(node.get()).second)
            fail("a query result given twice", selectors);
    }
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parsed once and shared by all inputs, so a query that changed the tree would make later
    // results depend on earlier inputs.
    static const HtmlNodePtr root = parseHtml(Tree);
    const std::string text(reinterpret_cast<const char*>(data), size);
    query(root, text);
    query(root->getElementById("list"), text);
    css::matchesNth(3, text);
    return 0;
}
