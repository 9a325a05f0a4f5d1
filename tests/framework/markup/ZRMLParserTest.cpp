/*
 * Feeds ZRML text to the parser and checks the resulting tree, the error texts with their line
 * numbers, and the variables resolved at the end. Text becomes nodes line by line, with depth
 * taken from the indentation; when the tree is complete, '$' references are replaced by the values
 * of '&' definitions visible at that place. Tables of cases cover lines, blocks, siblings,
 * indentation errors and variables. The later tests take care of scopes handed in by the caller,
 * long reference chains, run time with many variables, and the limit on nesting depth.
 */
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ZRMLTestSupport.h"
#include "framework/markup/ZRMLException.h"
#include "framework/markup/ZRMLParser.h"

using namespace zrmltest;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;

namespace {

struct ParseCase
{
    const char* name;
    std::string text;
    std::string tree;
};

class ParseTree : public testing::TestWithParam<ParseCase>
{};

TEST_P(ParseTree, BuildsTheTree)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(describe(parseText(c.text)), c.tree);
}

// A line is split at its first colon, so 'a: b: c' gives the tag a with the value 'b: c'. With a
// URL as tag, the colons of the scheme and port do not split it; the one before a blank, a tab or
// the line end does. A list item containing a colon keeps it in the value and becomes unique. In
// inline lists empty pieces are dropped, but a blank one stays as an empty item: '[a, ]' has two
// items, '[a,]' one.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTree,
    testing::Values(
        ParseCase{"ColonInValue", "a: b: c", "a!=b: c"},
        ParseCase{"NoBlankAfterColon", "a:b", "a!=b"},
        ParseCase{"ColonWithoutValue", "a:", "a!"},
        ParseCase{"BareTag", "a", "a"},
        ParseCase{"UrlTagWithValue", "http://a:8080/b: value", "http://a:8080/b!=value"},
        ParseCase{"UrlAlone", "http://a:8080", "http://a:8080"},
        ParseCase{"UrlTagWithoutValue", "http://a/b:", "http://a/b!"},
        ParseCase{"UrlTabSeparator", "https://a:1/b:\tv", "https://a:1/b!=v"},
        ParseCase{"UrlValue", "key: http://a", "key!=http://a"},
        ParseCase{"ListItemWithoutBlank", "-5", "-=5"},
        ParseCase{"ListItemWithColonIsUnique", "- a: b", "-!=a: b"},
        ParseCase{"DashAlone", "-", "-"},
        ParseCase{"EmptyInlineList", "list: []", "list!"},
        ParseCase{"InlineListDropsEmptyPieces", "list: [a,,b]", "list!\n  -=a\n  -=b"},
        ParseCase{"InlineListKeepsBlankPiece", "list: [a, ]", "list!\n  -=a\n  -"},
        ParseCase{"InlineListTrailingComma", "list: [a,]", "list!\n  -=a"},
        ParseCase{"InlineListLeadingComma", "list: [,a]", "list!\n  -=a"},
        ParseCase{"InlineListIgnoresQuotes", "list: [\"a,b\"]", "list!\n  -=\"a\n  -=b\""},
        ParseCase{"QuotesStayInRawValue", "k: \"v\"", "k!=\"v\""},
        ParseCase{"NullValue", "k: ~", "k!~"},
        ParseCase{"NoCommentAfterText", "a: 1 # note", "a!=1 # note"},
        ParseCase{"CommentsAtAnyEvenDepth", "# top\na: 1\n    // deep\nb: 2", "a!=1\nb!=2"},
        ParseCase{"Nesting", "a:\n  b:\n    c: 1\n  d: 2\ne: 3", "a!\n  b!\n    c!=1\n  d!=2\ne!=3"},
        ParseCase{"BlankLinesKeepDepth", "a:\n  b: 1\n\n  c: 2", "a!\n  b!=1\n  c!=2"},
        ParseCase{"WindowsLineEnds", "a: 1\r\nb:\r\n  c: 2\r\n  - x \r\n", "a!=1\nb!\n  c!=2\n  -=x"},
        ParseCase{"QuotedTagHoldsColon", "\"127.0.0.1:7171\": x", "127.0.0.1:7171!=x"},
        ParseCase{"QuotedTagAlone", "\"a b\"", "a b"},
        ParseCase{"QuoteNotClosedIsPlainTag", "\"a: b", "\"a!=b"},
        ParseCase{"EmptyText", "", ""},
        ParseCase{"OnlyComments", "// x\n# y\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The indicator decides the line feeds at the end: '|' keeps one, '|-' none and '|+' all. In
// KeepAll, b is followed by two empty lines, so three line feeds stay after it. The block's own
// indentation, one level below the node, is cut from each line and anything deeper stays, so four
// blanks before a at the top level leave two. The joined text is then read like other values,
// hence '~' gives null and brackets give a list.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ParseTree,
    testing::Values(
        ParseCase{"EmptyKeepOne", "t: |\nu: 1", "t!=\\n\nu!=1"},
        ParseCase{"EmptyStrip", "t: |-\nu: 1", "t!\nu!=1"},
        ParseCase{"EmptyKeepAll", "t: |+\nu: 1", "t!\nu!=1"},
        ParseCase{"Keep", "t: |\n  a\n\n  b\nu: 1", "t!=a\\n\\nb\\n\nu!=1"},
        ParseCase{"Strip", "t: |-\n  a\n\n  b\nu: 1", "t!=a\\n\\nb\nu!=1"},
        ParseCase{"KeepAll", "t: |+\n  a\n\n  b\n\n\nu: 1", "t!=a\\n\\nb\\n\\n\\n\nu!=1"},
        ParseCase{"DeeperSpacesAndTabsStay", "t: |\n    a\n  \tb\n   c\nu: 1", "t!=  a\\n\\tb\\n c\\n\nu!=1"},
        ParseCase{"CarriageReturnsStay", "t: |\r\n  a\r\n  b\r\nu: 1\r\n", "t!=a\\r\\nb\\r\\n\nu!=1"},
        ParseCase{"CommentLinesBelongToBlock", "t: |-\n  # x\nu: 1", "t!=# x\nu!=1"},
        ParseCase{"NestedBlock", "a:\n  t: |-\n    x\n    y\n  u: 1", "a!\n  t!=x\\ny\n  u!=1"},
        ParseCase{"ListItemBlock", "- |-\n  x", "-=x"},
        ParseCase{"BlockOfTildeIsNull", "t: |-\n  ~", "t!~"},
        ParseCase{"BlockOfBracketsIsList", "t: |-\n  [a, b]", "t!\n  -=a\n  -=b"},
        ParseCase{"KeepAtEndWithLineFeed", "t: |\n  a\n", "t!=a\\n"},
        ParseCase{"KeepAtEndWithoutLineFeed", "t: |\n  a", "t!=a\\n"},
        ParseCase{"StripAtEndWithLineFeed", "t: |-\n  a\n", "t!=a"},
        ParseCase{"StripAtEndWithoutLineFeed", "t: |-\n  a", "t!=a"},
        ParseCase{"KeepAllAtEndWithLineFeed", "t: |+\n  a\n", "t!=a\\n\\n"},
        ParseCase{"KeepAllAtEndWithoutLineFeed", "t: |+\n  a", "t!=a\\n"},
        ParseCase{"KeepAllAtVeryEnd", "t: |+", "t!=\\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    AddingSiblings, ParseTree,
    testing::Values(
        ParseCase{"LaterKeyReplaces", "a: 1\nb: 0\na: 2", "a!=2\nb!=0"},
        ParseCase{"KeyReplacesBareTag", "a\na: 1", "a!=1"},
        ParseCase{"BareTagsStandSideBySide", "a\na", "a\na"},
        ParseCase{"ListItemsAppend", "- x\n- x", "-=x\n-=x"},
        // A node joins its parent before its children are read: nothing to merge.
        ParseCase{"SecondBlockReplacesWhole", "w:\n  x: 1\nw:\n  y: 2", "w!\n  y!=2"},
        // Inline items are there when the node is added, so the lists merge.
        ParseCase{"InlineListsMerge", "w: [a, b]\nw: [c]", "w!\n  -=a\n  -=b\n  -=c"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase
{
    const char* name;
    std::string text;
    std::string message;
};

class ParseError : public testing::TestWithParam<ErrorCase>
{};

TEST_P(ParseError, ThrowsWithLine)
{
    const ErrorCase& c = GetParam();
    try {
        parseText(c.text);
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// A node may be at most one level deeper than the one before it, and the first must stand at depth
// 0. Lines that hold only a comment must still be indented by an even number of blanks, but may be
// at any depth. A line indented too little for a block ends it and is checked like a node line,
// which is why the tab in TabInsideBlockAtNodeDepth is rejected.
INSTANTIATE_TEST_SUITE_P(
    Indentation, ParseError,
    testing::Values(
        ErrorCase{"OddSpaces", "a:\n   b: 1", "ZRML error in 'test.zrml' at line 2: must indent every 2 spaces"},
        ErrorCase{"Tab", "a:\n\tb: 1", "ZRML error in 'test.zrml' at line 2: indentation with tabs are not allowed"},
        ErrorCase{"TabAfterSpaces", "a:\n  b:\n  \tc: 1",
                  "ZRML error in 'test.zrml' at line 3: indentation with tabs are not allowed"},
        ErrorCase{"TwoLevelsDeeper", "a:\n    b: 1",
                  "ZRML error in 'test.zrml' at line 2: invalid indentation depth, are you indenting correctly?"},
        ErrorCase{"OddComment", "a: 1\n   # c", "ZRML error in 'test.zrml' at line 2: must indent every 2 spaces"},
        ErrorCase{"LineCountsCrlf", "a: 1\r\n\r\n   b: 2\r\n",
                  "ZRML error in 'test.zrml' at line 3: must indent every 2 spaces"},
        ErrorCase{"TabInsideBlockAtNodeDepth", "a:\n  t: |\n    x\n\ty",
                  "ZRML error in 'test.zrml' at line 4: indentation with tabs are not allowed"},
        ErrorCase{"OddLineAfterBlock", "t: |\n  x\n y",
                  "ZRML error in 'test.zrml' at line 3: must indent every 2 spaces"},
        ErrorCase{"Orphan", "  a: 1", "ZRML error in 'test.zrml' at line 1: orphaned node detected (indentation error?): 'a'"},
        ErrorCase{"OrphanAfterComment", "    # deep comment\n  b",
                  "ZRML error in 'test.zrml' at line 2: orphaned node detected (indentation error?): 'b'"},
        // The block has read up to its last kept line when the node is added.
        ErrorCase{"OrphanBlockReportsLastBlockLine", "  t: |\n    a\n\n    b\nu: 1",
                  "ZRML error in 'test.zrml' at line 4: orphaned node detected (indentation error?): 't'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseStream, FailedStreamCannotBeRead)
{
    std::istringstream in("a: 1");
    // The stream still holds readable text; its failed state alone must stop the parse, and the
    // error names the given source without a line.
    in.setstate(std::ios::failbit);
    try {
        ZRMLDocument::parse(in, "/ui/x.zrui", {});
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_STREQ(e.what(), "ZRML error in '/ui/x.zrui': cannot read from input stream");
    }
}

TEST(ParseStream, DocumentAndNodesCarryTheirSource)
{
    std::istringstream in("a: 1\n\nb:\n  c: 2");
    const ZRMLDocumentPtr doc = ZRMLDocument::parse(in, "/modules/game/game.zrmod", {});
    EXPECT_EQ(doc->source(), "/modules/game/game.zrmod");
    // A parsed document has an empty tag, unlike one from ZRMLDocument::create, which is tagged
    // 'doc'.
    EXPECT_EQ(doc->tag(), "");
    EXPECT_EQ(doc->findChild("a")->source(), "/modules/game/game.zrmod:1");
    EXPECT_EQ(doc->findChild("b")->findChild("c")->source(), "/modules/game/game.zrmod:4");
}

TEST(ParseText, ReadsTheTextWhereItLiesAndNothingPastIt)
{
    const std::string buffer = "a: 1\nb:\n  c: |\n    x\nd: past the end";
    // The view ends inside the buffer, with no terminator at its end; reading on would bring in
    // the entry d.
    const std::string_view text = std::string_view(buffer).substr(0, buffer.find("d:"));
    const ZRMLDocumentPtr fromText = ZRMLDocument::parseText(text, "test.zrml", {});
    EXPECT_EQ(describe(fromText), describe(parseText(std::string(text))));
    EXPECT_EQ(describe(fromText), "a!=1\nb!\n  c!=x\\n");
    EXPECT_EQ(fromText->findChild("b")->findChild("c")->source(), "test.zrml:3");

    // Unlike an empty file, an empty text is an empty document.
    EXPECT_EQ(ZRMLDocument::parseText({}, "test.zrml", {})->getChildCount(), 0);
}

TEST(ParseStream, NodeLinesAfterABlockCountEveryLine)
{
    const ZRMLDocumentPtr doc = parseText("t: |\n  a\n\n  b\nu: 1");
    EXPECT_EQ(doc->findChild("u")->source(), "test.zrml:5");
}

// Variables.

struct VariableCase
{
    const char* name;
    std::string text;
    std::string tree;
    // How the logged messages must end, in order; what comes before is left open, and no further
    // message is allowed.
    std::vector<std::string> logged;
};

class Variables : public testing::TestWithParam<VariableCase>
{};

TEST_P(Variables, ResolveAfterReading)
{
    const VariableCase& c = GetParam();
    LogCapture log;
    EXPECT_EQ(describe(parseText(c.text)), c.tree);
    ASSERT_EQ(log.texts().size(), c.logged.size()) << testing::PrintToString(log.texts());
    for (size_t i = 0; i < c.logged.size(); ++i)
        EXPECT_THAT(log.texts()[i], EndsWith(c.logged[i]));
}

// Definitions are read in order before references are replaced. With '&a: $b' ahead of '&b: 1', b
// is unknown when a is read: that is logged and a keeps the text '$b', which x then follows to 1.
// In Cycle, a is read first and misses b, then b goes through a and misses b again; x goes from a
// to b and back to a, is reported as circular and keeps its text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Variables,
    testing::Values(
        VariableCase{"TopLevelReachesDeepNodes", "&c: red\nw:\n  v:\n    color: $c", "&c!=red\nw!\n  v!\n    color!=red", {}},
        VariableCase{"InnerDefinitionStaysInside", "w:\n  &c: red\n  x: $c\nv: $c",
                     "w!\n  &c!=red\n  x!=red\nv!=$c", {"Undefined ZRML variable: c"}},
        VariableCase{"QuotesOfDefinitionDropped", "&s: \"a b\"\nx: $s\ny: $&s\nz: $ s ", "&s!=\"a b\"\nx!=a b\ny!=a b\nz!=a b", {}},
        VariableCase{"SingleQuotesDropped", "&s: 'a'\nx: $s", "&s!='a'\nx!=a", {}},
        VariableCase{"ForwardReference", "x: $c\n&c: red", "x!=red\n&c!=red", {}},
        VariableCase{"DollarAloneIsText", "x: $\ny: $&", "x!=$\ny!=$&", {}},
        VariableCase{"Undefined", "x: $n", "x!=$n", {"Undefined ZRML variable: n"}},
        VariableCase{"DefinitionsReadInOrder", "&a: $b\n&b: 1\nx: $a", "&a!=$b\n&b!=1\nx!=1", {"Undefined ZRML variable: b"}},
        VariableCase{"Cycle", "&a: $b\n&b: $a\nx: $a", "&a!=$b\n&b!=$a\nx!=$a",
                     {"Undefined ZRML variable: b", "Undefined ZRML variable: b", "Circular ZRML variable reference: a"}},
        VariableCase{"SelfReference", "&a: $a\nx: $a", "&a!=$a\nx!=$a",
                     {"Undefined ZRML variable: a", "Circular ZRML variable reference: a"}},
        VariableCase{"OverrideWithOtherTag", "&c: red\n& c: blue\nx: $c", "&c!=red\n& c!=blue\nx!=blue",
                     {"Overriding global ZRML variable: c"}},
        VariableCase{"SameTagReplacedBeforeResolving", "&c: red\n&c: blue\nx: $c", "&c!=blue\nx!=blue", {}},
        VariableCase{"InnerOverrideIsNotGlobal", "&c: red\nw:\n  &c: blue\n  x: $c\ny: $c", "&c!=red\nw!\n  &c!=blue\n  x!=blue\ny!=red", {}},
        VariableCase{"Malformed", "&: 1", "&!=1", {"Malformed ZRML variable: &"}},
        VariableCase{"NullSubtreesNotVisited", "w: ~\n  x: $n", "w!~\n  x!=$n", {}},
        VariableCase{"ListItemsResolve", "&c: 1\nl:\n  - $c", "&c!=1\nl!\n  -=1", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VariableScope, GlobalsHoldTopLevelDefinitionsOnly)
{
    const ZRMLDocumentPtr doc = parseText("&c: red\n&d: $c\n&u: $missing\nw:\n  &inner: 1");
    // d is stored with its resolved value; u is left out because its reference has no target, and
    // inner because it is defined below the top level.
    EXPECT_EQ(doc->getGlobalVariables(), (ZRMLVariableMap{{"c", "red"}, {"d", "red"}}));
}

TEST(VariableScope, CallerScopeIsReadAndLeftUnchanged)
{
    // chain holds a reference, which is followed where it is used: y gets blue if the document
    // defines c as blue, otherwise green.
    const ZRMLVariableMap scope{{"c", "green"}, {"chain", "$c"}};
    const ZRMLDocumentPtr doc = parseText("x: $c\ny: $chain\n&c: blue\nz: $c", scope);
    // The document's own c hides the caller's, even for x, which stands before the definition.
    EXPECT_EQ(describe(doc), "x!=blue\ny!=blue\n&c!=blue\nz!=blue");
    EXPECT_EQ(scope, (ZRMLVariableMap{{"c", "green"}, {"chain", "$c"}}));

    const ZRMLDocumentPtr outer = parseText("x: $c\ny: $chain", scope);
    EXPECT_EQ(describe(outer), "x!=green\ny!=green");

    // References only the caller defines, in the places a value can hold one;
    // a quoted one is text.
    const ZRMLDocumentPtr places = parseText("l: [a, $c]\nt: |-\n  $c\nq: \"$c\"", scope);
    EXPECT_EQ(describe(places), "l!\n  -=a\n  -=green\nt!=green\nq!=\"$c\"");
}

TEST(VariableScope, DefinitionsAloneBecomeGlobals)
{
    // Nothing refers to them: each kind of definition tag still defines.
    const ZRMLDocumentPtr doc = parseText("&c: red\n\"&q\": blue");
    EXPECT_EQ(doc->getGlobalVariables(), (ZRMLVariableMap{{"c", "red"}, {"q", "blue"}}));
}

TEST(VariableScope, SubtreeResolvesWithGivenScopeWithoutGlobals)
{
    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    const ZRMLNodePtr style = ZRMLNode::create("style", true);
    style->setChildValue("&local", "5");
    style->setChildValue("color", "$c");
    style->setChildValue("width", "$local");
    doc->addChild(style);
    // Resolves only the given subtree. Both the passed scope and the definition inside style are
    // visible to it, and the document's global variables are left empty.
    ZRMLParser::resolveVariables(style, {{"c", "red"}});
    EXPECT_EQ(describe(doc), "style!\n  &local!=5\n  color!=red\n  width!=5");
    EXPECT_THAT(doc->getGlobalVariables(), IsEmpty());
}

TEST(VariableScope, LongChainsOfReferencesAreFollowed)
{
    // Each definition names the next one before it is defined, so each keeps its
    // reference text and the use at the end walks the whole chain.
    constexpr int Links = 100000;
    std::string text;
    // Writes '&v0: $v1', '&v1: $v2' and so on; the last definition, v100000, holds the text.
    for (int i = 0; i < Links; ++i)
        text += fmt::format("&v{}: $v{}\n", i, i + 1);
    text += fmt::format("&v{}: end\nx: $v0\n", Links);
    const Fw::LogLevel level = g_logger.getLevel();
    g_logger.setLevel(Fw::LogFatal); // one error a link
    const ZRMLDocumentPtr doc = parseText(text);
    g_logger.setLevel(level);
    EXPECT_EQ(doc->findChild("x")->rawValue(), "end");
}

// Every block that defines a variable used to copy all the variables around
// it: a file of many variables and many such blocks took seconds to read.
TEST(VariableScope, BlocksShareTheVariablesAroundThem)
{
    constexpr int Count = 4000;
    std::string text;
    for (int i = 0; i < Count; ++i)
        text += fmt::format("&top{}: {}\n", i, i);
    // Block 0 uses top3999 and block 3999 uses top0. The blocks all define the name own, each with
    // a value of its own, and inner must look one scope out for $own and up to the top for $top0.
    for (int i = 0; i < Count; ++i)
        text += fmt::format("b{}:\n  &own: mine{}\n  a: $top{}\n  o: $own\n  inner:\n    &deep: $own\n    d: $deep\n    t: $top0\n", i, i, Count - 1 - i);
    text += "after: $own\n";
    const auto start = std::chrono::steady_clock::now();
    const Fw::LogLevel level = g_logger.getLevel();
    g_logger.setLevel(Fw::LogFatal); // the undefined use at the end
    const ZRMLDocumentPtr doc = parseText(text);
    g_logger.setLevel(level);
    // If each of the 8000 defining blocks copied the 4000 outer variables, 32 million copies would
    // be needed; the time limit is there to catch such growth.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    for (int i : {0, Count / 2, Count - 1}) {
        const ZRMLNodePtr block = doc->findChild(fmt::format("b{}", i));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->findChild("a")->rawValue(), std::to_string(Count - 1 - i));
        EXPECT_EQ(block->findChild("o")->rawValue(), fmt::format("mine{}", i));
        EXPECT_EQ(block->findChild("inner")->findChild("d")->rawValue(), fmt::format("mine{}", i));
        EXPECT_EQ(block->findChild("inner")->findChild("t")->rawValue(), "0");
    }
    EXPECT_EQ(doc->findChild("after")->rawValue(), "$own") << "a block's variables stay in the block";
    // Only the top-level definitions are global; own and deep are not among them.
    EXPECT_EQ(doc->getGlobalVariables().size(), static_cast<size_t>(Count));
}

// Deep nesting.

std::string indent(int depth)
{
    return std::string(2 * static_cast<size_t>(depth), ' ');
}

// A chain of keyed nodes, one a level, with a variable defined at the top and
// used by the deepest node.
std::string nestedText(int levels)
{
    std::string text = "&v: deep\n";
    for (int depth = 0; depth < levels - 1; ++depth)
        text += indent(depth) + "n:\n";
    text += indent(levels - 1) + "t: |-\n" + indent(levels) + "$v\n";
    return text;
}

// Follows the last child down and counts the steps into levels. Taking the last one matters at the
// top, where the definition &v comes first. hasChildren and getChildren both skip null children,
// so back() is not called on an empty list.
ZRMLNodePtr deepest(ZRMLNodePtr node, int& levels)
{
    levels = 0;
    while (node->hasChildren()) {
        node = node->getChildren().back();
        ++levels;
    }
    return node;
}

TEST(DeepNesting, TreesAsDeepAsAllowedReadCopyMergeAndWrite)
{
    // Depth counts from 0, so MaxDepth + 1 levels put the last node at exactly MaxDepth.
    const ZRMLDocumentPtr doc = parseText(nestedText(ZRMLParser::MaxDepth + 1));
    int levels = 0;
    EXPECT_EQ(deepest(doc, levels)->rawValue(), "deep");
    EXPECT_EQ(levels, ZRMLParser::MaxDepth + 1);

    // Both trees have children at every level, so the second absorbs the first
    // all the way down.
    const ZRMLDocumentPtr merged = ZRMLDocument::create();
    // Index 0 is the definition &v, index 1 the chain. Each call clones anew, so the two trees
    // share no node.
    merged->addChild(doc->getChildByIndex(1)->clone());
    merged->addChild(doc->getChildByIndex(1)->clone());
    EXPECT_EQ(merged->getChildCount(), 1);
    EXPECT_EQ(deepest(merged, levels)->rawValue(), "deep");
    EXPECT_EQ(levels, ZRMLParser::MaxDepth + 1);

    const std::string written = merged->toText();
    // The first text is the reference: parsing and writing it again must change nothing. The
    // definition is no longer needed, as t already holds its resolved value.
    EXPECT_EQ(parseText(written)->toText(), written);
}

TEST(DeepNesting, DeeperNodesFailAtTheirLine)
{
    // Block lines and comments below the deepest node are not nodes.
    const std::string atLimit = nestedText(ZRMLParser::MaxDepth + 1) + indent(ZRMLParser::MaxDepth + 3) + "# c\n";
    // The block line is one level and the comment three levels below the deepest node, and neither
    // counts against the limit.
    EXPECT_NO_THROW(parseText(atLimit));

    const std::string tooDeep = nestedText(ZRMLParser::MaxDepth + 2);
    try { // the definition line comes first
        parseText(tooDeep);
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_EQ(std::string(e.what()), fmt::format("ZRML error in 'test.zrml' at line {}: nodes nested deeper than {} "
                                                     "levels are not allowed",
                                                     ZRMLParser::MaxDepth + 3, ZRMLParser::MaxDepth));
    }
}

}
