// fuzz-target: css
// Runs the style-sheet reader over arbitrary bytes: every rule it gives must be
// well formed, and its structural selectors must compile and match a small tree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/Logger.h"
#include "framework/html/CssParser.h"
#include "framework/html/HtmlParser.h"

namespace {

// Aborting is what makes the fuzzer record the input as a failure. The printed text stops at its
// first zero byte.
[[noreturn]] void fail(const char* what, const std::string& input)
{
    std::fprintf(stderr, "%s\n---\n%s\n---\n", what, input.c_str());
    std::abort();
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Keeps log lines below fatal from flooding the run, since most inputs are malformed.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first run and kept for the later ones. It offers an id, classes, nesting,
    // siblings and a hyphenated attribute for selectors to match.
    static const HtmlNodePtr tree =
        parseHtml("<div id=a class='x y'><p>t</p><ul><li>1<li class=x>2</ul></div><i lang=en-GB>");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const css::StyleSheet sheet = css::parse(text);
    uint32_t order = 0;
    for (const css::Rule& rule : sheet.rules) {
        if (rule.order != order++)
            fail("rules not numbered in order", text);
        // Selectors and states are parallel lists, paired by index.
        if (rule.selectors.empty() || rule.selectors.size() != rule.states.size())
            fail("a rule without selectors or with states out of step", text);
        for (const std::string& selector : rule.selectors) {
            // Emptiness is tested first because front() needs a character. Without the cast, a
            // byte such as 0xC3 could be negative and pass for a blank.
            if (selector.empty() || static_cast<unsigned char>(selector.front()) <= 32 ||
                static_cast<unsigned char>(selector.back()) <= 32)
                fail("an empty or untrimmed structural selector", text);
            // The matches are dropped; what counts is that compiling and matching finish.
            tree->querySelectorAll(selector);
        }
    }
    return 0;
}
