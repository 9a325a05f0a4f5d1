// Parsed nodes share storage that the parse draws in large blocks. The tests
// take nodes out of their document along every path a script or the interface
// code has (kept alone, moved under another parent, cloned, edited after the
// parse) and free the document first; the test build's sanitizers catch any
// use of storage that went with it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZRMLTestSupport.h"
#include "framework/markup/CompactText.h"
#include "support/AllocationCounter.h"

using namespace zrmltest;

namespace {

// Long tags and values lie in the arena, short ones inside the nodes.
const std::string LongValue = "/images/ui/a_value_longer_than_the_inline_room.png";
const std::string LongTag = "a-tag-longer-than-the-inline-room-of-a-node";

std::string documentText()
{
    return "window:\n"
           "  id: main\n"
           "  image: " + LongValue + "\n"
           "  " + LongTag + ": x\n"
           "  list: [alpha, " + LongValue + "]\n"
           "  panel:\n"
           "    text: |\n"
           "      " + LongValue + "\n";
}

const std::string WindowTree = "window!\n"
                               "  id!=main\n"
                               "  image!=" + LongValue + "\n"
                               "  " + LongTag + "!=x\n"
                               "  list!\n"
                               "    -=alpha\n"
                               "    -=" + LongValue + "\n"
                               "  panel!\n"
                               "    text!=" + LongValue + "\\n";

struct KeptCase
{
    const char* name;
    // Takes what it keeps out of the document; the document is freed next.
    std::function<ZRMLNodePtr(const ZRMLDocumentPtr&)> keep;
    std::string tree; // of the node kept, as a child of a fresh root
};

class ParsedNodes : public testing::TestWithParam<KeptCase>
{};

TEST_P(ParsedNodes, OutliveTheirDocument)
{
    ZRMLNodePtr kept;
    {
        const ZRMLDocumentPtr doc = parseText(documentText());
        kept = GetParam().keep(doc);
    }
    const ZRMLNodePtr root = ZRMLNode::create("root");
    root->addChild(kept);
    EXPECT_EQ(describe(root), GetParam().tree);
    // Freed with nothing of the arena left but what the kept node holds.
    root->clear();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ParsedNodes,
    testing::Values(
        KeptCase{"KeptAlone", [](const ZRMLDocumentPtr& doc) { return doc->getChildByTag("window"); }, WindowTree},
        KeptCase{"RemovedFromItsParent",
                 [](const ZRMLDocumentPtr& doc) {
                     ZRMLNodePtr window = doc->getChildByTag("window");
                     doc->removeChild(window);
                     return window;
                 },
                 WindowTree},
        KeptCase{"Cloned", [](const ZRMLDocumentPtr& doc) { return doc->getChildByTag("window")->clone(); },
                 WindowTree},
        KeptCase{"MovedUnderANodeOfAnotherDocument",
                 [](const ZRMLDocumentPtr& doc) {
                     const ZRMLDocumentPtr other = parseText("holder:\n  " + LongTag + ": " + LongValue);
                     ZRMLNodePtr holder = other->getChildByTag("holder");
                     holder->addChild(doc->getChildByTag("window")->getChildByTag("list"));
                     return holder;
                 },
                 "holder!\n  " + LongTag + "!=" + LongValue + "\n  list!\n    -=alpha\n    -=" + LongValue},
        KeptCase{"GrownAfterTheParse",
                 [](const ZRMLDocumentPtr& doc) {
                     // The list outgrows the room the parse gave it, its values change.
                     ZRMLNodePtr list = doc->getChildByTag("window")->getChildByTag("list");
                     for (int i = 0; i < 20; ++i)
                         list->appendValue(std::to_string(i));
                     list->getChildByIndex(1)->setValue("short");
                     list->setTag(LongTag + "2");
                     return list;
                 },
                 [] {
                     std::string tree = LongTag + "2!\n  -=alpha\n  -=short";
                     for (int i = 0; i < 20; ++i)
                         tree += "\n  -=" + std::to_string(i);
                     return tree;
                 }()},
        KeptCase{"MergedIntoAnotherNode",
                 [](const ZRMLDocumentPtr& doc) {
                     ZRMLNodePtr target = ZRMLNode::create("target");
                     target->merge(doc->getChildByTag("window")->getChildByTag("panel"));
                     return target;
                 },
                 "panel\n  text!=" + LongValue + "\\n"},
        KeptCase{"LeafWithALongValue",
                 [](const ZRMLDocumentPtr& doc) { return doc->getChildByTag("window")->getChildByTag("image"); },
                 "image!=" + LongValue}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParsedNodesAcrossThreads, AreFreedOnAnyThread)
{
    // Each thread drops its share of the nodes, the last one frees the arena.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "key" + std::to_string(i) + ": " + LongValue + "\n";
    for (int round = 0; round < 20; ++round) {
        std::vector<ZRMLNodePtr> nodes;
        {
            const ZRMLDocumentPtr doc = parseText(text);
            nodes.assign(doc->children().begin(), doc->children().end());
        }
        std::vector<std::thread> threads;
        const size_t share = nodes.size() / 4;
        for (size_t t = 0; t < 4; ++t) {
            std::vector<ZRMLNodePtr> mine(nodes.begin() + static_cast<ptrdiff_t>(t * share),
                                          nodes.begin() + static_cast<ptrdiff_t>((t + 1) * share));
            threads.emplace_back([mine = std::move(mine)]() mutable {
                for (const ZRMLNodePtr& node : mine)
                    ASSERT_EQ(node->rawValueView(), LongValue);
                mine.clear();
            });
        }
        nodes.clear();
        for (std::thread& thread : threads)
            thread.join();
    }
}

TEST(ParseAllocations, ADocumentTakesAFewBlocksNotOneAllocationANode)
{
    // Nodes with long values and children of their own, many of them.
    std::string text;
    constexpr int Widgets = 500;
    for (int i = 0; i < Widgets; ++i)
        text += "Widget\n  id: w" + std::to_string(i) + "\n  image: " + LongValue + "\n  list: [a, b]\n";
    const size_t before = allocationCount();
    const ZRMLDocumentPtr doc = ZRMLDocument::parseText(text, "test.zrml", {});
    const size_t made = allocationCount() - before;
    ASSERT_EQ(doc->getChildCount(), Widgets);
    // Six nodes a widget: a heap allocation for each would be thousands.
    EXPECT_LT(made, static_cast<size_t>(Widgets) / 4);
}

struct BorrowCase
{
    const char* name;
    std::string text;
};

class BorrowedText : public testing::TestWithParam<BorrowCase>
{};

TEST_P(BorrowedText, IsCopiedWheneverItLeaves)
{
    const std::string& text = GetParam().text;
    std::string storage = text; // stands for the arena
    CompactText borrowed;
    borrowed.borrow(storage);
    EXPECT_EQ(borrowed.view(), text);
    EXPECT_EQ(borrowed.data()[borrowed.size()], '\0');
    EXPECT_TRUE(borrowed == CompactText(text)) << "equals the same text held any other way";
    EXPECT_FALSE(borrowed == CompactText(text + "x"));

    CompactText copy(borrowed);
    CompactText moved(std::move(borrowed));
    CompactText assigned("short");
    assigned = moved;
    CompactText moveAssigned(std::string(30, 'o'));
    CompactText source;
    source.borrow(storage);
    moveAssigned = std::move(source);
    // The storage goes: only what still borrows may see it.
    storage.assign(storage.size(), '#');
    for (const CompactText* held : {&copy, &moved, &assigned, &moveAssigned})
        EXPECT_EQ(held->view(), text);
    EXPECT_TRUE(borrowed.empty());
    EXPECT_TRUE(source.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BorrowedText,
    testing::Values(BorrowCase{"Empty", ""}, BorrowCase{"InlineIsCopiedAtOnce", std::string(23, 'i')},
                    BorrowCase{"ShortestByPointer", std::string(24, 'h')}, BorrowCase{"Long", LongValue + LongValue}),
    [](const auto& info) { return std::string(info.param.name); });

}
