// Queries through the root's indexes against walking every element, compiled
// selectors against a hand-written match, and the tree builder against a plain
// split of the same text.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "framework/html/CssSelector.h"
#include "framework/html/HtmlParser.h"
#include "support/AlternatingRounds.h"

namespace {

// 10,000 elements in 2,000 blocks: each class "bN" names 100 blocks, each id
// one element, and the tag "mark" stands in 100 blocks.
const HtmlNodePtr& indexedDocument()
{
    // Built on the first call and kept, so the benchmarks that ask for it share one tree and
    // parsing stays outside the timed rounds.
    static const HtmlNodePtr root = [] {
        std::string html;
        for (int i = 0; i < 2000; ++i) {
            const char* tag = i % 20 == 0 ? "mark" : "i";
            // Block 1234 gets class b14, tag i and id e1234. Its five elements are the div, p,
            // span, the chosen tag and em.
            fmt::format_to(std::back_inserter(html),
                           "<div class=\"block b{0}\"><p><span>t</span></p><{1}>x</{1}><em id=e{2}>y</em></div>",
                           i % 20, tag, i);
        }
        return parseHtml(html);
    }();
    return root;
}

// Depth first, with a parent added before its descendants. The starting node itself is not tested,
// and matches are appended, so the caller passes an empty list.
void walkMatching(const HtmlNode& node, const css::Compound& compound, HtmlNodeList& found)
{
    for (const HtmlNodePtr& child : node.getChildren()) {
        if (!child->isElement())
            continue;
        if (css::matchesCompound(*child, compound))
            found.push_back(child);
        walkMatching(*child, compound, found);
    }
}

// The selector has to be a single compound such as ".b7": the walk tests the first compound alone,
// so a selector with a combinator would make the two sides count different things.
void queryAgainstWalk(benchmark::State& state, const char* selector)
{
    const HtmlNodePtr& root = indexedDocument();
    const css::Compound compound = css::compileSelector(selector).compounds.front();
    // Each side leaves its latest count here, so the results can be compared after the timing.
    size_t queried = 0;
    size_t walked = 0;
    bench::compareInRounds(
        state, std::string("querySelectorAll('") + selector + "') through the indexes / a walk of every element",
        bench::NoLimit, 1,
        [&] {
            HtmlNodeList found = root->querySelectorAll(selector);
            queried = found.size();
            return found;
        },
        [&] {
            HtmlNodeList found;
            walkMatching(*root, compound, found);
            walked = found.size();
            return found;
        });
    // Two empty results would agree as well, so zero is refused. No selector used here matches
    // more than 100 elements: .b7 stands in blocks 7, 27 and so on up to 1987.
    if (queried != walked || queried == 0 || queried > 100)
        state.SkipWithError("the query and the walk disagree");
}

void BM_QueryByClassAgainstWalk(benchmark::State& state)
{
    queryAgainstWalk(state, ".b7");
}
BENCHMARK(BM_QueryByClassAgainstWalk)->Unit(benchmark::kMicrosecond);
void BM_QueryByIdAgainstWalk(benchmark::State& state)
{
    queryAgainstWalk(state, "#e1234");
}
BENCHMARK(BM_QueryByIdAgainstWalk)->Unit(benchmark::kMicrosecond);
void BM_QueryByTagAgainstWalk(benchmark::State& state)
{
    queryAgainstWalk(state, "mark");
}
BENCHMARK(BM_QueryByTagAgainstWalk)->Unit(benchmark::kMicrosecond);

// 10,000 elements in 500 lists of four items; the first and third hold a link
// of class x, the others a plain link and a bold element.
const HtmlNodePtr& listDocument()
{
    static const HtmlNodePtr root = [] {
        std::string html = "<div>";
        // The link in the paragraph has class x but no list item above it, so a match on a.x alone
        // would count too many. The third item's span puts its link one level deeper, which a
        // check of the direct parent would miss.
        for (int i = 0; i < 500; ++i)
            html += "<ul><li><a class=x>1</a></li><li><a>2</a><b></b></li><li><span><a class=x>3</a></span></li>"
                    "<li><a>4</a><b></b></li></ul><p><a class=x>5</a></p>";
        return parseHtml(html + "</div>");
    }();
    return root;
}

// "ul > li:nth-child(odd) a.x" written out by hand.
void walkListLinks(const HtmlNode& node, HtmlNodeList& found)
{
    for (const HtmlNodePtr& child : node.getChildren()) {
        if (!child->isElement())
            continue;
        if (child->getTag() == "a") {
            const auto& classes = child->getClasses();
            bool classX = false;
            for (const std::string& name : classes)
                classX = classX || name == "x";
            if (classX) {
                // Climbs through all ancestors, as the descendant combinator asks: an item that
                // fails the test does not end the search. Stopping at the first fitting item adds
                // each link once.
                for (const HtmlNode* item = child->parentNode(); item; item = item->parentNode()) {
                    if (item->getTag() == "li" && item->getElementPosition() % 2 == 1 && item->parentNode() &&
                        item->parentNode()->getTag() == "ul") {
                        found.push_back(child);
                        break;
                    }
                }
            }
        }
        walkListLinks(*child, found);
    }
}

void BM_ComplexSelectorAgainstHandWrittenWalk(benchmark::State& state)
{
    const HtmlNodePtr& root = listDocument();
    size_t queried = 0;
    size_t walked = 0;
    bench::compareInRounds(
        state, "a compiled complex selector / a hand-written walk", 1.5, 1,
        [&] {
            HtmlNodeList found = root->querySelectorAll("ul > li:nth-child(odd) a.x");
            queried = found.size();
            return found;
        },
        [&] {
            HtmlNodeList found;
            walkListLinks(*root, found);
            walked = found.size();
            return found;
        });
    // 500 lists with a matching link in items 1 and 3 give 1000. The fixed number also catches
    // both sides being wrong in the same way.
    if (queried != walked || queried != 1000)
        state.SkipWithError("the query and the walk disagree");
}
BENCHMARK(BM_ComplexSelectorAgainstHandWrittenWalk)->Unit(benchmark::kMicrosecond);

// Markup shaped like an interface document, repeated to the size asked for.
std::string documentOfSize(size_t bytes)
{
    // Items, rows and cells are left unclosed, so the parser has to end them itself, beside
    // character references, a comment and void elements.
    static constexpr std::string_view Block =
        "<div class=\"panel main\" id=\"p\"><!-- a panel -->\n"
        "  <h1 title=\"Title &amp; more\">Character &lt;Name&gt;</h1>\n"
        "  <ul><li class=item>One<li class=item>Two &#65;<li>{{ player.name }}</ul>\n"
        "  <p>Some text with <b>bold</b> and <i>italic</i> words.<br>\n"
        "  <input type=\"text\" value='v' disabled><img src=\"/images/icon.png\"></p>\n"
        "  <table><tr><td>1<td>2<tr><td>3<td>4</table>\n"
        "</div>\n";
    std::string text;
    text.reserve(bytes + Block.size());
    // Whole blocks only, so no tag is cut. The text may pass the size asked for by less than one
    // block, which the reservation already covers.
    while (text.size() < bytes)
        text += Block;
    return text;
}

// Drops the brackets and copies each non-empty piece between them: "<b>bold</b>" gives "b", "bold"
// and "/b".
std::vector<std::string> splitAtAngleBrackets(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<' || text[i] == '>') {
            if (i > start)
                pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Text after the last bracket has nothing to end it in the loop, such as the newline closing
    // each block.
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

// The sizes differ by 4096 / 400 = 10.24, so a ratio well above that means the cost per byte grows
// with the document.
void BM_ParseHtml4MiBAgainst400KiB(benchmark::State& state)
{
    const std::string large = documentOfSize(4 * 1024 * 1024);
    const std::string small = documentOfSize(400 * 1024);
    bench::compareInRounds(
        state, "parsing 4 MiB of HTML / parsing 400 KiB (linear: about 10)", bench::NoLimit, 1,
        [&] { return parseHtml(large); }, [&] { return parseHtml(small); });
}
BENCHMARK(BM_ParseHtml4MiBAgainst400KiB)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlAgainstPlainSplit(benchmark::State& state)
{
    const std::string text = documentOfSize(4 * 1024 * 1024);
    // Both texts are built before the rounds start, and parsing may take up to 6 times as long as
    // the split.
    bench::compareInRounds(
        state, "parsing 4 MiB of HTML / splitting it at angle brackets", 6.0, 1,
        [&] { return parseHtml(text); }, [&] { return splitAtAngleBrackets(text); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseHtmlAgainstPlainSplit)->Unit(benchmark::kMillisecond);

}
