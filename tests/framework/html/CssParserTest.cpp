/*
 * Checks the CSS parser by turning each parsed sheet back into short text and comparing that with
 * the expected rules. The first three tests feed tables of sheets through expectSheets, which goes
 * through sheetText and ruleText, so a change to that text format touches every table. The last
 * two look at the parsed structures directly: rule numbers, and the separate steps for comments,
 * blocks, selector lists and states. No state is shared, so the tests can run in any order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/html/CssParser.h"

namespace {

// A rule as text: each selector with its states in brackets ("!" for a negated
// one), then the declarations in braces, "!" after an important value.
std::string ruleText(const css::Rule& rule)
{
    std::string out;
    for (size_t i = 0; i < rule.selectors.size(); ++i) {
        out += (i ? ", " : "") + rule.selectors[i];
        // States run parallel to the selectors by index. The checked at() throws if the parser
        // filled fewer states than selectors, where [] would read past the end.
        if (!rule.states.at(i).empty()) {
            out += '[';
            for (size_t k = 0; k < rule.states[i].size(); ++k)
                out += (k ? "," : "") + std::string(rule.states[i][k].negated ? "!" : "") + rule.states[i][k].name;
            out += ']';
        }
    }
    out += " {";
    for (const css::Declaration& d : rule.declarations)
        out += " " + d.property + ": " + d.value + (d.important ? " !" : "") + ";";
    // A rule without declarations therefore reads "a { }", with one blank between the braces.
    return out + " }";
}

std::vector<std::string> sheetText(std::string_view text)
{
    std::vector<std::string> rules;
    // The loop binds to the rules member of the temporary sheet, which keeps the whole sheet alive
    // until the loop ends. Reaching the rules through a function that returns a reference would
    // not.
    for (const css::Rule& rule : css::parse(text).rules)
        rules.push_back(ruleText(rule));
    return rules;
}

// A sheet and the rules it should give, written as ruleText prints them and in source order.
struct SheetCase
{
    const char* css;
    std::vector<std::string> rules;
};

// Uses EXPECT, so one failing sheet does not hide the cases after it, and the message names the
// sheet.
void expectSheets(const std::vector<SheetCase>& cases)
{
    for (const SheetCase& c : cases)
        EXPECT_EQ(sheetText(c.css), c.rules) << "sheet: " << c.css;
}

TEST(CssParserTest, BlocksAndAtRules)
{
    // Rules inside an at-rule block are lifted out in place, whatever its condition says, and
    // nested blocks are opened too. At-rules without a block, such as @import, leave nothing
    // behind.
    expectSheets({
        {"", {}},
        {" \n\t ", {}},
        {"/* never closed", {}},
        {"a { color: red } /* b { x: y } */", {"a { color: red; }"}},
        {"a /* c */ { x: 1 }", {"a { x: 1; }"}},
        // A missing last brace keeps the rule with all its declarations.
        {"a { color: red; margin: 1px", {"a { color: red; margin: 1px; }"}},
        {"@media screen and (min-width: 1px) { a { x: 1 } } b { y: 2 }", {"a { x: 1; }", "b { y: 2; }"}},
        {"@import url(x.css); @charset \"utf-8\"; a { x: 1 }", {"a { x: 1; }"}},
        {"a { x: 1 } @import url(x.css)", {"a { x: 1; }"}},
        {"a { x: 1 } trailing text", {"a { x: 1; }"}},
        {"@keyframes k { from { x: 0 } 50% { x: 1 } to { x: 2 } }",
         {"from { x: 0; }", "50% { x: 1; }", "to { x: 2; }"}},
        {"@supports (display: grid) { @media print { a { x: 1 } } }", {"a { x: 1; }"}},
        // Braces in quoted text do not end the block.
        {"a { content: \"}\"; x: '\\'}' } b {}", {"a { content: \"}\"; x: '\\'}'; }", "b { }"}},
        {"a {}", {"a { }"}},
    });
}

TEST(CssParserTest, Declarations)
{
    // Property names are lowered while values keep their case, and only an unbroken "!important"
    // sets the flag. Semicolons split only outside quotes and brackets. Repeated properties are
    // all kept in order, so choosing between them is left to the reader of the rule.
    expectSheets({
        {"A { COLOR : Red !IMPORTANT }", {"A { color: Red !; }"}},
        {"a { x: 1 ! important; y: 2!important }", {"a { x: 1 ! important; y: 2 !; }"}},
        {"a { content: \"x;y\"; b: f(1;2) [3;4] {5;6}; c: 'q\\';' }",
         {"a { content: \"x;y\"; b: f(1;2) [3;4] {5;6}; c: 'q\\';'; }"}},
        {"a { --image-source: url(x); -x: 1 }", {"a { image-source: url(x); -x: 1; }"}},
        {"a { color: red; color: blue }", {"a { color: red; color: blue; }"}},
        {"a { : 1; x; y 2; z: 3 }", {"a { z: 3; }"}},
        {"a { x: ; y:2 }", {"a { x: ; y: 2; }"}},
        // A nested block gives no declaration.
        {"a { b { c: d } }", {"a { }"}},
    });
}

TEST(CssParserTest, SelectorListsSplitIntoStructureAndStates)
{
    // State pseudo-classes are taken out of the selector into one flat list, while structural ones
    // such as :first-child stay. A :not() marks the states inside it as negated, and nesting it
    // does not cancel: :not(:not(:hover)) is still "!hover". A selector left with nothing else
    // becomes "*".
    expectSheets({
        {"a, , b { x: y }", {"a, b { x: y; }"}},
        {" , { x: y } c {}", {"c { }"}},
        {"a:hover, b { x: y }", {"a[hover], b { x: y; }"}},
        {":focus {}", {"*[focus] { }"}},
        {":not(:focus):active {}", {"*[!focus,active] { }"}},
        {"li:first-child:hover {}", {"li:first-child[hover] { }"}},
        {"a:not(:hover) {}", {"a[!hover] { }"}},
        {":not(:not(:hover)) {}", {"*[!hover] { }"}},
        {"div:has(:checked) {}", {"div[checked] { }"}},
        {":is(.x, :hover) {}", {":is(.x)[hover] { }"}},
        {":where(a, b:disabled) > c:not(.d, :enabled) {}", {":where(a,b) > c:not(.d)[disabled,!enabled] { }"}},
        {"li:nth-child( 2n + 1 ):NTH-LAST-CHILD(1) {}", {"li:nth-child( 2n + 1 ):nth-last-child(1) { }"}},
        {"p::before {}", {"pbefore { }"}},
        {"p::first-line:hover {}", {"pfirst-line[hover] { }"}},
        {"a:HOVER:visited:unknown(x) {}", {"a[hover] { }"}},
        {"a[title=':hover, b'] {}", {"a[title=':hover, b'] { }"}},
        {"a:pressed:dragging:focus-visible:focus-within:checked {}",
         {"a[pressed,dragging,focus-visible,focus-within,checked] { }"}},
        {":root > :scope:empty:only-child {}", {":root > :scope:empty:only-child { }"}},
    });
}

TEST(CssParserTest, RulesAreNumberedInSourceOrder)
{
    // The list holding only a comma gives no rule and uses up no number: a, b and c get 0, 1 and
    // 2, counted on past the end of the @media block.
    const css::StyleSheet sheet = css::parse("@media x { a {} , {} b {} } c {}");
    ASSERT_EQ(sheet.rules.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sheet.rules[i].order, i);
}

TEST(CssParserTest, TheStepsOnTheirOwn)
{
    EXPECT_EQ(css::detail::stripComments("a/**/b/* x */c/*/d*/e"), "abce");
    const auto blocks = css::detail::splitBlocks(" a > b { x } @media  print { c {} } ");
    ASSERT_EQ(blocks.size(), 2u);
    // Blanks before a selector are cut and the one after it stays, so the later steps have to cope
    // with it. Bodies are passed on untouched.
    EXPECT_EQ(blocks[0].selector, "a > b ");
    EXPECT_EQ(blocks[0].body, " x ");
    EXPECT_FALSE(blocks[0].isAtRule);
    EXPECT_TRUE(blocks[1].isAtRule);
    EXPECT_EQ(blocks[1].atRule, "@media  print");
    EXPECT_EQ(blocks[1].body, " c {} ");
    // Commas inside parentheses, brackets or quotes do not split, and the trailing comma adds no
    // empty item.
    EXPECT_EQ(css::detail::splitSelectorList(" a , b:is(c, d) , [x=','] , \"e,f\" ,"),
              (std::vector<std::string>{"a", "b:is(c, d)", "[x=',']", "\"e,f\""}));
    std::vector<css::StateCondition> states;
    // The last argument says whether the text already stands inside a :not(), so a plain :hover
    // comes out negated.
    css::detail::collectStates("a:hover", states, true);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].negated);
    EXPECT_EQ(css::detail::structuralSelector("  :hover  "), "*");
}

}
