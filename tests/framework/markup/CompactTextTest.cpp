/*
 * Checks that CompactText gives back exactly the bytes it was given, whether they fit inside the
 * object or lie on the heap. Lengths 23 and 24 sit on either side of that boundary, so the cases
 * gather around it. Each test compares the text with a std::string holding the expected bytes,
 * after copies, moves and assignments that make an object change from one kind of storage to the
 * other.
 */
#include "framework/markup/CompactText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(CompactText, HoldsAnyTextWhereverItIsKept)
{
    const std::string cases[] = {
        "",
        "a",
        std::string(23, 'i'), // the longest inline text
        std::string(24, 'h'), // the shortest on the heap
        std::string("zero\0inside", 11),
        std::string(100000, 'x'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        CompactText held(text);
        EXPECT_EQ(held.view(), text);
        EXPECT_EQ(held.data()[held.size()], '\0') << "the bytes end with a zero byte";

        CompactText copy(held);
        // The copy is taken first, because the move leaves held empty.
        CompactText moved(std::move(held));
        EXPECT_EQ(copy.view(), text);
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(held.empty()) << "a text moved from is empty";

        // Assigned over texts of either kind, and from itself.
        CompactText target("short");
        target = copy;
        EXPECT_EQ(target.view(), text);
        // Forty characters lie on the heap, so the next assignment has to replace a heap text; the
        // one above replaced an inline text.
        target = std::string(40, 'o');
        target = text;
        EXPECT_EQ(target.view(), text);
        // The view points into target's own bytes: an assignment that released or overwrote them
        // before copying would read lost text.
        target = target.view();
        EXPECT_EQ(target.view(), text);
        target = std::move(moved);
        EXPECT_EQ(target.view(), text);
    }
}

TEST(CompactText, KeepsEveryInlineLengthExactly)
{
    // Inline texts are copied in pieces that depend on the length.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxy";
    // Runs from 0 to 25 and so crosses the step from 23 to 24. The letters all differ, so a piece
    // copied to the wrong place shows.
    for (size_t length = 0; length <= alphabet.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string text = alphabet.substr(0, length);
        CompactText held(std::string(40, 'x'));
        held = text;
        EXPECT_EQ(held.view(), text);
        EXPECT_EQ(held.data()[held.size()], '\0');
    }
}

TEST(CompactText, EqualsExactlyTheSameText)
{
    struct Case
    {
        std::string a;
        std::string b;
        bool equal;
    };
    // Length counts as well as content: "a" and "a" followed by a zero byte are equal as C strings
    // but not here. Such texts need an explicit length, or the literal would end at the zero.
    const Case cases[] = {
        {"", "", true},
        {"a", "a", true},
        {"a", std::string("a\0", 2), false},
        {"", std::string(1, '\0'), false},
        {"tag", "tah", false},
        {std::string(23, 'i'), std::string(23, 'i'), true},
        {std::string(23, 'i'), std::string(22, 'i'), false},
        {std::string(23, 'h'), std::string(24, 'h'), false},
        {std::string(24, 'h'), std::string(24, 'h'), true},
        {std::string(24, 'h'), std::string(23, 'h') + "g", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        // Each side made a different way: one written over a longer text, one moved.
        CompactText a(std::string(40, 'o'));
        a = c.a;
        CompactText made(c.b);
        const CompactText b(std::move(made));
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        EXPECT_EQ(a == std::string_view(c.b), c.equal);
    }
}

}
