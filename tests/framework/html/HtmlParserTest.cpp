#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlTreeText.h"
#include "framework/html/HtmlParser.h"

namespace {

struct TreeCase
{
    const char* html;
    const char* tree;
};

void expectTrees(const std::vector<TreeCase>& cases)
{
    for (const TreeCase& c : cases)
        EXPECT_EQ(treeText(*parseHtml(c.html)), c.tree) << "input: " << c.html;
}

TEST(HtmlParserTest, MalformedMarkupStillGivesATree)
{
    expectTrees({
        // A "<" before a blank opens an element with an empty tag whose words are attributes.
        {"a < b c> d", R"~("a " [b c](" d"))~"},
        {"a < b c d", R"~("a " [b c d])~"},
        {"x<", R"~("x" )~"},
        // An end tag that matches nothing open closes everything.
        {"<div><p>x</span>y", R"~(div(p("x")) "y")~"},
        {"<div><p>x</div>y", R"~(div(p("x")) "y")~"},
        {"</b>a", R"~("a")~"},
        // Unterminated constructs run to the end of the input.
        {"<!-- open", "<!-- open-->"},
        {"<!DOCTYPE html><!--c--><p>", "<!DOCTYPE html> <!--c--> p"},
        {"<!x", "<!x>"},
        {"<i title=\"open>x", "i[title=open>x]"},
        {"<i", "i"},
        {"<", ""},
    });
}

TEST(HtmlParserTest, VoidAndSelfClosedElementsAreNotOpened)
{
    expectTrees({
        {"<br><br/><img src=x><div/>z", R"~(br br img[src=x] div "z")~"},
        {"<input type=text value='a b'>c", R"~(input[type=text value=a b] "c")~"},
        {"<hr />x", R"~(hr "x")~"},
    });
}

TEST(HtmlParserTest, StartTagsCloseTheElementsTheyImplicitlyEnd)
{
    expectTrees({
        {"<p>a<div>b</div>", R"~(p("a") div("b"))~"},
        {"<p>a<span>b</span>", R"~(p("a" span("b")))~"},
        {"<ul><li>a<li>b</ul>", R"~(ul(li("a") li("b")))~"},
        {"<dl><dt>a<dd>b<dt>c</dl>", R"~(dl(dt("a") dd("b") dt("c")))~"},
        // A row inside a cell stays inside it: only cells close cells.
        {"<table><tr><td>a<tr><td>b</table>", R"~(table(tr(td("a" tr(td("b"))))))~"},
        {"<tr><th>a<td>b", R"~(tr(th("a") td("b")))~"},
        {"<select><option>a<option>b</select>", R"~(select(option="a" option="b"))~"},
        {"<optgroup>x<optgroup>y", R"~(optgroup("x") optgroup("y"))~"},
        {"<select><option>a<optgroup>b</select>", R"~(select(option="a" optgroup("b")))~"},
        {"<UL><LI>a<Li>b</ul><P>c<Table></table>", R"~(ul(li("a") li("b")) p("c") table)~"},
    });
}

// Names are classified once each and looked up again by the builder: many
// distinct names, met in turns, must each keep their own index list and kind.
TEST(HtmlParserTest, ManyDistinctTagNamesKeepTheirOwnKindAndIndex)
{
    std::string html;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 150; ++i)
            html += "<x" + std::to_string(i) + "><br>t</x" + std::to_string(i) + "><ul><li>a<li>b</ul>";
    }
    const HtmlNodePtr root = parseHtml(html);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(root->getElementsByTagName("x" + std::to_string(i)).size(), 3u) << i;
    const HtmlNodeList breaks = root->getElementsByTagName("br");
    ASSERT_EQ(breaks.size(), 450u);
    EXPECT_TRUE(std::all_of(breaks.begin(), breaks.end(), [](const HtmlNodePtr& br) {
        return br->getChildren().empty() && br->getParent()->getTag().starts_with("x");
    }));
    // Each second item closes the first: every list holds two.
    const HtmlNodeList lists = root->getElementsByTagName("ul");
    ASSERT_EQ(lists.size(), 450u);
    EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](const HtmlNodePtr& ul) {
        return ul->getParent() && ul->getParent()->getTag() == "root" && ul->getChildren().size() == 2;
    }));
}

TEST(HtmlParserTest, ScriptsAndStylesKeepTheirTextAndMoveToTheEnd)
{
    expectTrees({
        // The end tag is searched for in lower case only.
        {"<SCRIPT>x</SCRIPT><p>y</p>", R"~(script="x</SCRIPT><p>y</p>")~"},
        {"<script>if (a < b && c) {}</script><p>", R"~(script="if (a < b && c) {}" p)~"},
        {"<div><script>s()</script><p>a</p></div><span>b</span>", R"~(div(p("a")) span("b") script="s()")~"},
        {"<div><style>p{}</style><script>1</script></div>", R"~(div style="p{}" script="1")~"},
        {"<div><script src=a.lua/></div>", "div(script[src=a.lua])"},
        {"<style>&amp; {{x}}", R"~(style="&amp; {{x}}")~"},
    });
}

TEST(HtmlParserTest, RawTextElementsKeepTheirOwnText)
{
    expectTrees({
        {"<textarea>a<b>x</b>c</textarea>", R"~(textarea="ac"(b("x")))~"},
        {"<title>&lt;{{t}}&gt;</title>", R"~(title="<{{t}}>")~"},
    });
}

TEST(HtmlParserTest, TextSplitsIntoPlainRunsAndExpressions)
{
    expectTrees({
        {"Hello {{ name }}!", R"~("Hello " {{name}} "!")~"},
        {"a{{ \t }}b", R"~("ab")~"},
        {"a {{b", R"~("a {{b")~"},
        {"{{a}}{{b}}", "{{a}} {{b}}"},
        {"<p>{{ &lt; }}</p>", "p({{<}})"},
        // White space between elements disappears; after text it stays with it.
        {"<div>\n  <p>a</p>\n  <p>b</p>\n</div>", R"~(div(p("a") p("b")))~"},
        {"<p>a</p> x <b>", R"~(p("a") " x " b)~"},
        {"a<!--c--> b", R"~("a" <!--c--> " b")~"},
        {"a<!--c-->  ", R"~("a" <!--c-->)~"},
    });
}

TEST(HtmlParserTest, AttributesAndNames)
{
    expectTrees({
        {"<i x=1 x=2>", "i[x=2]"},
        {"<a href=a/b>", "a[href=a b]"},
        {"<DIV ID=\"Main\" Data-X='Q&quot;'>", "div[id=Main data-x=Q\"]"},
        {"<i *for=\"x in xs\" :value=v @click=f [y]=z (e)=h #ref>",
         "i[*for=x in xs :value=v @click=f [y]=z (e)=h #ref]"},
        {"<i a = 'b' c= d e =f>", "i[a=b c=d e=f]"},
        {"<i a=>", "i[a]"},
        {"<i ,a,b>", "i[a b]"},
        {"<My-Tag:X_1>", "my-tag:x_1"},
        {"<i a=\"&#65;&amp;\">", "i[a=A&]"},
    });
}

TEST(HtmlParserTest, ClassAttributesAddTheirWordsToTheClassList)
{
    const HtmlNodePtr root = parseHtml("<i class=\"a  b\" class=c>");
    const HtmlNodePtr element = root->getChildren().at(0);
    EXPECT_EQ(element->getClasses(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(element->getAttribute("class"), "c");
    EXPECT_TRUE(parseHtml("<i class=\" \">")->getChildren().at(0)->getClasses().empty());
}

TEST(HtmlParserTest, CharacterReferences)
{
    const struct
    {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&#65;", "A"},
        {"&#x41;&#X42;", "AB"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xE9;&#x20AC;", "\xC3\xA9\xE2\x82\xAC"},
        {"&#xD800;", "\xED\xA0\x80"},
        {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"&nbsp;", "\xA0"},
        {"&AMP; &unknown;", "&AMP; &unknown;"},
        {"a & b", "a & b"},
        {"& &amp;", "& &"},
        {"&#0; &#x110000; &#-65; &#; &#x;", "&#0; &#x110000; &#-65; &#; &#x;"},
        // Read as strtol reads: blanks, a sign, an "0x" prefix, digits up to the first other byte.
        {"&#65abc; &# +66; &#x0x43;", "A B C"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        // One pass: a decoded ampersand does not start another reference.
        {"&amp;lt;", "&lt;"},
        {"&a&lt;", "&a<"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeHtmlEntities(c.text), c.decoded) << c.text;
}

TEST(HtmlParserTest, TheRootIndexesTheParsedElements)
{
    const HtmlNodePtr root = parseHtml("<div id=a class='x y'><p class=x>t</p><script id=s></script></div><p id=a>");
    EXPECT_EQ(root->getTag(), "root");
    EXPECT_EQ(root->getElementsByTagName("p").size(), 2u);
    EXPECT_EQ(root->getElementsByTagName("root").size(), 0u);
    EXPECT_EQ(root->getElementsByClassName("x").size(), 2u);
    EXPECT_EQ(root->getElementsByClassName("y").size(), 1u);
    // The later element of an id replaces the earlier one.
    EXPECT_EQ(root->getElementById("a"), root->getChildren().at(1));
    EXPECT_EQ(root->getElementById("s"), root->getChildren().at(2));
}

// A document's nodes are made in batches: those kept must stay whole when the
// document and the rest die, whichever thread lets go of them last, and each
// batch must go once its last node has.
TEST(HtmlParserTest, NodesKeptFromALargeDocumentOutliveItInAnyOrder)
{
    std::string html;
    for (int i = 0; i < 3000; ++i)
        html += "<p id=n" + std::to_string(i) + ">text " + std::to_string(i) + "</p>";
    HtmlNodeList kept;
    std::vector<std::weak_ptr<HtmlNode>> dropped;
    {
        const HtmlNodePtr root = parseHtml(html);
        ASSERT_EQ(root->getChildren().size(), 3000u);
        for (size_t i = 0; i < root->getChildren().size(); ++i) {
            const HtmlNodePtr& p = root->getChildren()[i];
            if (i % 7 == 0)
                kept.push_back(p);
            else if (i % 7 == 1)
                kept.push_back(p->getChildren().at(0));
            else
                dropped.push_back(p);
        }
    }
    EXPECT_TRUE(std::all_of(dropped.begin(), dropped.end(), [](const auto& weak) { return weak.expired(); }));
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t i = k / 2 * 7 + k % 2;
        if (k % 2 == 0)
            EXPECT_EQ(kept[k]->getAttribute("id"), "n" + std::to_string(i));
        else
            EXPECT_EQ(kept[k]->getText(), "text " + std::to_string(i));
        EXPECT_EQ(kept[k]->getParent(), nullptr);
    }
    // Every other one is let go of on another thread, the rest here, from the end.
    HtmlNodeList elsewhere;
    for (size_t k = 0; k < kept.size(); k += 2)
        elsewhere.push_back(std::move(kept[k]));
    std::thread other([nodes = std::move(elsewhere)]() mutable { nodes.clear(); });
    while (!kept.empty())
        kept.pop_back();
    other.join();
}

}
