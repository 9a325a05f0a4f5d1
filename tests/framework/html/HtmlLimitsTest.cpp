// What the readers do with input built to exhaust them: deep nesting, huge
// texts, long runs that a careless scan would read again and again.
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "framework/html/CssParser.h"
#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"

namespace {

// Reserves the full size first, as some callers build texts of several megabytes.
std::string repeat(std::string_view text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The number of element levels below the node, following children that have
// children of their own where there are any.
size_t elementDepth(const HtmlNode& top)
{
    size_t levels = 0;
    for (const HtmlNode* node = &top;; ++levels) {
        const HtmlNode* next = nullptr;
        for (const HtmlNodePtr& child : node->getChildren()) {
            // Takes the first element child, then replaces it with any later one that has
            // children. A single path is followed, in a loop, so a deep tree costs no recursion
            // here.
            if (child->isElement() && (!next || !child->getChildren().empty()))
                next = child.get();
        }
        if (!next)
            return levels;
        node = next;
    }
}

TEST(HtmlLimitsTest, TenThousandNestedDivsStopOpeningAt256)
{
    const HtmlNodePtr root = parseHtml(repeat("<div>", 10000) + "x");
    // 256 open elements, and the later ones appended inside the last as leaves.
    EXPECT_EQ(elementDepth(*root), 257u);
    EXPECT_EQ(root->getElementsByTagName("div").size(), 10000u);
    EXPECT_EQ(root->querySelectorAll("div").size(), 10000u);
    // All 256 opened divs contain another div, but the outermost has none above it, which leaves
    // 255.
    EXPECT_EQ(root->querySelectorAll("div div:has(div)").size(), 255u);
    EXPECT_EQ(root->getTextContent(), "x");
    // Opened divs print as a pair of tags, the 10000 - 256 = 9744 leaves in the short form, and
    // the final 1 is the x. The root adds no text of its own.
    EXPECT_EQ(root->getOuterHtml().size(),
              256 * std::string("<div></div>").size() + 9744 * std::string("<div />").size() + 1);

    // A fragment placed under a deep node counts the elements above it.
    EXPECT_EQ(elementDepth(*parseHtml(repeat("<div>", 100) + "x", 250)), 7u);
    // With 250 levels above, 6 more divs open and the leaves inside them make level 7. With 1000
    // above, the limit is already passed, so all 100 divs become leaves directly under the root.
    EXPECT_EQ(elementDepth(*parseHtml(repeat("<div>", 100) + "x", 1000)), 1u);
}

TEST(HtmlLimitsTest, DeeplyNestedSelectorsAreDropped)
{
    // An even number of negations of "a" holds for an a.
    const auto nested = [](size_t depth) { return "a" + repeat(":not(", depth) + "a" + repeat(")", depth); };
    EXPECT_FALSE(css::compileSelector(nested(32)).empty());
    EXPECT_TRUE(css::compileSelector(nested(33)).empty());
    EXPECT_TRUE(css::compileSelector(nested(100)).empty());

    const HtmlNodePtr root = parseHtml("<a></a>");
    EXPECT_EQ(root->querySelectorAll(nested(32)).size(), 1u);
    // 100 is even, so a selector kept at this depth would find the a; the empty result shows that
    // it was dropped.
    EXPECT_TRUE(root->querySelectorAll(nested(100)).empty());
    // A part that is too deep does not take the rest of its list with it.
    EXPECT_EQ(root->querySelectorAll(nested(100) + ", a").size(), 1u);
    // A quoted parenthesis hides the nesting from the count, not from the bound on recursion.
    const auto hidden = [](size_t depth) { return "a" + repeat(":is(\")\"", depth) + repeat(")", depth); };
    EXPECT_EQ(root->querySelectorAll(hidden(20)).size(), 1u);
    // Has to come back empty without exhausting the stack.
    EXPECT_TRUE(root->querySelectorAll(hidden(20000)).empty());

    // The first rule keeps just i. The second loses its sole selector and vanishes, taking no
    // order number, so the third has order 1. An empty block does not remove a rule.
    const css::StyleSheet sheet =
        css::parse(nested(100) + ", i { x: 1 } " + nested(33) + " { y: 2 } " + nested(32) + " {}");
    ASSERT_EQ(sheet.rules.size(), 2u);
    EXPECT_EQ(sheet.rules[0].selectors, std::vector<std::string>{"i"});
    EXPECT_EQ(sheet.rules[1].selectors, std::vector<std::string>{nested(32)});
    EXPECT_EQ(sheet.rules[1].order, 1u);
    EXPECT_EQ(css::parse(hidden(20) + " {}").rules.size(), 1u);
    EXPECT_EQ(css::parse(hidden(100) + " {}").rules.size(), 0u);
}

TEST(HtmlLimitsTest, DeeplyNestedAtRulesAreDropped)
{
    // Depth 32 is the last to keep its inner rule; at 33 the rule is lost with the blocks around
    // it.
    const auto nested = [](size_t depth) { return repeat("@media x {", depth) + "a { b: c }" + repeat("}", depth); };
    EXPECT_EQ(css::parse(nested(32)).rules.size(), 1u);
    EXPECT_EQ(css::parse(nested(33)).rules.size(), 0u);
    EXPECT_EQ(css::parse(nested(10000)).rules.size(), 0u);
}

TEST(HtmlLimitsTest, TextsAboveEightMegabytesAreRefusedWithOneErrorLine)
{
    constexpr size_t Limit = 8 * 1024 * 1024;
    // Three bytes of markup after Limit - 3 spaces make exactly the limit, and finding them shows
    // that the text was read to its end.
    const std::string documentAtLimit = std::string(Limit - 3, ' ') + "<p>";
    const std::string sheetAtLimit = std::string(Limit - 3, ' ') + "a{}";
    LogCapture log;
    EXPECT_EQ(parseHtml(documentAtLimit)->getChildren().size(), 1u);
    EXPECT_EQ(css::parse(sheetAtLimit).rules.size(), 1u);
    EXPECT_EQ(log.count(Fw::LogError), 0);

    // One byte more is refused. The caller still gets a root, without children, so it can be used
    // without a null check.
    EXPECT_TRUE(parseHtml(documentAtLimit + " ")->getChildren().empty());
    EXPECT_EQ(log.count(Fw::LogError), 1);
    EXPECT_TRUE(css::parse(sheetAtLimit + " ").rules.empty());
    EXPECT_EQ(log.count(Fw::LogError), 2);
    // Both texts are 9 MiB, 8 and 6 being the byte lengths of the repeated pieces. They are full
    // of valid content, so an empty result means refused whole, not cut at the limit.
    EXPECT_TRUE(parseHtml(repeat("<p>a</p>", 9 * 1024 * 1024 / 8))->getChildren().empty());
    EXPECT_TRUE(css::parse(repeat("a{b:c}", 9 * 1024 * 1024 / 6)).rules.empty());
    EXPECT_EQ(log.count(Fw::LogError, "refused"), 4);
}

TEST(HtmlLimitsTest, AmpersandsBeforeOneSemicolonDecodeInOnePass)
{
    // Searching for the semicolon anew from each ampersand would take about 500 billion steps. No
    // time is asserted, so such a scan would show as a test that hardly ends.
    const std::string text = repeat("&", 1000000) + ";";
    EXPECT_EQ(decodeHtmlEntities(text), text);
    const std::string numeric = repeat("&#", 500000) + "65;";
    // Just the last &# is followed by digits and a semicolon; the 499999 before it stay as
    // written.
    EXPECT_EQ(decodeHtmlEntities(numeric), repeat("&#", 499999) + "A");
    EXPECT_EQ(parseHtml("<i a=\"" + text + "\">")->getChildren().at(0)->getAttribute("a"), text);
}

TEST(HtmlLimitsTest, LongTagsReadInLinearTime)
{
    std::string tag = "<i";
    for (int i = 0; i < 100000; ++i)
        tag += " a" + std::to_string(i) + " class=c" + std::to_string(i);
    const HtmlNodePtr root = parseHtml(tag + ">");
    const HtmlNodePtr element = root->getChildren().at(0);
    // 100000 distinct names plus class, which is stored once however often it is repeated, while
    // the class list below gathers the names from all its repetitions.
    EXPECT_EQ(element->getAttributes().size(), 100001u);
    EXPECT_EQ(element->getClasses().size(), 100000u);
    EXPECT_EQ(root->querySelectorAll(".c99999").size(), 1u);
    // The element has to leave 100000 class lists; c5 is checked as one of them.
    root->removeChild(element);
    EXPECT_TRUE(root->getElementsByClassName("c5").empty());
}

TEST(HtmlLimitsTest, TheSelectorCacheStartsOverWhenFull)
{
    // Held across the loop, whose 5000 other texts are enough to make the cache clear itself.
    const css::SelectorPtr held = css::getCompiledSelector("#held");
    for (int i = 0; i < 5000; ++i)
        css::getCompiledSelector("#s" + std::to_string(i));
    // The selector handed out before the clearing still works; the text compiles anew.
    const HtmlNodePtr root = parseHtml("<i id=held></i>");
    EXPECT_TRUE(root->getChildren().at(0)->matchesSelector(*held));
    // A different pointer for the same text shows that the old entry was gone.
    EXPECT_NE(css::getCompiledSelector("#held"), held);
}

}
