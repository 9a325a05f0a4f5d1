/*
 * Checks a colour that keeps channels as fractions beside a packed 32-bit word, its conversion to
 * and from a cube of 216 indices, and its text forms. Equality looks at the packed word, so
 * comparisons of whole colours here work at byte precision, and finer differences need the channel
 * getters. Text is read from a stream by readFrom, through the casts, or by a constructor that
 * falls back to white. A failed read leaves the target colour alone, and a bad hex digit throws an
 * error of its own instead of counting as a failed cast.
 */
#include "framework/core/Color.h"
#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/Exception.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Expected channels counted in 255ths, turned into a Color only at the comparison.
struct Rgba
{
    int r, g, b, a;
};

// Prints the unpacked channels for failure messages, so a red of 510 is shown as such and not as
// the 254 it packs to.
std::string describe(const Color& c)
{
    std::ostringstream out;
    out << "(" << c.getRed() << ", " << c.getGreen() << ", " << c.getBlue() << ", " << c.getAlpha() << ")";
    return out.str();
}

}

TEST(Color, DefaultIsOpaqueWhite)
{
    const Color c;
    EXPECT_EQ(c.getRgba(), 0xFFFFFFFFu);
    EXPECT_EQ(c, Color::white);
    EXPECT_FLOAT_EQ(c.getAlphaF(), 1.0f);
}

TEST(Color, PackedWordHoldsAlphaBlueGreenRedFromTheTop)
{
    // From the top byte down: ff is alpha, a5 is blue 165, 4c is green 76 and 27 is red 39.
    const Color c(0xffa54c27u);
    EXPECT_EQ(c.getRed(), 39);
    EXPECT_EQ(c.getGreen(), 76);
    EXPECT_EQ(c.getBlue(), 165);
    EXPECT_EQ(c.getAlpha(), 255);
    EXPECT_EQ(c.getRgba(), 0xffa54c27u);
    EXPECT_EQ(Color(1, 2, 3, 4).getRgba(), 0x04030201u);
    // Arguments of type uint8_t must count in 255ths like ints, not be taken for fractions.
    EXPECT_EQ(Color(uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}).getRgba(), 0x04030201u);
}

TEST(Color, ChannelBytesTruncate)
{
    struct Case
    {
        float channel;
        int byte;
    };
    // The fraction times 255 loses its decimals: 0.5 gives 127.5 and becomes 127, 0.999 gives
    // 254.745 and becomes 254.
    const std::vector<Case> cases = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.999f, 254}, {0.2f, 51}};
    for (const auto& c : cases) {
        const Color color(c.channel, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(color.getRed(), c.byte) << c.channel;
        EXPECT_EQ(static_cast<int>(color.getRgba() & 0xFF), c.byte) << c.channel;
    }
}

TEST(Color, ChannelsAboveOneAreKeptAndPackModulo256)
{
    const Color c(2.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(c.getRedF(), 2.0f);
    // 2.0 * 255 = 510 is returned whole, while the packed byte keeps 510 - 256 = 254. Code that
    // needs a byte must not rely on getRed staying below 256.
    EXPECT_EQ(c.getRed(), 510);
    EXPECT_EQ(c.getRgba() & 0xFF, 254u);
    EXPECT_EQ(Color(300, 0, 0, 255).getRed(), 300); // the int constructor does not mask
}

TEST(Color, EqualityComparesPackedWordsOnly)
{
    // 0.501 * 255 = 127.755 truncates to 127 just as 0.5 does, so the two are equal; 0.51 gives
    // 130 and differs.
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f, 1.0f), Color(0.501f, 0.5f, 0.5f, 1.0f));
    EXPECT_NE(Color(0.5f, 0.5f, 0.5f, 1.0f), Color(0.51f, 0.5f, 0.5f, 1.0f));
    EXPECT_NE(Color::darkGray, Color::gray);
}

TEST(Color, SettersKeepPackedWordInStep)
{
    Color c;
    c.setRed(0x11);
    c.setGreen(0x22);
    c.setBlue(0x33);
    c.setAlpha(0x44);
    EXPECT_EQ(c.getRgba(), 0x44332211u);
    EXPECT_EQ(c, Color(0x44332211u));
    // Only the top byte changes, from 44 to ff. setRGBA below replaces all four channels.
    c.setAlphaF(1.0f);
    EXPECT_EQ(c, Color(0xff332211u));
    c.setRGBA(0x80000000u);
    EXPECT_EQ(c, Color(0, 0, 0, 128));
}

TEST(Color, ArithmeticIncludesAlpha)
{
    // Scaling also halves alpha, so a caller who wants only a darker colour must set alpha again
    // afterwards.
    EXPECT_EQ(Color::white * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color(0.25f, 0.0f, 0.5f, 0.5f) + Color(0.25f, 0.5f, 0.0f, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    const Color halfRed(Color::red, 0.5f);
    EXPECT_EQ(halfRed, Color(255, 0, 0, 127));
}

TEST(Color, CubeConversions)
{
    struct Case
    {
        int index;
        float brightness;
        Color expected;
    };
    // Each channel has six levels in steps of 51, and an index is 36 * red + 6 * green + blue. 36
    // + 12 + 3 therefore means levels 1, 2 and 3, or 51, 102 and 153. Indices outside 1 to 215
    // give the transparent colour, and brightness scales the channels but not alpha.
    const std::vector<Case> cases = {
        {0, 1.0f, Color::alpha},  // index 0 is transparent, not black
        {-1, 1.0f, Color::alpha},
        {216, 1.0f, Color::alpha},
        {1, 1.0f, Color(0, 0, 51, 255)},
        {215, 1.0f, Color::white},
        {215, 0.5f, Color(127, 127, 127, 255)},
        {215, 0.0f, Color::black},
        {36 + 12 + 3, 1.0f, Color(51, 102, 153, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Color::fromCubeIndex(c.index, c.brightness), c.expected) << c.index << " at " << c.brightness;

    EXPECT_EQ(Color::white.toCubeIndex(), 215);
    EXPECT_EQ(Color::black.toCubeIndex(), 0);
    EXPECT_EQ(Color(51, 102, 153, 255).toCubeIndex(), 51);
    // Levels are truncated: 50, 101 and 152 fall to 0, 1 and 2, which gives 6 + 2 = 8.
    EXPECT_EQ(Color(50, 101, 152, 255).toCubeIndex(), 8);
    // Index 0 is left out because it does not round-trip: it reads as transparent, while black
    // maps to 0.
    for (int index = 1; index <= 215; ++index)
        ASSERT_EQ(Color::fromCubeIndex(index, 1.0f).toCubeIndex(), index);
}

// The case of a name matters. The exact spelling of a Color constant gives that constant, so
// "gray" is 160 and "darkRed" is 128. Other spellings are matched without regard to case against
// the CSS names, where "Gray" is 128 and "DarkRed" is 139.
TEST(ColorText, ReadsEveryNotation)
{
    struct Case
    {
        std::string text;
        Rgba expected;
    };
    // Short hex digits are doubled: 8 becomes 0x88, or 136. Plain channel numbers are clamped and
    // truncated, so 300 gives 255 and 127.9 gives 127, but percentages round: 50% is 127.5 and
    // becomes 128. An alpha with a dot, exponent or percent sign is a fraction, clamped to 1. Hues
    // wrap at 360, so -240 and 480 both mean 120.
    const std::vector<Case> cases = {
        {"#f80", {255, 136, 0, 255}},
        {"#ff8800", {255, 136, 0, 255}},
        {"#f80c", {255, 136, 0, 0xcc}},
        {"#ff880080", {255, 136, 0, 128}},
        {"#FF8800", {255, 136, 0, 255}},
        {"#0g0000", {0, 0, 0, 255}},  // a pair with a bad second digit reads its first
        {"rgb(255, 0, 0)", {255, 0, 0, 255}},
        {"rgb(255,0,0)", {255, 0, 0, 255}},
        {"rgb(255,0,0) ", {255, 0, 0, 255}},  // trailing blanks after a call form are skipped
        {"rgb( 10 , 20 , 30 )", {10, 20, 30, 255}},
        {"rgb(300,-5,127.9)", {255, 0, 127, 255}},
        {"rgb(100%,50%,0%)", {255, 128, 0, 255}},
        {"rgb(1e999%,0,0)", {255, 0, 0, 255}},
        {"rgba(255,0,0,0.5)", {255, 0, 0, 128}},
        {"rgba(255,0,0,1)", {255, 0, 0, 1}},  // an integer alpha counts in 255ths
        {"rgba(255,0,0,1.0)", {255, 0, 0, 255}},
        {"rgba(255,0,0,1e0)", {255, 0, 0, 255}},
        {"rgba(255,0,0,50%)", {255, 0, 0, 128}},
        {"rgba(255,0,0,7.5)", {255, 0, 0, 255}},
        {"hsl(120, 100%, 50%)", {0, 255, 0, 255}},
        {"hsl(-240,100%,50%)", {0, 255, 0, 255}},
        {"hsl(480deg,100%,50%)", {0, 255, 0, 255}},
        {"hsl(0,0%,50%)", {128, 128, 128, 255}},
        {"hsl(0,50,50%)", {255, 0, 0, 255}},  // a fraction without % is clamped to 1
        {"hsl(x,100%,50%)", {255, 0, 0, 255}},  // a hue without a number is 0
        {"hsla(240, 100%, 50%, 25%)", {0, 0, 255, 64}},
        {"gray", {160, 160, 160, 255}},
        {"Gray", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},
        {"darkRed", {128, 0, 0, 255}},
        {"DarkRed", {139, 0, 0, 255}},
        {"LIGHTGRAY", {211, 211, 211, 255}},
        {"orange", {255, 140, 0, 255}},
        {"Orange", {255, 165, 0, 255}},
        {"aliceblue", {240, 248, 255, 255}},
        {"yellowgreen", {154, 205, 50, 255}},
        {"rebeccapurple", {102, 51, 153, 255}},
        {"transparent", {0, 0, 0, 0}},
        {"TRANSPARENT", {0, 0, 0, 0}},
        {"alpha", {0, 0, 0, 0}},
        {"  red", {255, 0, 0, 255}},  // leading white space is skipped outside the '#' form
    };
    for (const auto& c : cases) {
        Color color;
        // Stops the test on refusal, since color would then still hold the default white and the
        // comparison would mislead.
        ASSERT_TRUE(stdext::stringToColor(c.text, color)) << "'" << c.text << "'";
        EXPECT_EQ(color, Color(c.expected.r, c.expected.g, c.expected.b, c.expected.a))
            << "'" << c.text << "' read as " << describe(color);
    }
}

TEST(ColorText, RejectsTextThatIsNoColour)
{
    // Hex forms need exactly 3, 4, 6 or 8 digits, and call forms their exact number of channels.
    // 99999999999 does not fit 32 bits and is refused, whereas the smaller excess of 300 is
    // clamped.
    const std::vector<std::string> cases = {
        "#12345",  "#1",       "#12",           "#1234567",       "#123456789", "#",
        " #ff0000",  // the '#' form must start at once
        "red ",      // no skipping after a name
        "rgb(255,0)",    "rgba(1,2,3)", "rgb(1,2,3,4)", "rgb()",         "rgb(,,)",
        "rgb(a,0,0)",    "rgb(0,0,b)",  "rgba(0,0,0,x)", "rgb(99999999999,0,0)",
        "hsl(1,2)",      "notacolor",   "",             "   ",
    };
    for (const auto& text : cases) {
        Color color;
        EXPECT_FALSE(stdext::tryCast(text, color)) << "'" << text << "'";
        EXPECT_FALSE(stdext::stringToColor(text, color)) << "'" << text << "'";
        // Black serves as the fallback because a default Color is white, so the two cannot be
        // confused.
        EXPECT_EQ(stdext::castOrDefault<Color>(text, Color::black), Color::black) << "'" << text << "'";
    }
}

TEST(ColorText, FailedReadConsumesNothingAndKeepsTheColour)
{
    for (const std::string text : {"#12345", "rgb(a, 0, 0) tail", "nocolour", "rgba(1,2,3)"}) {
        std::istringstream in(text);
        Color color = Color::teal;
        Color::readFrom(in, color);
        EXPECT_EQ(color, Color::teal) << text;
        // tellg returns -1 while the stream is in a failed state, so the flags are cleared before
        // the position is read. Position 0 means the text can be read again in another way.
        in.clear();
        EXPECT_EQ(in.tellg(), std::streampos(0)) << text;
    }
}

TEST(ColorText, BadHexDigitThrowsItsOwnError)
{
    // The digit counts are valid, so parsing gets as far as the digits. The last text has three
    // good pairs before the bad one, and even those must not reach the colour.
    for (const std::string text : {"#gg0000", "#ffg", "#00ff00g0"}) {
        Color color = Color::teal;
        std::istringstream in(text);
        try {
            Color::readFrom(in, color);
            ADD_FAILURE() << text << " did not throw";
        } catch (const stdext::string_error& e) {
            EXPECT_STREQ(e.what(), "Invalid hexadecimal input") << text;
        }
        EXPECT_EQ(color, Color::teal) << text;
        // Only cast failures fall back to the default.
        EXPECT_THROW(stdext::castOrDefault<Color>(text, Color::black), stdext::string_error) << text;
    }
}

TEST(ColorText, NamedConstantsAreReadByTheirNames)
{
    struct Case
    {
        const char* name;
        // Refers to the static constant itself, which outlives the table.
        const Color& constant;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        {"alpha", Color::alpha, {0, 0, 0, 0}},
        {"white", Color::white, {255, 255, 255, 255}},
        {"black", Color::black, {0, 0, 0, 255}},
        {"red", Color::red, {255, 0, 0, 255}},
        {"darkRed", Color::darkRed, {128, 0, 0, 255}},
        {"green", Color::green, {0, 255, 0, 255}},
        {"darkGreen", Color::darkGreen, {0, 128, 0, 255}},
        {"blue", Color::blue, {0, 0, 255, 255}},
        {"darkBlue", Color::darkBlue, {0, 0, 128, 255}},
        {"pink", Color::pink, {255, 0, 255, 255}},
        {"darkPink", Color::darkPink, {128, 0, 128, 255}},
        {"yellow", Color::yellow, {255, 255, 0, 255}},
        {"darkYellow", Color::darkYellow, {128, 128, 0, 255}},
        {"teal", Color::teal, {0, 255, 255, 255}},
        {"darkTeal", Color::darkTeal, {0, 128, 128, 255}},
        {"gray", Color::gray, {160, 160, 160, 255}},
        {"darkGray", Color::darkGray, {128, 128, 128, 255}},
        {"lightGray", Color::lightGray, {192, 192, 192, 255}},
        {"orange", Color::orange, {255, 140, 0, 255}},
    };
    for (const auto& c : cases) {
        // One expected value checks both the constant and the parser, so changing a constant
        // without its name entry, or the reverse, fails here.
        const Color expected(c.expected.r, c.expected.g, c.expected.b, c.expected.a);
        EXPECT_EQ(c.constant, expected) << c.name;
        EXPECT_EQ(stdext::castOrThrow<Color>(std::string(c.name)), expected) << c.name;
    }
}

TEST(ColorText, TextConstructorFallsBackToWhite)
{
    struct Case
    {
        std::string text;
        Color expected;
    };
    // The constructor tolerates text after a colour, as in "#f80 and more", where the casts insist
    // on reading everything.
    const std::vector<Case> cases = {
        {"nonsense", Color::white},
        {"", Color::white},
        {"rgb(a,0,0)", Color::white},
        {"#f80 and more", Color(255, 136, 0, 255)},
        {"darkBlue", Color::darkBlue},
    };
    for (const auto& c : cases) {
        const Color color(c.text);
        EXPECT_EQ(color, c.expected) << "'" << c.text << "'";
        EXPECT_EQ(color.getRgba(), c.expected.getRgba()) << "'" << c.text << "'";
    }
}

TEST(ColorText, WritesLowerCaseHexAndRestoresDecimal)
{
    // Text runs red, green, blue, alpha, the reverse of the packed word read from its top byte.
    // Orange is 255, 140, 0, 255, hence ff 8c 00 ff.
    EXPECT_EQ(stdext::castOrThrow<std::string>(Color::orange), "#ff8c00ff");
    EXPECT_EQ(stdext::castOrThrow<std::string>(Color(0.5f, 0.5f, 0.5f, 1.0f)), "#7f7f7fff");
    EXPECT_EQ(stdext::castOrThrow<std::string>(Color(1, 2, 3, 0)), "#01020300");

    std::ostringstream out;
    // Writing a colour leaves the stream in decimal with blank fill, even though hex and '0' were
    // set before it: 255 at width 4 comes out as " 255", not "00ff".
    out << std::hex << std::setfill('0') << Color::black << ' ' << std::setw(4) << 255;
    EXPECT_EQ(out.str(), "#000000ff  255");
}

TEST(ColorText, WrittenTextReadsBack)
{
    // Eight digits are always written, so alpha survives, even the 0 of Color::alpha. 0xdeadbeef
    // is written as "#efbeadde".
    for (const Color& c : {Color::orange, Color(1, 2, 3, 4), Color::alpha, Color(0xdeadbeefu)})
        EXPECT_EQ(stdext::castOrThrow<Color>(stdext::castOrThrow<std::string>(c)), c) << describe(c);
}
