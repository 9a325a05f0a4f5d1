// fuzz-target: html
// Runs the HTML tree builder over arbitrary bytes, then over the outer HTML of
// the tree it built: every tree must be well linked and no deeper than the
// builder's bound, whatever the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/Logger.h"
#include "framework/html/HtmlParser.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& input)
{
    std::fprintf(stderr, "%s\n---\n%s\n---\n", what, input.c_str());
    std::abort();
}

// Parent and sibling links agree with the child lists; the element depth stays
// within 256 open elements and one appended leaf.
void checkTree(const HtmlNodePtr& root, const std::string& input)
{
    struct Visit
    {
        const HtmlNode* node;
        size_t depth;
    };
    std::vector<Visit> pending{{root.get(), 0}};
    size_t elements = 0;
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        if (visit.depth > 257)
            fail("tree deeper than the bound", input);
        const HtmlNodeList& children = visit.node->getChildren();
        for (size_t i = 0; i < children.size(); ++i) {
            const HtmlNode* child = children[i].get();
            if (child->parentNode() != visit.node)
                fail("child whose parent link names another node", input);
            if (child->previousSibling() != (i > 0 ? children[i - 1].get() : nullptr) ||
                child->nextSibling() != (i + 1 < children.size() ? children[i + 1].get() : nullptr))
                fail("sibling links out of step with the child list", input);
            if (child->isElement())
                ++elements;
            pending.push_back({child, visit.depth + (child->isElement() ? 1 : 0)});
        }
    }
    if (root->querySelectorAll("*").size() != elements)
        fail("a query for every element missed some", input);
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const HtmlNodePtr root = parseHtml(text);
    checkTree(root, text);
    root->getTextContent();
    const std::string outer = root->getOuterHtml(true);
    checkTree(parseHtml(outer), outer);
    return 0;
}
