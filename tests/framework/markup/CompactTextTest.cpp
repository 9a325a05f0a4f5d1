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
        std::string(15, 'i'), // the longest inline text
        std::string(16, 'h'), // the shortest on the heap
        std::string("zero\0inside", 11),
        std::string(100000, 'x'),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.size());
        CompactText held(text);
        EXPECT_EQ(held.view(), text);
        EXPECT_EQ(held.data()[held.size()], '\0') << "the bytes end with a zero byte";

        CompactText copy(held);
        CompactText moved(std::move(held));
        EXPECT_EQ(copy.view(), text);
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(held.empty()) << "a text moved from is empty";

        // Assigned over texts of either kind, and from itself.
        CompactText target("short");
        target = copy;
        EXPECT_EQ(target.view(), text);
        target = std::string(40, 'o');
        target = text;
        EXPECT_EQ(target.view(), text);
        target = target.view();
        EXPECT_EQ(target.view(), text);
        target = std::move(moved);
        EXPECT_EQ(target.view(), text);
    }
}

}
