/*
 * Checks the writer from two sides. The first tests compare the text of hand-built nodes and
 * documents with exact strings, which pins when a value is written plain, quoted or as a block.
 * The round trip tests then write trees that hold awkward values and tags, parse the text again
 * through reparse, and walk both trees side by side with expectSameTree. A change to the writer's
 * format breaks the first group, while a change that loses or alters content breaks the second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ZRMLTestSupport.h"

using namespace zrmltest;

namespace {

// The value is passed on as a std::string because the second argument of create is a bool in other
// calls here, and a bare literal converts to bool more readily than to a string.
ZRMLNodePtr keyed(std::string tag, std::string value)
{
    return ZRMLNode::create(std::move(tag), std::move(value));
}

// Writing.

TEST(WriteDocument, WritesKeysBareUniqueNodesItemsAndNulls)
{
    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    doc->addChild(keyed("a", "1"));
    // The flag makes the node unique, which shows as a colon after its tag: "b:" here, against
    // "bare" for the node created below without it.
    const ZRMLNodePtr b = ZRMLNode::create("b", true);
    b->addChild(keyed("c", "x"));
    b->appendValue("y");
    // An empty item is written as a lone dash, with no blank after it.
    b->appendValue("");
    doc->addChild(b);
    const ZRMLNodePtr n = ZRMLNode::create("n");
    n->setNull();
    doc->addChild(n);
    doc->addChild(ZRMLNode::create("bare"));
    const ZRMLNodePtr nullItem = ZRMLNode::create();
    nullItem->setNull();
    doc->addChild(nullItem);
    EXPECT_EQ(doc->toText(), "a: 1\nb:\n  c: x\n  - y\n  -\nn: ~\nbare\n- ~\n");
}

TEST(WriteDocument, EmptyDocumentIsOneLineFeed)
{
    // A node's text has no final line feed, but a document's text ends with one, even when there
    // is nothing before it.
    EXPECT_EQ(ZRMLDocument::create()->toText(), "\n");
}

TEST(WriteDocument, SettingsStayPlain)
{
    const ZRMLDocumentPtr doc = settingsDocument();
    // Colons, a hash, a dash and inner quotes stay as they are, because quoting is kept for values
    // that would read back as something else.
    doc->setChildValue("text", "hello: world, #1 - it's \"fine\"");
    // The value holds single backslashes, one of them before an "n". Plain text is written without
    // escapes, so the same characters appear in the output.
    doc->setChildValue("path", "C:\\games\\new");
    EXPECT_EQ(doc->toText(),
              "volume: 5\nkeys:\n  - a\n  - b\ntext: hello: world, #1 - it's \"fine\"\npath: C:\\games\\new\n");
}

struct NodeTextCase
{
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    // The raw value, so quotes inside it belong to the value as it would stand in a file.
    std::string value;
    std::string text;
};

// The plain TEST cases below share this name without a clash: they run in the suite WriteNode, and
// the instantiated ones in Values/WriteNode.
class WriteNode : public testing::TestWithParam<NodeTextCase>
{};

TEST_P(WriteNode, WritesTheValueForm)
{
    EXPECT_EQ(keyed("t", GetParam().value)->toText(), GetParam().text);
}

// The line feeds at the end of a value choose its block mark: none gives "|-", one gives "|" and
// two give "|+", where the extra empty line is written as bare indentation. A value of several
// lines falls back to quotes with escaped line feeds when a block would not keep it, as with
// "[a\nb]" or a line holding only a blank.
INSTANTIATE_TEST_SUITE_P(
    Values, WriteNode,
    testing::Values(
        NodeTextCase{"Plain", "a b", "t: a b"},
        NodeTextCase{"QuotesOfPlainTextDropped", "\"x: y\"", "t: x: y"},
        NodeTextCase{"BlockKeep", "l1\nl2\n", "t: |\n  l1\n  l2"},
        NodeTextCase{"BlockStrip", "l1\nl2", "t: |-\n  l1\n  l2"},
        NodeTextCase{"BlockKeepAll", "l1\nl2\n\n", "t: |+\n  l1\n  l2\n  "},
        NodeTextCase{"SingleLineFeed", "\n", "t: |\n  "},
        NodeTextCase{"EscapedLineFeedsBecomeBlock", "\"a\\nb\"", "t: |-\n  a\n  b"},
        NodeTextCase{"Tilde", "~", "t: \"~\""},
        NodeTextCase{"Brackets", "[x]", "t: \"[x]\""},
        NodeTextCase{"BlockMark", "|", "t: \"|\""},
        NodeTextCase{"Reference", "$v", "t: \"$v\""},
        NodeTextCase{"LeadingBlank", " x", "t: \" x\""},
        NodeTextCase{"QuotedText", "\"\\\"q\\\"\"", "t: \"\\\"q\\\"\""},
        NodeTextCase{"EmptyQuotedText", "\"\"", "t: \"\""},
        NodeTextCase{"BlockThatReadsAsList", "[a\nb]", "t: \"[a\\nb]\""},
        NodeTextCase{"BlockWithBlankLine", "a\n \nb", "t: \"a\\n \\nb\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteNode, NestedBlockIsIndentedBelowItsNode)
{
    const ZRMLNodePtr root = ZRMLNode::create("r", true);
    root->addChild(keyed("t", "a\nb"));
    root->addChild(keyed("u", "1"));
    // Block lines sit one level below their node: t is indented by two and its text by four, so u,
    // back at two, ends the block.
    EXPECT_EQ(root->toText(), "r:\n  t: |-\n    a\n    b\n  u: 1");
}

TEST(WriteNode, NodeWithChildrenNeverHoldsABlock)
{
    const ZRMLNodePtr t = keyed("t", "a\nb");
    t->addChild(keyed("c", "1"));
    // Block lines and children would both be indented one level below t, so the value goes on t's
    // own line in quotes.
    EXPECT_EQ(t->toText(), "t: \"a\\nb\"\n  c: 1");
}

TEST(WriteNode, TagsThatReadDifferentlyAreQuoted)
{
    EXPECT_EQ(keyed("127.0.0.1:7171", "x")->toText(), "\"127.0.0.1:7171\": x");
    // Without the quotes, the leading dash would read as a list item.
    EXPECT_EQ(ZRMLNode::create("-k")->toText(), "\"-k\"");
    // A colon inside a URL does not force quotes, unlike the one in the host and port above.
    EXPECT_EQ(keyed("http://a:8080/b", "v")->toText(), "http://a:8080/b: v");
    EXPECT_EQ(ZRMLNode::create("http://a:8080/b", true)->toText(), "http://a:8080/b:");
    // The line would end with a colon and read as a URL tag alone.
    EXPECT_EQ(keyed("http://a", "b:")->toText(), "\"http://a\": b:");
    EXPECT_EQ(keyed("&var", "v")->toText(), "&var: v");
}

// Round trip: whatever a node holds reads back the same after writing.

void expectSameTree(const ZRMLNodePtr& written, const ZRMLNodePtr& read, const std::string& path)
{
    // ASSERT leaves only this call, so a wrong count stops the descent here, before
    // getChildByIndex could run past the shorter tree, and the callers carry on.
    ASSERT_EQ(read->getChildCount(), written->getChildCount()) << path;
    for (int i = 0; i < written->getChildCount(); ++i) {
        const ZRMLNodePtr a = written->getChildByIndex(i);
        const ZRMLNodePtr b = read->getChildByIndex(i);
        // Grows with the depth, for example "/2 'p'/0 'child'" for the first child of a document's
        // third node.
        const std::string where = path + "/" + std::to_string(i) + " '" + escaped(a->tag()) + "'";
        EXPECT_EQ(b->tag(), a->tag()) << where;
        EXPECT_EQ(b->isNull(), a->isNull()) << where;
        if (!a->isNull()) {
            // Compares the decoded value, not the raw one, since the writer may drop or add
            // quotes: a raw "\"x: y\"" is written as x: y.
            EXPECT_EQ(b->valueAs<std::string>(), a->valueAs<std::string>()) << where;
        }
        if (a->hasTag()) {
            EXPECT_EQ(b->isUnique(), a->isUnique()) << where;
        }
        expectSameTree(a, b, where);
    }
}

ZRMLDocumentPtr reparse(const ZRMLDocumentPtr& doc)
{
    LogCapture log; // a written document must not trip over variables either
    const ZRMLDocumentPtr read = parseText(doc->toText());
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The tree is still
    // returned and compared.
    EXPECT_TRUE(log.texts().empty()) << testing::PrintToString(log.texts());
    return read;
}

// The last entry gives its length, as a string built from the literal alone would end at the NUL
// after three characters.
const std::vector<std::string> awkwardValues = {
    "plain", "~", "~~", "[x]", "[", "]", "[]", "|", "|-", "|+", "||", " lead", "trail ", " both ", "\tx", "x\t",
    "$v", "$", "$&v", " $v", "\"q\"", "\"", "\"half", "half\"", "''", "a: b", ":", "# not a comment",
    "// nor this", "-", "- x", "x\\ny", "C:\\new\\table", "back\\", "\\\"", "\\\\n", "it's", "a\nb", "a\n",
    "a\n\n", "a\n\n\n", "\n", "\n\n", "\n\na", "a\n\nb", "  indented\n    lines\n", "a\n \nb", "a \nb\t",
    "$x\ny", " $x\ny", "[a\nb]", "\"a\nb\"", "tab\tinside", "cr\r", "\rcr", "mid\rcr", "a\r\nb\r\n", "{}",
    "{0} %s", "\"\"", "a\n\tb", "http://x: y", "#", "&x", "\x01\x7f\xff", std::string("nul\0byte", 8)};

const std::vector<std::string> awkwardTags = {
    "127.0.0.1:7171", "a:b", "http://a: b", "http://a:", "https://a:1/b", "-k", "#k", "//k", "\"k\"", "\"",
    " k", "k ", "k\nl", "tab\tk", "~", "[a]", "|", "$k", "a\\b", "http://a:\tb", "k\"", "\"k", "http://a\\\\\\"};

TEST(RoundTrip, EveryValueReadsBackUnchanged)
{
    for (const std::string& value : awkwardValues) {
        const ZRMLDocumentPtr doc = ZRMLDocument::create();
        doc->setChildValue("k", value);
        const ZRMLNodePtr item = ZRMLNode::create();
        item->setValue(value);
        doc->addChild(item);
        // A value beside a child takes another path through the writer than the same value alone,
        // as no block is possible there.
        const ZRMLNodePtr parent = keyed("p", value);
        parent->setChildValue("child", value);
        doc->addChild(parent);
        const ZRMLNodePtr list = ZRMLNode::create("list", true);
        list->appendValue(value);
        list->appendValue(value);
        doc->addChild(list);
        // Last, so that a block value ends the file.
        doc->setChildValue("z", value);

        SCOPED_TRACE("value '" + escaped(value) + "' written as:\n" + doc->toText());
        expectSameTree(doc, reparse(doc), "");
        // Writing again changes nothing.
        EXPECT_EQ(reparse(doc)->toText(), doc->toText());
    }
}

TEST(RoundTrip, ValuesEndingTheFileReadBackInsideAListItem)
{
    // Here the value is the last thing in the file and one level deeper, so line feeds at its end
    // meet the one that closes the document.
    for (const std::string& value : awkwardValues) {
        const ZRMLDocumentPtr doc = ZRMLDocument::create();
        const ZRMLNodePtr list = ZRMLNode::create("list", true);
        list->appendValue(value);
        doc->addChild(list);
        SCOPED_TRACE("value '" + escaped(value) + "' written as:\n" + doc->toText());
        expectSameTree(doc, reparse(doc), "");
    }
}

TEST(RoundTrip, EveryTagReadsBackUnchanged)
{
    for (const std::string& tag : awkwardTags) {
        const ZRMLDocumentPtr doc = ZRMLDocument::create();
        doc->setChildValue(tag, "v");
        doc->setChildValue(tag + "4", "ends with a colon:");
        const ZRMLNodePtr bare = ZRMLNode::create(tag);
        doc->addChild(ZRMLNode::create("group", true));
        doc->findChild("group")->addChild(bare);
        doc->findChild("group")->addChild(ZRMLNode::create(tag + "2", true));
        // A null node is written with a colon, as the reader makes every null node.
        const ZRMLNodePtr null = ZRMLNode::create(tag + "3", true);
        null->setNull();
        doc->addChild(null);

        SCOPED_TRACE("tag '" + escaped(tag) + "' written as:\n" + doc->toText());
        expectSameTree(doc, reparse(doc), "");
    }
}

TEST(RoundTrip, ParsedDocumentWritesBackToTheSameTree)
{
    // Starts from text instead of built nodes, which brings in forms the writer need not repeat,
    // such as the inline list and a block with an empty line and deeper indentation.
    const std::string text = "a: 1\n"
                             "b:\n"
                             "  c: x\n"
                             "  - y\n"
                             "  - \"\"\n"
                             "list: [p, q]\n"
                             "n: ~\n"
                             "text: \"  padded \\\"q\\\" \"\n"
                             "block: |\n"
                             "  line 1\n"
                             "\n"
                             "    line 3\n"
                             "\"host:7171\": up\n"
                             "http://a:8080/b: v\n"
                             "keep: |+\n"
                             "  last\n";
    const ZRMLDocumentPtr doc = parseText(text);
    expectSameTree(doc, reparse(doc), "");
    // The block has one line and ends the text, yet under "|+" its value holds two line feeds.
    EXPECT_EQ(doc->findChild("keep")->rawValue(), "last\n\n");
}

}
