/*
 * Checks how selector text is split, compiled and matched, from whole queries down to single
 * functions. The query tests hold tables of selectors and expected ids; expectQueries runs each
 * selector from a scope node over one small parsed document, and ids flattens the result to a
 * string, so a comparison covers both which nodes are found and their order. The nth and attribute
 * tests call the matching functions directly with plain values and need no tree. The compile tests
 * look at the parsed form, whose compounds run from right to left, and at the identity of cached
 * selectors.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"

namespace {

// The tables depend on details here: text and a comment stand between l1 and l2, l2 has an empty
// data-n while the other items have none, a3 has a sibling element where a1 and a2 have none, and
// p2 holds nothing but a comment. Every element carries an id because results are compared by id.
// An added element changes the expected lists of broad selectors such as the star.
constexpr const char* Fixture = R"(
<ul id=list>
  <li id=l1 class=x><a id=a1 class=x href="http://a/b.png" lang=en-GB>1</a></li>
  text
  <!-- c -->
  <li id=l2 data-n=""><a id=a2 class="x y">2</a></li>
  <li id=l3 class=last aria-checked=true><a id=a3 disabled>3</a><span id=s3></span></li>
</ul>
<p id=p1>para</p>
<div id=d1><p id=p2><!-- only a comment --></p></div>
)";

// An empty string means that nothing was found, which is how the tables write it. Text nodes have
// no id to show, so they appear as #text.
std::string ids(const HtmlNodeList& nodes)
{
    std::string out;
    for (const HtmlNodePtr& node : nodes)
        out += (out.empty() ? "" : " ") + (node->isElement() ? node->getAttribute("id") : "#text");
    return out;
}

class CssSelectorTest : public testing::Test
{
protected:
    // Parsed again for each test, since the test framework builds a new fixture object every time.
    HtmlNodePtr root = parseHtml(Fixture);

    void expectQueries(const HtmlNodePtr& scope, const std::vector<std::pair<const char*, const char*>>& cases)
    {
        // EXPECT lets the rest of the table run after a failure, and the message names the
        // selector because all cases share this one line.
        for (const auto& [selector, expected] : cases)
            EXPECT_EQ(ids(scope->querySelectorAll(selector)), expected) << "selector: " << selector;
    }
};

TEST_F(CssSelectorTest, Combinators)
{
    // In "ul > li + li ~ li a" the item must come after one that itself directly follows another:
    // l2 follows l1, so l3 qualifies and gives a3. The top node answers to the tag name root, and
    // no body element is supplied, so "body p" finds nothing.
    expectQueries(root,
                  {
                      {"ul > li", "l1 l2 l3"},
                      {"ul > a", ""},
                      {"ul a", "a1 a2 a3"},
                      {"root li > a", "a1 a2 a3"},
                      // An adjacent sibling skips text and comments and tests only the nearest element.
                      {"li + li", "l2 l3"},
                      {"#l1 + li", "l2"},
                      {"#l1 + #l3", ""},
                      {"#l1 ~ li", "l2 l3"},
                      {"li ~ #l1", ""},
                      {"a ~ span", "s3"},
                      {"ul li a + span", "s3"},
                      // A leading combinator has no effect.
                      {"> li", "l1 l2 l3"},
                      {"+ p", "p1 p2"},
                      // Matching backs up over every ancestor where it has to.
                      {"div > p", "p2"},
                      {"ul > li > a", "a1 a2 a3"},
                      {"ul li.last > a", "a3"},
                      {"ul > li ~ li > a", "a2 a3"},
                      {"ul > li + li ~ li a", "a3"},
                      {"body p", ""},
                  });
}

TEST_F(CssSelectorTest, Compounds)
{
    // Tag and attribute names ignore case, class names do not. A second id replaces the first, so
    // #l2#l3 asks for l3 alone. An unknown name after a colon restricts nothing.
    expectQueries(root,
                  {
                      // Bytes the compound grammar does not use leave a compound that matches every element.
                      {"12%", "list l1 a1 l2 a2 l3 a3 s3 p1 d1 p2"},
                      {"*", "list l1 a1 l2 a2 l3 a3 s3 p1 d1 p2"},
                      {"LI.x", "l1"},
                      {"li.X", ""},
                      {".x.y", "a2"},
                      {"a.x", "a1 a2"},
                      {"#l2#l3", "l3"},
                      {"li:first-child.x", "l1"},
                      {"li.last:first-child", ""},
                      {"li:first-child.last", ""},
                      {"p::before", "p1 p2"},
                      {"p:unknown-thing", "p1 p2"},
                      {"a[class]", "a1 a2"},
                      {"a[CLASS~=y]", "a2"},
                      {"[href^='http://'][href$=\".png\"]", "a1"},
                      {"li[data-n]", "l2"},
                      // An absent attribute reads as empty.
                      {"li[data-n=\"\"]", "l1 l2 l3"},
                      {"[lang|=en]", "a1"},
                      {"a[title=\"\"]", "a1 a2 a3"},
                      {"a[x==y]", ""},
                  });
}

TEST_F(CssSelectorTest, PseudoClasses)
{
    // In li:has(li a) the tested item may itself serve as the li. Type positions count within one
    // parent, so p1 and p2 are each the first p and p:nth-of-type(2) is empty. A comment is not
    // content for :empty. An unclosed parenthesis leaves the li unrestricted.
    expectQueries(root,
                  {
                      {"li:not(:first-child)", "l2 l3"},
                      {"li:not(.x, #l3)", "l2"},
                      // A negated descendant selector tests only its subject against the node.
                      {"p:not(div p)", ""},
                      {"a:is(li > a)", "a1 a2 a3"},
                      {"p:where(#p1)", "p1"},
                      {"li:has(.y, span)", "l2 l3"},
                      {"li:has(li a)", "l1 l2 l3"},
                      {"ul:has(> li)", "list"},
                      {":root > ul", "list"},
                      {"li:nth-child(odd)", "l1 l3"},
                      {"li:nth-child(2n)", "l2"},
                      {"li:nth-last-child(1)", "l3"},
                      {"li:last-child", "l3"},
                      {"a:only-child", "a1 a2"},
                      {"a:first-of-type", "a1 a2 a3"},
                      {"span:last-of-type:only-of-type", "s3"},
                      {"p:nth-of-type(2)", ""},
                      {"p:nth-last-of-type(1)", "p1 p2"},
                      {":empty", "s3 p2"},
                      {"a:disabled", "a3"},
                      {"a:enabled", "a1 a2"},
                      {"li:checked", "l3"},
                      {"ul > li:nth-child(odd) a.x", "a1"},
                      // Nothing sets the dynamic states.
                      {"*:hover", ""},
                      {":focus, :focus-visible, :active, :focus-within", ""},
                      // Pseudo-class names are recognised in lower case only.
                      {"li:FIRST-CHILD", "l1 l2 l3"},
                      {"li:nth-child(2", "l1 l2 l3"},
                  });
}

TEST_F(CssSelectorTest, ScopeAndRoot)
{
    // A query does not return the node it runs on, so :scope works at the left end of a chain but
    // finds nothing as the subject. The root lies outside the subtree searched.
    const HtmlNodePtr list = root->getElementById("list");
    expectQueries(list,
                  {
                      {":scope > li", "l1 l2 l3"},
                      {":scope", ""},
                      {":root", ""},
                      {":scope a:scope", ""},
                  });
    // Names go in without the colon. Being the root depends on the node's place in its tree, not
    // on where a query began.
    EXPECT_TRUE(css::matchesPseudoClass(*root, "root"));
    EXPECT_FALSE(css::matchesPseudoClass(*list, "root"));
    EXPECT_FALSE(css::matchesPseudoClass(*list, "scope")); // outside a query
}

TEST_F(CssSelectorTest, TheNodesMarkerReachesTextNodes)
{
    // The marker has three spellings here. The other conditions still apply to text: .x:nodes
    // finds nothing because a text node has no class.
    expectQueries(root->getElementById("list"),
                  {
                      {":nodes", "l1 a1 #text #text l2 a2 #text l3 a3 #text s3"},
                      {"li > :all-node", "a1 a2 a3 s3"},
                      {"a > :node-all", "#text #text #text"},
                      {"a > .x:nodes", ""},
                  });
}

TEST(CssSelectorNthTest, Formulas)
{
    // A formula an+b matches when (position - b) / a is a whole number of at least 0. For 3n-2 at
    // 4 that is 6 / 3 = 2, a match; for -n+3 at 4 it is 1 / -1 = -1, no match. The last case needs
    // more than 32 bits: -2147483648 - 2147483647 is -4294967295, which would wrap to 1 and match
    // wrongly.
    const struct
    {
        int32_t position;
        // Spaces and an upper-case N are accepted, and what follows a plain number is ignored, so
        // 3x reads as 3. A number that does not fit a signed 32-bit integer makes the formula
        // match nothing.
        const char* formula;
        bool matches;
    } cases[] = {
        {1, "1", true},
        {2, "1", false},
        {1, "odd", true},
        {1, "2n+1", true},
        {3, " 2N + 1 ", true},
        {1, "even", false},
        {1, "2n", false},
        {4, "even", true},
        {4, "2n", true},
        {0, "2n", true},
        {7, "n", true},
        {1, "-n+3", true},
        {3, "-n+3", true},
        {4, "-n+3", false},
        {2, "+n", true},
        {1, "3n-2", true},
        {4, "3n-2", true},
        {2, "3n-2", false},
        {3, "0n+3", true},
        {3, "3x", true},
        {1, "garbage", false},
        {1, "", false},
        {1, "n+", false},
        {1, "xn", false},
        {1, "2147483648", false},
        {1, "n+2147483648", false},
        {1, "99999999999n", false},
        // Position minus b leaves the 32-bit range.
        {5, "n-2147483648", true},
        {1, "-n-2147483648", false},
        {2147483647, "-n+-2147483648", false},
        {-2147483647 - 1, "n+2147483647", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(css::matchesNth(c.position, c.formula), c.matches) << c.position << " / " << c.formula;
}

TEST(CssSelectorAttributeTest, Operators)
{
    using Op = css::AttributeOperator;
    const struct
    {
        // The value may be shorter than the wanted text, as c is against bc under Suffix, so
        // lengths matter before comparing from the end.
        const char* value;
        Op op;
        // An empty wanted text matches under Prefix, Suffix and Substring but not under Includes,
        // which looks for a whole word between blanks. DashMatch takes the exact text or that text
        // followed by a hyphen: en fits en-GB but not english, and an empty text fits -x.
        const char* wanted;
        bool matches;
    } cases[] = {
        {"a", Op::Equals, "a", true},         {"a", Op::Equals, "A", false},
        {"", Op::Equals, "", true},           {"a b\tc", Op::Includes, "b", true},
        {"a bc", Op::Includes, "b", false},   {"a b", Op::Includes, "", false},
        {"abc", Op::Prefix, "ab", true},      {"abc", Op::Prefix, "bc", false},
        {"abc", Op::Prefix, "", true},        {"abc", Op::Suffix, "bc", true},
        {"c", Op::Suffix, "bc", false},       {"abc", Op::Suffix, "", true},
        {"abc", Op::Substring, "b", true},    {"abc", Op::Substring, "d", false},
        {"", Op::Substring, "", true},        {"en", Op::DashMatch, "en", true},
        {"en-GB", Op::DashMatch, "en", true}, {"english", Op::DashMatch, "en", false},
        {"", Op::DashMatch, "", true},        {"-x", Op::DashMatch, "", true},
    };
    // The attribute's value is passed in already read, so the name n is arbitrary.
    for (const auto& c : cases)
        EXPECT_EQ(css::matchesAttribute(c.value, {"n", c.wanted, c.op}), c.matches)
            << c.value << " op " << static_cast<int>(c.op) << " " << c.wanted;
}

TEST(CssSelectorCompileTest, CompoundsAndRelations)
{
    // Compounds are stored from right to left, so the subject p is 0 and ul is 3, and relation
    // ties a compound to the one on its left. Spaces inside brackets, quotes or parentheses do not
    // separate compounds.
    const css::Selector selector =
        css::compileSelector("ul>li.a.b#x#y[t ~= 'v w']:first-child :nth-child(2n + 1)~ + p");
    // Stops the test on a wrong count, since the lines below index up to 3.
    ASSERT_EQ(selector.compounds.size(), 4u);
    EXPECT_EQ(selector.compounds[0].tag, "p");
    EXPECT_EQ(selector.compounds[0].relation, css::Relation::Adjacent); // of "~ +" the last wins
    // The argument stays inside the name as raw text, spaces included.
    EXPECT_EQ(selector.compounds[1].pseudoClasses, std::vector<std::string>{"nth-child(2n + 1)"});
    EXPECT_EQ(selector.compounds[1].relation, css::Relation::Descendant);
    const css::Compound& li = selector.compounds[2];
    EXPECT_EQ(li.tag, "li");
    EXPECT_EQ(li.classes, (std::vector<std::string>{"a", "b"}));
    // Classes add up, but a later id replaces an earlier one.
    EXPECT_EQ(li.id, "y");
    ASSERT_EQ(li.attributes.size(), 1u);
    EXPECT_EQ(li.attributes[0].name, "t");
    EXPECT_EQ(li.attributes[0].value, "v w");
    EXPECT_EQ(li.attributes[0].op, css::AttributeOperator::Includes);
    EXPECT_EQ(li.relation, css::Relation::Child);
    EXPECT_EQ(selector.compounds[3].tag, "ul");

    // A bare value loses its trailing space, a quoted ] does not close the bracket, and names are
    // lower-cased. The star leaves the tag empty and so sets no condition on it.
    const css::Compound attributes = css::parseCompound("*[a][b=c ][d~x][e^=\"q]\"][F $= z]");
    ASSERT_EQ(attributes.attributes.size(), 5u);
    EXPECT_EQ(attributes.tag, "");
    EXPECT_EQ(attributes.attributes[0].op, css::AttributeOperator::Exists);
    EXPECT_EQ(attributes.attributes[1].value, "c");
    // Without an equals sign the ~ forms no operator, and the attribute merely has to be present.
    EXPECT_EQ(attributes.attributes[2].op, css::AttributeOperator::Exists);
    EXPECT_EQ(attributes.attributes[3].value, "q]");
    EXPECT_EQ(attributes.attributes[4].name, "f");
    EXPECT_EQ(attributes.attributes[4].op, css::AttributeOperator::Suffix);
    // Each colon starts a name, so a double colon yields an empty one first.
    EXPECT_EQ(css::parseCompound("a::before").pseudoClasses, (std::vector<std::string>{"", "before"}));
    // Commas inside parentheses or quotes do not split. Parts keep their leading space, and the
    // empty part after the last comma is dropped.
    EXPECT_EQ(css::splitQueryList("a, b:is(c, d),[x=','],"), (std::vector<std::string>{"a", " b:is(c, d)", "[x=',']"}));
}

TEST(CssSelectorCompileTest, TheSameTextIsCompiledOnce)
{
    // The checks compare pointers, not contents. The key is the text as written, so one more space
    // gives another entry although both texts mean the same.
    const css::SelectorPtr first = css::getCompiledSelector("div > .cached");
    EXPECT_EQ(css::getCompiledSelector("div > .cached"), first);
    EXPECT_NE(css::getCompiledSelector("div >  .cached"), first);
}

}
