/*
 * Pins down the stdext string helpers: splitting and joining, in-place trimming and case changes,
 * replacement, lenient number parsing, path resolution and hexadecimal conversion. Larger sets of
 * cases are tables that a loop runs through one helper, with the input printed on a mismatch to
 * tell the failing row. The tests share no state, so their order does not matter. Where a helper
 * must refuse its input, both the type stdext::string_error and its exact text are checked.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/StringUtils.h"

namespace {

using Texts = std::vector<std::string>;

TEST(StringUtilsTest, Split)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        Texts parts;
    };
    // Empty pieces are dropped: ",a,,b," holds three of them and yields just a and b, and a text
    // of nothing but delimiters yields an empty vector. Each character of the delimiter string
    // cuts by itself, so ",;" splits "a;b,c" at both marks.
    for (const Case& c : {Case{",a,,b,", ",", {"a", "b"}}, Case{"", ",", {}}, Case{",,,", ",", {}},
                          Case{"abc", ",", {"abc"}}, Case{"a b\tc", " \t", {"a", "b", "c"}},
                          Case{"a;b,c", ",;", {"a", "b", "c"}}})
        EXPECT_EQ(stdext::split(c.text, c.delimiters), c.parts) << "'" << c.text << "'";
}

TEST(StringUtilsTest, Join)
{
    EXPECT_EQ(stdext::join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(stdext::join({}, ", "), "");
    EXPECT_EQ(stdext::join({"one"}, ", "), "one");
    // Unlike split, join keeps empty pieces: two empty strings still get one separator between
    // them.
    EXPECT_EQ(stdext::join({"", ""}, "-"), "-");
}

TEST(StringUtilsTest, InPlaceCaseAndWhiteSpace)
{
    struct Case
    {
        // A plain function pointer lets one table drive several helpers, but each must take the
        // string by reference and return nothing.
        void (*operation)(std::string&);
        const char* in;
        const char* out;
    };
    for (const Case& c : {
             // Whitespace inside the text survives trim. capitalizeWords raises the first letter
             // of a word and leaves the rest as it was, so "wORLD" becomes "WORLD" and not
             // "World".
             Case{stdext::trim, " \tx y\r\n", "x y"},
             Case{stdext::trim, " \v\f ", ""},
             Case{stdext::trim, "", ""},
             Case{stdext::capitalizeWords, "hello  wORLD", "Hello  WORLD"},
             Case{stdext::capitalizeWords, " a\tb\nc", " A\tB\nC"},
             Case{stdext::capitalizeWords, "\xe9t\xe9", "\xe9t\xe9"}, // only ASCII letters change
             Case{stdext::toUpper, "abc-XYZ 09\xe9", "ABC-XYZ 09\xe9"},
             Case{stdext::toLowerInPlace, "ABC-xyz 09\xc9", "abc-xyz 09\xc9"},
         }) {
        std::string text = c.in;
        c.operation(text);
        EXPECT_EQ(text, c.out) << "'" << c.in << "'";
    }
}

TEST(StringUtilsTest, RemoveWhitespaceCountsErasedBytes)
{
    std::string text = " a\tb\r\nc \v\f";
    // The seven erased bytes are two spaces, a tab, a carriage return, a line feed, a vertical tab
    // and a form feed.
    EXPECT_EQ(stdext::removeWhitespace(text), 7u);
    EXPECT_EQ(text, "abc");
    std::string none = "abc";
    EXPECT_EQ(stdext::removeWhitespace(none), 0u);
}

TEST(StringUtilsTest, ReplaceAllNeverSearchesAReplacementAgain)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // The search goes on behind the inserted text; with "a" replaced by "aa" it would otherwise
    // find new matches without end. Matches are taken from the left and do not overlap, so "aaa"
    // with "aa" to "b" gives "ba". An empty search string leaves the text alone.
    for (const Case& c : {Case{"aa", "a", "aa", "aaaa"}, Case{"a.b.c", ".", "/", "a/b/c"},
                          Case{"abcabc", "abc", "", ""}, Case{"xyz", "q", "r", "xyz"},
                          Case{"aaa", "aa", "b", "ba"}, Case{"text", "", "x", "text"}}) {
        std::string text = c.text;
        stdext::replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << "'" << c.text << "' '" << c.search << "'";
    }
}

TEST(StringUtilsTest, ParseRoundedInt)
{
    struct Case
    {
        const char* text;
        int64_t value;
    };
    // Stray characters are skipped, not treated as the end: "1-2" gives 12. Halves round away from
    // zero, as 2.5 to 3 and -2.5 to -3. The result is not always the nearest integer: 1.05 gives 2
    // while 1.001 gives 1. Text without digits gives 0 and no exception.
    for (const Case& c : {Case{"12px", 12}, Case{"-3.5", -4}, Case{"3.4", 3}, Case{"1.05", 2}, Case{"1.001", 1},
                          Case{"abc", 0}, Case{"1-2", 12}, Case{"-2.5", -3}, Case{"2.5", 3}, Case{"", 0},
                          Case{"-", 0}, Case{"--7", -7}, Case{".9", 1}, Case{"0.4", 0}, Case{"5.", 5}})
        EXPECT_EQ(stdext::parseRoundedInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(StringUtilsTest, ParseRoundedIntHoldsValuesBeyond64BitsAtTheRangeEnds)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    struct Case
    {
        std::string text;
        int64_t value;
    };
    // Values out of range stop at the nearer end and do not wrap: 18446744073709551617 is 2^64 +
    // 1, which 64-bit arithmetic would turn into 1. Rounding must not overflow either:
    // 9223372036854775806.5 rounds up to exactly Max, and 9223372036854775807.5 has to stay there.
    for (const Case& c : {Case{"9223372036854775807", Max}, Case{"9223372036854775808", Max},
                          Case{"9223372036854775806.5", Max}, Case{"9223372036854775807.5", Max},
                          Case{"-9223372036854775807", Min + 1}, Case{"-9223372036854775808", Min},
                          Case{"-9223372036854775809", Min}, Case{"-9223372036854775807.5", Min},
                          Case{"-9223372036854775808.9", Min}, Case{std::string(200, '9'), Max},
                          Case{"-" + std::string(200, '9') + "px", Min}, Case{"18446744073709551617", Max}})
        EXPECT_EQ(stdext::parseRoundedInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(StringUtilsTest, ResolvePath)
{
    EXPECT_EQ(stdext::resolvePath("img.png", "/ui/main.zrui"), "/ui/img.png");
    // An absolute file path is returned as it is, so the source "x" may lack a directory.
    EXPECT_EQ(stdext::resolvePath("/a.png", "x"), "/a.png");
    // The source's directory is put in front as text; ".." is not resolved.
    EXPECT_EQ(stdext::resolvePath("../b.png", "/ui/x/main.zrui"), "/ui/x/../b.png");
    EXPECT_EQ(stdext::resolvePath("c.png", "/"), "/c.png");
    try {
        stdext::resolvePath("a.png", "main.zrui");
        FAIL() << "no exception";
    } catch (const stdext::string_error& e) {
        EXPECT_STREQ(e.what(), "Invalid source path 'main.zrui' for file 'a.png'");
    }
}

TEST(StringUtilsTest, HexToInt)
{
    struct Case
    {
        const char* text;
        uint64_t value;
    };
    // Reading ends at the first character that is no hexadecimal digit: "1fz" gives 0x1f = 31, and
    // "0x1f" stops at the x with 0. Leading zeros do not count towards overflow.
    for (const Case& c : {Case{"ff", 255}, Case{"FF", 255}, Case{"0", 0}, Case{"1fz", 31}, Case{"0x1f", 0},
                          Case{"ffffffffffffffff", UINT64_MAX}, Case{"0000000000000000001", 1},
                          Case{"DeadBeef", 0xDEADBEEF}})
        EXPECT_EQ(stdext::hexToInt(c.text), c.value) << "'" << c.text << "'";

    // The first character must be a digit, so signs and a leading space are refused. The last two
    // inputs have seventeen significant digits; the smaller one is 2^64, just past UINT64_MAX.
    for (const char* bad : {"", "g", " 1", "-1", "+1", "10000000000000000", "fffffffffffffffff"}) {
        try {
            stdext::hexToInt(bad);
            // ADD_FAILURE lets the loop go on to the other inputs, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no exception for '" << bad << "'";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
        }
    }
}

TEST(StringUtilsTest, ToHexString)
{
    EXPECT_EQ(stdext::toHexString(0), "0");
    EXPECT_EQ(stdext::toHexString(255), "ff");
    EXPECT_EQ(stdext::toHexString(0x1000), "1000");
    EXPECT_EQ(stdext::toHexString(UINT64_MAX), "ffffffffffffffff");
    EXPECT_EQ(stdext::hexToInt(stdext::toHexString(0x0123456789abcdefull)), 0x0123456789abcdefull);
}

}
