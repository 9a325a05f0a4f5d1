/*
 * Pins down how a ZRMLNode tree behaves without the parser: adding and merging children, lookups,
 * copies, comparisons, typed reads and the error texts. Small helpers build trees in code, and
 * describe turns a tree into text, so that structural results can be compared as one string. In
 * that text '!' marks a unique entry, '=' comes before a value and '~' marks a null node, with
 * children indented below. Value reads go from the stored raw text to a type, and a failed read
 * throws an exception naming the value and the type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "ZRMLTestSupport.h"
#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/markup/ZRMLException.h"

using namespace zrmltest;

namespace {

// Makes a keyed entry: creating a node from tag and value gives a unique one even when the value
// is empty, so a w with an empty value shows as 'w!'. The children go in through addChild and
// follow its rules, so two equal keys in the list end up as one.
ZRMLNodePtr node(std::string tag, std::string value, std::vector<ZRMLNodePtr> children = {})
{
    ZRMLNodePtr n = ZRMLNode::create(std::move(tag), std::move(value));
    for (const ZRMLNodePtr& child : children)
        n->addChild(child);
    return n;
}

// Makes an entry without a value. It is not unique unless asked, so two of the same tag can stand
// side by side.
ZRMLNodePtr bare(std::string tag, bool unique = false)
{
    return ZRMLNode::create(std::move(tag), unique);
}

ZRMLNodePtr item(std::string value)
{
    ZRMLNodePtr n = ZRMLNode::create();
    n->setValue(std::move(value));
    return n;
}

struct AddCase
{
    const char* name;
    // A function rather than a ready list, so the nodes are built when the test runs and not when
    // the cases are registered.
    std::function<std::vector<ZRMLNodePtr>()> added;
    std::string tree;
};

class AddChild : public testing::TestWithParam<AddCase>
{};

TEST_P(AddChild, MergesAndReplaces)
{
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    for (const ZRMLNodePtr& child : GetParam().added())
        parent->addChild(child);
    EXPECT_EQ(describe(parent), GetParam().tree);
}

// Tagged entries meet when they share a tag and at least one of them is unique. The new one takes
// the place of the first match and further matches go: a, a, z, a followed by a=1 leaves a=1 and
// then z=0. Two bare tags or two items do not meet here, so they append.
INSTANTIATE_TEST_SUITE_P(
    Rules, AddChild,
    testing::Values(
        AddCase{"KeyReplacesInPlace", [] { return std::vector{node("a", "1"), node("b", "x"), node("a", "2")}; },
                "a!=2\nb!=x"},
        AddCase{"ItemsAppend", [] { return std::vector{item("x"), item("y"), item("x")}; }, "-=x\n-=y\n-=x"},
        AddCase{"BareTagsAppend", [] { return std::vector{bare("b"), bare("b")}; }, "b\nb"},
        AddCase{"KeyReplacesBareTag", [] { return std::vector{bare("a"), node("z", "0"), node("a", "1")}; }, "a!=1\nz!=0"},
        AddCase{"BareTagReplacesKeyAndBecomesUnique", [] { return std::vector{node("a", "1"), bare("a")}; }, "a!"},
        AddCase{"EveryOtherEntryOfTheTagGoes",
                [] { return std::vector{bare("a"), bare("a"), node("z", "0"), bare("a"), node("a", "1")}; }, "a!=1\nz!=0"},
        AddCase{"ChildrenMergeWhenBothHaveSome",
                [] {
                    // Both w nodes have children, so they merge: the value 'first' stays, x
                    // survives, y becomes 2 in its old place and z is appended.
                    return std::vector{node("w", "first", {node("x", "1"), node("y", "1")}),
                                       node("w", "second", {node("y", "2"), node("z", "2")})};
                },
                "w!=first\n  x!=1\n  y!=2\n  z!=2"},
        AddCase{"MergeReachesGrandchildren",
                [] {
                    return std::vector{node("w", "", {node("s", "", {node("a", "1"), node("b", "1")})}),
                                       node("w", "", {node("s", "", {node("b", "2")})})};
                },
                "w!\n  s!\n    a!=1\n    b!=2"},
        AddCase{"NoMergeWithoutChildrenOnBothSides",
                [] { return std::vector{node("w", "5"), node("w", "6", {node("c", "1")})}; }, "w!=6\n  c!=1"},
        AddCase{"NullChildrenDoNotCountForMerge",
                [] {
                    // A null x is the only child of the first w, which therefore counts as
                    // childless: it is replaced whole and x is gone from the result.
                    ZRMLNodePtr hidden = node("x", "1");
                    hidden->setNull();
                    return std::vector{node("w", "", {hidden}), node("w", "", {node("y", "2")})};
                },
                "w!\n  y!=2"},
        AddCase{"MergeKeepsFirstFlags",
                [] {
                    // Here the node itself is null and its child is not. The merge still takes
                    // place, and the null flag of the first node carries over although the second
                    // had none.
                    ZRMLNodePtr first = node("w", "", {node("x", "1")});
                    first->setNull();
                    return std::vector{first, node("w", "", {node("y", "2")})};
                },
                "w!~\n  x!=1\n  y!=2"}),
    [](const auto& info) { return std::string(info.param.name); });

// After w, z, w the parent holds two entries. The object at index 0 is the one added last, with
// its own source a:9, but it carries the value 1 of the entry it absorbed.
TEST(AddChildMerge, NewChildKeepsItsOwnTagAndSourceAndTakesThePlace)
{
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    const ZRMLNodePtr first = node("w", "1", {node("x", "1")});
    first->setSource("a:1");
    const ZRMLNodePtr second = node("w", "2", {node("y", "2")});
    second->setSource("a:9");
    parent->addChild(first);
    parent->addChild(node("z", "0"));
    parent->addChild(second);
    ASSERT_EQ(parent->getChildCount(), 2);
    EXPECT_EQ(parent->getChildByIndex(0), second);
    EXPECT_EQ(second->source(), "a:9");
    EXPECT_EQ(second->rawValue(), "1");
}

// Twenty keys are enough for the parent to keep a tag index, so the steps here change the list in
// ways that could leave that index stale: retagging a child from outside, removing, replacing and
// appending.
TEST(AddChildMerge, WideNodesFindEntriesWhateverHappenedToTheList)
{
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    for (int i = 0; i < 20; ++i)
        parent->setChildValue("k" + std::to_string(i), "v");
    parent->setChildValue("k7", "again");
    EXPECT_EQ(parent->getChildCount(), 20);
    EXPECT_EQ(parent->getChildByIndex(7)->rawValue(), "again");

    // Retagged after it was added.
    parent->getChildByIndex(5)->setTag("renamed");
    // Had the lookup still known this child as k5, a new entry would be appended and the count
    // would be 21.
    parent->setChildValue("renamed", "new");
    EXPECT_EQ(parent->getChildCount(), 20);
    EXPECT_EQ(parent->getChildByIndex(5)->rawValue(), "new");

    // Removed, replaced and appended in between.
    ASSERT_TRUE(parent->removeChild(parent->getChildByIndex(0)));
    // With k0 gone the entries have moved down by one, so k2 is now at index 1 and k19 at 18. The
    // new entry brings the count back to 20 and stands at index 19.
    parent->setChildValue("late", "1");
    ASSERT_TRUE(parent->replaceChild(parent->getChildByIndex(1), ZRMLNode::create("swapped", "2")));
    parent->setChildValue("k19", "last");
    parent->setChildValue("swapped", "3");
    parent->setChildValue("late", "4");
    EXPECT_EQ(parent->getChildCount(), 20);
    EXPECT_EQ(parent->getChildByIndex(1)->rawValue(), "3");
    EXPECT_EQ(parent->findChild("k19")->rawValue(), "last");
    EXPECT_EQ(parent->getChildByIndex(19)->rawValue(), "4");
}

// Uniqueness can change after a child was added, so addChild must read it from the child itself; a
// note taken when the child was indexed would be out of date.
TEST(AddChildMerge, WideNodesReadUniquenessFromTheChildren)
{
    // Enough keys for the node to keep a tag index.
    constexpr int Keys = 20;
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    for (int i = 0; i < Keys; ++i)
        parent->setChildValue("k" + std::to_string(i), "v");
    const ZRMLNodePtr first = bare("b");
    const ZRMLNodePtr second = bare("b");
    parent->addChild(first);
    parent->addChild(second);
    parent->addChild(bare("b"));
    EXPECT_EQ(parent->getChildCount(), Keys + 3);

    // Made unique after it was added: the next bare b replaces it and every other b goes.
    second->setUnique();
    const ZRMLNodePtr last = bare("b");
    parent->addChild(last);
    EXPECT_EQ(parent->getChildCount(), Keys + 1);
    // The replacement goes where the first b stood, index 20, although it was the second one that
    // had become unique. Created as not unique, it takes that over from the entries it replaced.
    EXPECT_EQ(parent->getChildByIndex(Keys), last);
    EXPECT_TRUE(last->isUnique());

    parent->setChildValue("k3", "x");
    // This is k20, a key the node has not seen: it is appended at index 21, behind the remaining
    // b.
    parent->setChildValue("k" + std::to_string(Keys), "y");
    EXPECT_EQ(parent->getChildCount(), Keys + 2);
    EXPECT_EQ(parent->getChildByIndex(3)->rawValue(), "x");
    EXPECT_EQ(parent->getChildByIndex(Keys + 1)->tag(), "k" + std::to_string(Keys));
    // A key first met in a wide node is met by a bare child of its tag.
    const ZRMLNodePtr bareKey = bare("k" + std::to_string(Keys));
    parent->addChild(bareKey);
    EXPECT_EQ(parent->getChildCount(), Keys + 2);
    EXPECT_EQ(parent->getChildByIndex(Keys + 1), bareKey);

    // A key takes the place of the only bare c; the next bare c then meets the key.
    parent->addChild(bare("c"));
    parent->setChildValue("c", "1");
    parent->addChild(bare("c"));
    EXPECT_EQ(parent->getChildCount(), Keys + 3);
    EXPECT_EQ(parent->getChildByIndex(Keys + 2)->rawValue(), "");
    EXPECT_TRUE(parent->getChildByIndex(Keys + 2)->isUnique());
}

// Lookups by tag, getChildren and hasChildren pass over null children, while getChildByIndex,
// getChildCount and children see them. An index found in one list must therefore not be used in
// the other: visible is at 0 in getChildren and at 1 in children.
TEST(Children, NullChildrenAreSkippedByLookupsButCounted)
{
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    const ZRMLNodePtr hidden = bare("a");
    hidden->setNull();
    const ZRMLNodePtr visible = bare("a");
    parent->addChild(hidden);
    parent->addChild(visible);
    EXPECT_EQ(parent->findChild("a"), visible);
    EXPECT_EQ(parent->getChildByIndex(0), hidden);
    EXPECT_EQ(parent->getChildCount(), 2);
    EXPECT_EQ(parent->getChildren(), ZRMLNodeList{visible});
    EXPECT_EQ(parent->children(), (ZRMLNodeList{hidden, visible}));

    const ZRMLNodePtr onlyNull = ZRMLNode::create("q");
    onlyNull->addChild(hidden);
    EXPECT_FALSE(onlyNull->hasChildren());
    EXPECT_FALSE(onlyNull->hasChild("a"));
}

TEST(Children, MissingChildrenThrowWithTheNodeSource)
{
    const ZRMLNodePtr parent = node("p", "", {bare("a")});
    parent->setSource("/a.zrui:3");
    EXPECT_THROW(
        {
            try {
                parent->getChildByTag("b");
            } catch (const ZRMLException& e) {
                EXPECT_STREQ(e.what(), "ZRML error in '/a.zrui:3': child node with tag 'b' not found");
                // Passed on so that EXPECT_THROW sees it; the inner handler is there only to check
                // the text.
                throw;
            }
        },
        ZRMLException);
    for (int index : {-1, 1}) {
        try {
            parent->getChildByIndex(index);
            ADD_FAILURE() << index;
        } catch (const ZRMLException& e) {
            EXPECT_EQ(std::string(e.what()),
                      fmt::format("ZRML error in '/a.zrui:3': child node with index '{}' not found", index));
        }
    }
    EXPECT_EQ(parent->getChildByIndex(0)->tag(), "a");
}

TEST(Children, SetChildValueStoresTextOrBoolAsAKeyedEntry)
{
    const ZRMLNodePtr parent = ZRMLNode::create("p");
    parent->setChildValue("a", "x"); // a literal is text, not a bool
    parent->setChildValue("b", true);
    parent->setChildValue("c", false);
    parent->setChildValue("a", std::string("y"));
    parent->addChild(bare("c"));
    EXPECT_EQ(describe(parent), "a!=y\nb!=true\nc!");
}

// The twin has the same tag and content as a, yet is not accepted in its place: both calls look
// for the very node object and return false when it is not among the children.
TEST(Children, RemoveAndReplaceGoByIdentity)
{
    const ZRMLNodePtr a = bare("a");
    const ZRMLNodePtr twin = bare("a");
    const ZRMLNodePtr parent = node("p", "", {a});
    EXPECT_FALSE(parent->removeChild(twin));
    EXPECT_FALSE(parent->replaceChild(twin, bare("b")));
    EXPECT_TRUE(parent->replaceChild(a, twin));
    EXPECT_EQ(parent->getChildByIndex(0), twin);
    EXPECT_TRUE(parent->removeChild(twin));
    EXPECT_EQ(parent->getChildCount(), 0);
}

TEST(Copies, CloneIsDeepAndKeepsNullChildren)
{
    const ZRMLNodePtr hidden = node("h", "1");
    hidden->setNull();
    const ZRMLNodePtr original = node("w", "v", {node("x", "1", {item("i")}), hidden});
    original->setSource("s:1");
    const ZRMLNodePtr copy = original->clone();
    EXPECT_EQ(describe(copy), describe(original));
    EXPECT_EQ(copy->source(), "s:1");
    EXPECT_TRUE(copy->isUnique());
    copy->getChildByIndex(0)->setValue("changed");
    EXPECT_EQ(original->getChildByIndex(0)->rawValue(), "1");

    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    EXPECT_EQ(doc->tag(), "doc");
    // Cloning a document gives a plain ZRMLNode, so the cast yields null.
    EXPECT_EQ(std::dynamic_pointer_cast<ZRMLDocument>(doc->clone()), nullptr);
}

// The merged-in node wins for tag, source and equal keys, while the target keeps its value and its
// null state. So x goes from 1 to 2 and the item i is appended.
TEST(Copies, MergeKeepsValueAndFlagsAndTakesTagAndSource)
{
    const ZRMLNodePtr target = node("a", "keep", {node("x", "1")});
    const ZRMLNodePtr other = node("b", "drop", {node("x", "2"), item("i")});
    other->setSource("o:2");
    other->setNull();
    target->merge(other);
    EXPECT_EQ(target->tag(), "b");
    EXPECT_EQ(target->source(), "o:2");
    EXPECT_EQ(target->rawValue(), "keep");
    EXPECT_FALSE(target->isNull());
    EXPECT_EQ(describe(target), "x!=2\n-=i");

    // A merge that walked the list it is adding to would not end; here i is appended once, making
    // two.
    target->merge(target); // items append again, keys replace themselves
    EXPECT_EQ(describe(target), "x!=2\n-=i\n-=i");
}

// Tag, value, source and null state count, and so do the number, content and order of the
// children, down to the grandchildren.
TEST(Copies, SameContentComparesEveryPartOfTheSubtree)
{
    const auto base = [] {
        const ZRMLNodePtr n = node("w", "v", {node("x", "1", {item("i")}), node("y", "2")});
        n->setSource("s:1");
        return n;
    };
    struct Case
    {
        const char* name;
        std::function<void(ZRMLNode&)> edit;
        bool same;
    };
    const Case cases[] = {
        {"a copy", [](ZRMLNode&) {}, true},
        {"another tag", [](ZRMLNode& n) { n.setTag("u"); }, false},
        {"another value", [](ZRMLNode& n) { n.setValue("w"); }, false},
        {"another source", [](ZRMLNode& n) { n.setSource("s:2"); }, false},
        {"null", [](ZRMLNode& n) { n.setNull(); }, false},
        {"a deep value", [](ZRMLNode& n) { n.getChildByIndex(0)->getChildByIndex(0)->setValue("j"); }, false},
        {"a child more", [](ZRMLNode& n) { n.addChild(item("k")); }, false},
        {"a child less", [](ZRMLNode& n) { n.removeChild(n.getChildByIndex(1)); }, false},
        {"children swapped", [](ZRMLNode& n) {
             const ZRMLNodePtr first = n.getChildByIndex(0);
             n.removeChild(first);
             n.addChild(first);
         }, false},
    };
    const ZRMLNodePtr original = base();
    for (const Case& c : cases) {
        const ZRMLNodePtr other = base();
        c.edit(*other);
        EXPECT_EQ(original->sameContent(*other), c.same) << c.name;
        EXPECT_EQ(other->sameContent(*original), c.same) << c.name;
    }
}

// Unlike merge, copyFrom keeps nothing of the target: the value 1, the uniqueness and the child
// 'old' all go.
TEST(Copies, CopyFromTakesEverything)
{
    const ZRMLNodePtr target = node("a", "1", {node("old", "1")});
    const ZRMLNodePtr other = bare("b");
    other->addChild(node("x", "2"));
    other->setSource("o:1");
    target->copyFrom(other);
    EXPECT_EQ(target->tag(), "b");
    EXPECT_EQ(target->rawValue(), "");
    EXPECT_FALSE(target->isUnique());
    EXPECT_EQ(target->source(), "o:1");
    EXPECT_EQ(describe(target), "x!=2");
    EXPECT_NE(target->getChildByIndex(0), other->getChildByIndex(0));
}

// Typed reads.

struct TextCase
{
    const char* name;
    std::string raw;
    std::string text;
};

class ReadText : public testing::TestWithParam<TextCase>
{};

TEST_P(ReadText, UnquotesAndUnescapes)
{
    EXPECT_EQ(node("k", GetParam().raw)->valueAs<std::string>(), GetParam().text);
}

// A value with a double quote at both ends loses the pair and then has its escapes read; the
// others come back as stored. A lone quote is both start and end and gives an empty text. In
// TrailingBackslashStays the last quote is taken as the closing one, which leaves the backslash
// with nothing to escape.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadText,
    testing::Values(
        TextCase{"Plain", "a b", "a b"},
        TextCase{"EscapesInQuotes", "\"a\\tb\"", "a\tb"},
        TextCase{"EscapesOutsideQuotesStay", "\\n", "\\n"},
        TextCase{"SingleQuotesStay", "'a'", "'a'"},
        TextCase{"OneQuoteIsEmpty", "\"", ""},
        TextCase{"EmptyQuotes", "\"\"", ""},
        TextCase{"AllEscapes", "\"\\\\ \\\" \\t \\n \\'\"", "\\ \" \t \n '"},
        // Each escape is read once: an escaped backslash before n stays a backslash and an n.
        TextCase{"EscapedBackslashBeforeN", "\"C:\\\\new\"", "C:\\new"},
        TextCase{"EscapedBackslashBeforeQuote", "\"\\\\\\\"\"", "\\\""},
        TextCase{"UnknownEscapeStays", "\"a\\xb\"", "a\\xb"},
        TextCase{"TrailingBackslashStays", "\"a\\\"", "a\\"},
        TextCase{"QuoteOnlyAtStart", "\"a", "\"a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTyped, ConvertsTheRawValue)
{
    EXPECT_EQ(node("k", "-12")->valueAs<int>(), -12);
    EXPECT_TRUE(node("k", "true")->valueAs<bool>());
    EXPECT_DOUBLE_EQ(node("k", "2.5")->valueAs<double>(), 2.5);
    EXPECT_FLOAT_EQ(node("k", "0.25")->valueAs<float>(), 0.25f);
    EXPECT_EQ(node("k", "65535")->valueAs<uint16_t>(), 65535);
    // The largest value of the type, read as a number and not as a character.
    EXPECT_EQ(node("k", "255")->valueAs<uint8_t>(), 255);
    EXPECT_EQ(node("k", "3 4")->valueAs<Size>(), Size(3, 4));
    EXPECT_EQ(node("k", "-3 4")->valueAs<Point>(), Point(-3, 4));
    EXPECT_EQ(node("k", "1 2 3 4")->valueAs<Rect>(), Rect(1, 2, 3, 4));
    EXPECT_EQ(node("k", "#ff000080")->valueAs<Color>(), Color(255, 0, 0, 128));
    EXPECT_EQ(node("k", "1.5 -2")->valueAs<PointF>(), PointF(1.5f, -2.0f));
    // value is the same read under its other name.
    EXPECT_FLOAT_EQ(node("k", "0.5")->value<float>(), 0.5f);
    EXPECT_EQ(node("k", "red")->value<Color>(), Color(255, 0, 0, 255));
    EXPECT_EQ(node("k", "\"a\\tb\"")->value(), "a\tb");
}

struct CastFailure
{
    const char* name;
    std::function<void(const ZRMLNodePtr&)> read;
    std::string raw;
    // The type as the message spells it, such as 'unsigned short' for uint16_t.
    std::string type;
};

class ReadTypedFailure : public testing::TestWithParam<CastFailure>
{};

TEST_P(ReadTypedFailure, ThrowsWithValueAndType)
{
    const CastFailure& c = GetParam();
    const ZRMLNodePtr n = node("k", c.raw);
    n->setSource("/a.zrui:3");
    try {
        c.read(n);
        FAIL() << "no exception";
    } catch (const ZRMLException& e) {
        EXPECT_EQ(std::string(e.what()),
                  fmt::format("ZRML error in '/a.zrui:3': failed to cast node value '{}' to type '{}'", c.raw, c.type));
    }
}

// The whole text must convert: 12px fails at its tail and '1 2 ' at the trailing blank. For
// unsigned types, -1 and values one past the limit, 65536 and 256, are rejected instead of
// wrapping around.
INSTANTIATE_TEST_SUITE_P(
    Types, ReadTypedFailure,
    testing::Values(
        CastFailure{"Int", [](const ZRMLNodePtr& n) { n->valueAs<int>(); }, "abc", "int"},
        CastFailure{"IntWithTail", [](const ZRMLNodePtr& n) { n->valueAs<int>(); }, "12px", "int"},
        CastFailure{"Bool", [](const ZRMLNodePtr& n) { n->valueAs<bool>(); }, "yes", "bool"},
        CastFailure{"Unsigned16Negative", [](const ZRMLNodePtr& n) { n->valueAs<uint16_t>(); }, "-1", "unsigned short"},
        CastFailure{"Unsigned16Range", [](const ZRMLNodePtr& n) { n->valueAs<uint16_t>(); }, "65536", "unsigned short"},
        CastFailure{"Unsigned8Range", [](const ZRMLNodePtr& n) { n->valueAs<uint8_t>(); }, "256", "unsigned char"},
        CastFailure{"SizeTrailingBlank", [](const ZRMLNodePtr& n) { n->valueAs<Size>(); }, "1 2 ", "class TSize<int>"},
        CastFailure{"Double", [](const ZRMLNodePtr& n) { n->valueAs<double>(); }, "1.5x", "double"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a fallback a missing child throws; with one the fallback is returned. A null child
// counts as missing in both forms.
TEST(ReadTyped, ValueAtThrowsOrFallsBack)
{
    const ZRMLNodePtr hidden = node("gone", "1");
    hidden->setNull();
    const ZRMLNodePtr parent = node("p", "", {node("n", "7"), node("t", "\"x\""), node("bad", "q"), hidden});
    EXPECT_EQ(parent->valueAt<int>("n"), 7);
    EXPECT_EQ(parent->valueAt("t"), "x");
    EXPECT_THROW(parent->valueAt<int>("missing"), ZRMLException);
    EXPECT_THROW(parent->valueAt<int>("gone"), ZRMLException);
    EXPECT_EQ(parent->valueAt<int>("missing", 3), 3);
    EXPECT_EQ(parent->valueAt<int>("gone", 3), 3);
    EXPECT_EQ(parent->valueAt("missing", "d"), "d");
    EXPECT_EQ(parent->valueAt<Size>("missing", Size(1, 2)), Size(1, 2));
    // The fallback stands in for a missing child only. The child exists here and its value q is no
    // number, so the error is reported.
    EXPECT_THROW(parent->valueAt<int>("bad", 3), ZRMLException);
}

TEST(ReadTyped, TextAndBoolOfAChildByTag)
{
    const ZRMLNodePtr hidden = node("gone", "true");
    hidden->setNull();
    const ZRMLNodePtr parent =
        node("p", "", {node("s", "\"a\\tb\""), node("on", "true"), node("off", "false"), node("bad", "yes"), hidden});
    parent->setSource("/a.zrui:3");
    EXPECT_EQ(parent->stringAt("s"), "a\tb");
    EXPECT_EQ(parent->stringAt("on"), "true");
    EXPECT_TRUE(parent->boolAt("on", false));
    EXPECT_FALSE(parent->boolAt("off", true));
    EXPECT_TRUE(parent->boolAt("missing", true));
    EXPECT_FALSE(parent->boolAt("gone", false)); // a null child counts as missing

    const auto message = [&](const std::function<void()>& read) {
        try {
            read();
        } catch (const ZRMLException& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { parent->stringAt("gone"); }),
              "ZRML error in '/a.zrui:3': child node with tag 'gone' not found");
    // The child has no source of its own, so no file is named although the parent has one.
    EXPECT_EQ(message([&] { parent->boolAt("bad", true); }),
              "ZRML error: failed to cast node value 'yes' to type 'bool'"); // named by the child
}

// The source and line are placed before the message only if the document has a source; a line
// alone is dropped.
TEST(Exception, ComposesSourceAndLine)
{
    const ZRMLDocumentPtr doc = ZRMLDocument::create();
    EXPECT_STREQ(ZRMLException(doc, "m", 7).what(), "ZRML error: m");
    doc->setSource("/ui/x.zrui");
    EXPECT_STREQ(ZRMLException(doc, "m", 7).what(), "ZRML error in '/ui/x.zrui' at line 7: m");
    EXPECT_STREQ(ZRMLException(doc, "m", 0).what(), "ZRML error in '/ui/x.zrui' at line 0: m");
    EXPECT_STREQ(ZRMLException(doc, "m").what(), "ZRML error in '/ui/x.zrui': m");
    EXPECT_STREQ(ZRMLException(ZRMLDocumentPtr(), "m", 3).what(), "ZRML error: m");
    const ZRMLException copy = ZRMLException(doc, "m", 2);
    EXPECT_STREQ(ZRMLException(copy).what(), "ZRML error in '/ui/x.zrui' at line 2: m");
}

// Fails when a new member pushes ZRMLNode over 96 bytes.
TEST(NodeSize, ANodeIsHalfWhatItWas)
{
    // Documents are mostly leaves: a node holds its texts inline up to 23
    // bytes each and nothing for children it does not have.
    EXPECT_LE(sizeof(ZRMLNode), 96u);
}

}
