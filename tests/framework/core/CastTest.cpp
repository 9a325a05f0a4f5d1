/*
 * Checks conversions between text and numbers, booleans, points and sizes, along with the text of
 * exceptions. Tables of inputs drive the parsers, which return success and store the result
 * through a reference, so values are compared only for accepted rows. The grammar depends on the
 * function: stringToInt refuses "+1" and " 1" but reads empty text as 0, while tryCast to an
 * unsigned type does the reverse. The last tests cover the forms that turn a failed conversion
 * into an exception or a fallback value.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/Size.h"
#include "framework/core/Point.h"
#include "framework/core/stdext/Cast.h"

namespace {

// One row of the integer table. The value counts only when ok is true; refused rows carry a 0 that
// is not compared.
struct IntCase
{
    const char* text;
    bool ok;
    int value;
};

// Has no state of its own; it carries the row type, and the test below runs once for each row.
class StringToIntTest : public testing::TestWithParam<IntCase>
{};

TEST_P(StringToIntTest, AcceptsOnlyDigitsWithALeadingMinusWithin32Bits)
{
    const auto& c = GetParam();
    // No accepted row expects -12345, so a parser that reports success without storing a result is
    // caught. That matters for "" and "-", which must store 0.
    int value = -12345;
    EXPECT_EQ(stdext::stringToInt(c.text, value), c.ok) << "'" << c.text << "'";
    if (c.ok) {
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }

    // The same rows hold for long, which is wider than 32 bits on some platforms. "2147483648"
    // must still be refused there.
    long longValue = -12345;
    EXPECT_EQ(stdext::stringToLong(c.text, longValue), c.ok) << "'" << c.text << "'";
    if (c.ok) {
        EXPECT_EQ(longValue, c.value) << "'" << c.text << "'";
    }
}

// The limit applies to the value, not to the number of characters: a long run of zeros before 12
// is accepted. 4294967297 is 2^32 + 1 and would come out as 1 if it wrapped. The minimum is
// written as -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(Cases, StringToIntTest,
                         testing::Values(IntCase{"0", true, 0}, IntCase{"42", true, 42}, IntCase{"-42", true, -42},
                                         IntCase{"", true, 0}, IntCase{"-", true, 0}, IntCase{"007", true, 7},
                                         IntCase{"2147483647", true, 2147483647},
                                         IntCase{"-2147483648", true, -2147483647 - 1},
                                         IntCase{"00000000000000000000012", true, 12},
                                         // beyond 32 bits: refused, never wrapped or clamped
                                         IntCase{"2147483648", false, 0}, IntCase{"-2147483649", false, 0},
                                         IntCase{"4294967296", false, 0}, IntCase{"4294967297", false, 0},
                                         IntCase{"99999999999999999999999", false, 0},
                                         // character rules
                                         IntCase{"--1", false, 0}, IntCase{"1-", false, 0},
                                         IntCase{"1-2", false, 0}, IntCase{"0x10", false, 0},
                                         IntCase{"+1", false, 0}, IntCase{" 1", false, 0}, IntCase{"1 ", false, 0},
                                         IntCase{"1.0", false, 0}, IntCase{"1.2.3", false, 0},
                                         IntCase{"1e3", false, 0}, IntCase{"True", false, 0}));

// The expected value is held as a double and narrowed for the float check, so one table serves
// both parsers.
struct DoubleCase
{
    const char* text;
    bool ok;
    double value;
};

class StringToDoubleTest : public testing::TestWithParam<DoubleCase>
{};

TEST_P(StringToDoubleTest, AcceptsOnlyPlainDecimals)
{
    const auto& c = GetParam();
    // 99 is not the value of any accepted row, so an output left untouched fails the comparison.
    double value = 99.0;
    EXPECT_EQ(stdext::stringToDouble(c.text, value), c.ok) << "'" << c.text << "'";
    if (c.ok) {
        EXPECT_DOUBLE_EQ(value, c.value) << "'" << c.text << "'";
    }

    float floatValue = 99.0f;
    EXPECT_EQ(stdext::stringToFloat(c.text, floatValue), c.ok) << "'" << c.text << "'";
    if (c.ok) {
        EXPECT_FLOAT_EQ(floatValue, static_cast<float>(c.value)) << "'" << c.text << "'";
    }
}

// A dot needs a digit after it and may not open the text, yet "-.5" is accepted because the minus
// comes first. Empty text and a lone "-" read as 0, as they do for integers. Exponents, a decimal
// comma, "nan" and "inf" are refused.
INSTANTIATE_TEST_SUITE_P(Cases, StringToDoubleTest,
                         testing::Values(DoubleCase{"3.5", true, 3.5}, DoubleCase{"-0.25", true, -0.25},
                                         DoubleCase{"-.5", true, -0.5}, DoubleCase{"12", true, 12.0},
                                         DoubleCase{"", true, 0.0}, DoubleCase{"-", true, 0.0},
                                         DoubleCase{".5", false, 0}, DoubleCase{"5.", false, 0},
                                         DoubleCase{"1..2", false, 0}, DoubleCase{"1.2.3", false, 0},
                                         DoubleCase{"-.", false, 0}, DoubleCase{".", false, 0},
                                         DoubleCase{"+5", false, 0}, DoubleCase{" 5", false, 0},
                                         DoubleCase{"5 ", false, 0}, DoubleCase{"1e3", false, 0},
                                         DoubleCase{"1,5", false, 0}, DoubleCase{"5-", false, 0},
                                         DoubleCase{"nan", false, 0}, DoubleCase{"inf", false, 0}));

// A 1 with 60 zeros is 1e60: within the range of double but above the float maximum of about
// 3.4e38. Unlike an integer out of range, this counts as success and yields infinity.
TEST(StringToFloatTest, ValueBeyondFloatRangeReadsAsInfinity)
{
    float value = 0.0f;
    ASSERT_TRUE(stdext::stringToFloat("1" + std::string(60, '0'), value));
    // isinf is true for either sign, so the sign needs its own check.
    EXPECT_TRUE(std::isinf(value) && value > 0);
    ASSERT_TRUE(stdext::stringToFloat("-1" + std::string(60, '0'), value));
    EXPECT_TRUE(std::isinf(value) && value < 0);
}

TEST(StringToBoolTest, AcceptsOnlyTheExactWords)
{
    struct Case
    {
        const char* text;
        bool ok;
        bool value;
    };
    for (const Case& c : {Case{"true", true, true}, Case{"false", true, false}, Case{"True", false, false},
                          Case{"TRUE", false, false}, Case{" true", false, false}, Case{"true ", false, false},
                          Case{"1", false, false}, Case{"0", false, false}, Case{"", false, false},
                          Case{"yes", false, false}}) {
        // Starting from the opposite of the expected value proves that an accepted word is really
        // stored: for "true" the variable begins as false.
        bool value = !c.value;
        EXPECT_EQ(stdext::stringToBool(c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(UnsignedCastTest, DecimalInRangeWithNothingAfter)
{
    // One text is tried at three widths, each with its own flag. 256 is refused for 8 bits but
    // accepted for 16 and 32, and the shared value is compared only where the flag is set.
    struct Case
    {
        const char* text;
        bool ok8;
        bool ok16;
        bool ok32;
        uint32_t value;
    };
    // "-0" shows that the minus sign itself is refused, not just a negative result.
    // 18446744073709551616 is 2^64, which overflows even a 64-bit accumulator. Empty text, a lone
    // "+" and a lone blank hold no digit and fail.
    for (const Case& c : {
             Case{"0", true, true, true, 0},
             Case{"255", true, true, true, 255},
             Case{"256", false, true, true, 256},
             Case{"65535", false, true, true, 65535},
             Case{"65536", false, false, true, 65536},
             Case{"4294967295", false, false, true, 4294967295u},
             Case{"4294967296", false, false, false, 0},
             Case{"18446744073709551616", false, false, false, 0},
             Case{" 7", true, true, true, 7}, // leading white space is skipped, as by a stream
             Case{"+7", true, true, true, 7},
             Case{"-1", false, false, false, 0}, // never wrapped to the maximum
             Case{"-0", false, false, false, 0},
             Case{"7 ", false, false, false, 0},
             Case{"7x", false, false, false, 0},
             Case{"0x10", false, false, false, 0},
             Case{"1.5", false, false, false, 0},
             Case{"", false, false, false, 0},
             Case{"+", false, false, false, 0},
             Case{" ", false, false, false, 0},
         }) {
        uint8_t v8 = 0;
        uint16_t v16 = 0;
        uint32_t v32 = 0;
        EXPECT_EQ(stdext::tryCast(std::string(c.text), v8), c.ok8) << "'" << c.text << "'";
        EXPECT_EQ(stdext::tryCast(std::string(c.text), v16), c.ok16) << "'" << c.text << "'";
        EXPECT_EQ(stdext::tryCast(std::string(c.text), v32), c.ok32) << "'" << c.text << "'";
        if (c.ok8) {
            EXPECT_EQ(v8, c.value) << "'" << c.text << "'";
        }
        if (c.ok16) {
            EXPECT_EQ(v16, c.value) << "'" << c.text << "'";
        }
        if (c.ok32) {
            EXPECT_EQ(v32, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(GenericCastTest, PointFromTextMustConsumeTheWholeText)
{
    struct Case
    {
        const char* text;
        bool ok;
        Point value;
    };
    // Two numbers must be found and nothing may follow them, so even one trailing blank is refused
    // while a leading one is skipped. The {} in refused rows is a placeholder that is not
    // compared.
    for (const Case& c : {Case{"10 20", true, Point(10, 20)}, Case{" 10 20", true, Point(10, 20)},
                          Case{"-3 4", true, Point(-3, 4)}, Case{"10 20 ", false, {}}, Case{"10", false, {}},
                          Case{"10 20 30", false, {}}, Case{"", false, {}}, Case{"a b", false, {}}}) {
        Point value;
        EXPECT_EQ(stdext::tryCast(std::string(c.text), value), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(GenericCastTest, ValuesToText)
{
    // Both types are written as two numbers with one blank between them, the form in which a Point
    // is read above.
    EXPECT_EQ(stdext::castToString(Size(640, 480)), "640 480");
    EXPECT_EQ(stdext::castToString(Point(-1, 2)), "-1 2");
    EXPECT_EQ(stdext::castToString(true), "true");
    EXPECT_EQ(stdext::castToString(false), "false");
    EXPECT_EQ(stdext::castToString(-17), "-17");
    EXPECT_EQ(stdext::castToString(uint8_t{65}), "65"); // a number, not 'A'
    EXPECT_EQ(stdext::castToString(1.0 / 3.0), "0.333333"); // six significant digits
    EXPECT_EQ(stdext::castToString(std::string("as is")), "as is");
}

TEST(CastFormsTest, CastOrThrowThrowsTheFixedMessage)
{
    EXPECT_EQ(stdext::castOrThrow<int>(std::string("-12")), -12);
    try {
        stdext::castOrThrow<int>(std::string("12a"));
        // Reached only if the cast returns. FAIL also leaves the test at once.
        FAIL() << "no exception";
    } catch (const stdext::cast_exception& e) {
        // The message names neither the text nor the target type, so callers that need those must
        // add them.
        EXPECT_STREQ(e.what(), "failed to cast value");
    }
    // These forms keep the rules of the target type: exact words for bool, no trailing blank for
    // Point.
    EXPECT_THROW(stdext::castOrThrow<bool>(std::string("True")), stdext::cast_exception);
    EXPECT_THROW(stdext::castOrThrow<Point>(std::string("1 2 ")), stdext::cast_exception);
}

TEST(CastFormsTest, CastOrDefaultFallsBackOnlyOnFailure)
{
    // 4294967296 is 2^32 and would wrap to 0, so getting 7 shows that the overflow was detected.
    EXPECT_EQ(stdext::castOrDefault<int>(std::string("4294967296"), 7), 7);
    EXPECT_EQ(stdext::castOrDefault<int>(std::string("15"), 7), 15);
    EXPECT_EQ(stdext::castOrDefault<bool>(std::string("yes"), true), true);
    EXPECT_EQ(stdext::castOrDefault<Point>(std::string("1"), Point(5, 6)), Point(5, 6));
    EXPECT_EQ(std::uncaught_exceptions(), 0);
}

TEST(ExceptionTest, MessageForms)
{
    // Without arguments the message is an empty string rather than a null pointer.
    EXPECT_STREQ(stdext::exception().what(), "");
    EXPECT_STREQ(stdext::exception("invalid packet size = {}", uint16_t{70}).what(), "invalid packet size = 70");
    EXPECT_STREQ(stdext::exception("value {}", uint8_t{65}).what(), "value 65");
    // Braces inside an argument are copied as they stand and not taken for another placeholder.
    EXPECT_STREQ(stdext::exception("braces {} stay", std::string("{x}")).what(), "braces {x} stay");
}

}
