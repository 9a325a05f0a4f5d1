#include <string>

#include <gtest/gtest.h>

#include "framework/core/stdext/StringUtils.h"

namespace {

TEST(EncodingTest, Latin1ToUtf8)
{
    EXPECT_EQ(stdext::latin1ToUtf8("\xe9"), "\xc3\xa9");
    EXPECT_EQ(stdext::latin1ToUtf8("a\xff\x80" "b"), "a\xc3\xbf\xc2\x80" "b");
    EXPECT_EQ(stdext::latin1ToUtf8(std::string("\0x", 2)), std::string("\0x", 2));
    EXPECT_EQ(stdext::latin1ToUtf8(""), "");
}

TEST(EncodingTest, Utf8ToLatin1KeepsPrintableCodePointsBelow256)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    for (const Case& c : {
             Case{"a\xc3\xa9\xe2\x82\xac" "b", "a\xe9" "b"}, // the euro sign is dropped
             Case{"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
             Case{"\x01\x1f\x7f", "\x7f"}, // controls go, 127 stays
             Case{"\xc2\x80\xc2\x9f\xc2\xa0\xc3\xbf", "\xa0\xff"}, // 128..159 dropped
             Case{"\xf0\x9f\x98\x80", ""}, // above 255: dropped
             Case{std::string("a\0b", 3), "ab"},
         })
        EXPECT_EQ(stdext::utf8ToLatin1(c.in), c.out);
}

// Each of these is malformed UTF-8 and must convert to the empty text.
const char* const MalformedUtf8[] = {
    "\xc3", // truncated two-byte form
    "a\xe2\x82", // truncated three-byte form
    "\xf0\x9f\x98", // truncated four-byte form
    "\x80", // stray continuation byte
    "a\xbf" "b",
    "\xc0\xaf", // overlong "/"
    "\xc1\xbf", // overlong two-byte
    "\xe0\x80\xaf", // overlong three-byte
    "\xe0\x9f\xbf",
    "\xf0\x80\x80\xaf", // overlong four-byte
    "\xf0\x8f\xbf\xbf",
    "\xed\xa0\x80", // encoded surrogate U+D800
    "\xed\xbf\xbf", // encoded surrogate U+DFFF
    "\xed\xa0\xbd\xed\xb8\x80", // surrogate pair encoded as two three-byte forms
    "\xf4\x90\x80\x80", // U+110000
    "\xf5\x80\x80\x80",
    "\xf8\x88\x80\x80\x80", // five-byte form
    "\xfe",
    "\xff",
    "\xc3\x28", // lead followed by a non-continuation byte
    "\xe2\x28\xa1",
};

TEST(EncodingTest, MalformedUtf8GivesEmptyText)
{
    for (const char* text : MalformedUtf8) {
        const std::string in = std::string("ok ") + text + " ok";
        EXPECT_EQ(stdext::utf8ToLatin1(in), "") << testing::PrintToString(in);
        EXPECT_EQ(stdext::utf8ToUtf16(in), u"") << testing::PrintToString(in);
        EXPECT_FALSE(stdext::isValidUtf8(in)) << testing::PrintToString(in);
    }
    for (const char* text : {"", "plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
        EXPECT_TRUE(stdext::isValidUtf8(text)) << testing::PrintToString(text);
}

TEST(EncodingTest, CharactersAreWholeSequencesOrSingleBrokenBytes)
{
    struct Case
    {
        std::string text;
        size_t at;
        size_t length;
        size_t start;
    };
    // "a", "é" (2 bytes), the euro sign (3), an emoji (4), then broken input.
    const std::string mixed = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    for (const Case& c : {
             Case{mixed, 0, 1, 0},
             Case{mixed, 1, 2, 1},
             Case{mixed, 2, 1, 1}, // inside the "é": a lone continuation byte starts nothing
             Case{mixed, 3, 3, 3},
             Case{mixed, 5, 1, 3},
             Case{mixed, 6, 4, 6},
             Case{mixed, 9, 1, 6},
             Case{mixed, 10, 0, 10}, // the end
             Case{mixed, 12, 0, 10},
             Case{"\xe9x", 0, 1, 0},        // a Latin-1 byte is a character of its own
             Case{"\xc3\xa9\xa9", 2, 1, 2}, // a stray continuation after a whole sequence
             Case{"\xe2\x82", 1, 1, 1},     // a truncated sequence is bytes
             Case{"\xc0\xaf", 1, 1, 1},     // so is an overlong one
             Case{"", 0, 0, 0},
         }) {
        EXPECT_EQ(stdext::utf8CharLength(c.text, c.at), c.length) << c.at;
        EXPECT_EQ(stdext::utf8CharStart(c.text, c.at), c.start) << c.at;
    }
}

TEST(EncodingTest, Utf8ToUtf16AndBack)
{
    struct Case
    {
        std::string utf8;
        std::u16string utf16;
    };
    for (const Case& c : {
             Case{"", u""},
             Case{"abc", u"abc"},
             Case{"\xc3\xa9", u"\u00e9"},
             Case{"\xdf\xbf", u"\u07ff"}, // last two-byte value
             Case{"\xe0\xa0\x80", u"\u0800"}, // first three-byte value
             Case{"\xed\x9f\xbf", u"\ud7ff"}, // just below the surrogates
             Case{"\xee\x80\x80", u"\ue000"}, // just above them
             Case{"\xef\xbf\xbf", u"\uffff"},
             Case{"\xf0\x90\x80\x80", u"\U00010000"},
             Case{"\xf0\x9f\x98\x80", u"\U0001F600"},
             Case{"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
             Case{std::string("\0", 1), std::u16string(1, u'\0')},
         }) {
        EXPECT_EQ(stdext::utf8ToUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
        EXPECT_EQ(stdext::utf16ToUtf8(c.utf16), c.utf8) << testing::PrintToString(c.utf8);
    }
}

TEST(EncodingTest, UnpairedUtf16SurrogatesGiveEmptyText)
{
    for (const std::u16string& in : {std::u16string{u'a', 0xD800}, std::u16string{0xD800, u'a'},
                                     std::u16string{0xDC00}, std::u16string{0xDC00, 0xD800},
                                     std::u16string{0xD800, 0xD800, 0xDC00}}) {
        EXPECT_EQ(stdext::utf16ToUtf8(in), "");
        EXPECT_EQ(stdext::utf16ToLatin1(in), "");
    }
}

TEST(EncodingTest, Latin1AndUtf16)
{
    EXPECT_EQ(stdext::latin1ToUtf16("a\xe9\xff"), u"a\u00e9\u00ff");
    EXPECT_EQ(stdext::utf16ToLatin1(u"a\u00e9\u20acb\u0001"), "a\xe9" "b");
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const std::u16string wide = stdext::latin1ToUtf16(allBytes);
    ASSERT_EQ(wide.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(wide[i], static_cast<char16_t>(i));
}

}
