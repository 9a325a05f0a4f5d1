/*
 * Checks the arithmetic, hashing, scaling and text form of integer points, float points and sizes
 * against hand-worked values. The larger tests run a table of cases through one operation, and
 * usually print the input on failure so that the failing row can be found. One rule runs through
 * them: a float result becomes an integer by dropping its fraction, and is held inside the int
 * range. The tests share no state, so they can run in any order.
 */
#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/core/stdext/Cast.h"
#include "framework/core/stdext/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

TEST(Point, ArithmeticIsComponentWise)
{
    const Point a(3, -4);
    const Point b(10, 20);
    EXPECT_EQ(a + b, Point(13, 16));
    EXPECT_EQ(a - b, Point(-7, -24));
    EXPECT_EQ(a + 2, Point(5, -2));
    EXPECT_EQ(a - 2, Point(1, -6));
    EXPECT_EQ(-a, Point(-3, 4));

    Point p = a;
    p += b;
    EXPECT_EQ(p, Point(13, 16));
    p -= b;
    EXPECT_EQ(p, a);
    // A lone number acts on both components: (3, -4) minus 3 is (0, -7), just as Point(5) means
    // (5, 5).
    p -= 3;
    EXPECT_EQ(p, Point(0, -7));
    EXPECT_EQ(Point(5), Point(5, 5));
    EXPECT_NE(Point(1, 2), Point(1, 3));
}

// Negative values tell truncation from flooring: -7 / 2.0 is -3.5, which must become -3 and not
// -4. The in-place product has to agree with the one that returns a new point.
TEST(Point, ScalingByFloatTruncatesTowardZero)
{
    struct Case
    {
        Point point;
        float factor;
        Point product;
        Point quotient;
    };
    const std::vector<Case> cases = {
        {{7, -7}, 2.0f, {14, -14}, {3, -3}},
        {{5, -5}, 0.5f, {2, -2}, {10, -10}},
        {{10, 3}, 1.5f, {15, 4}, {6, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.point * c.factor, c.product) << c.point << " * " << c.factor;
        EXPECT_EQ(c.point / c.factor, c.quotient) << c.point << " / " << c.factor;
        Point inPlace = c.point;
        inPlace *= c.factor;
        EXPECT_EQ(inPlace, c.product);
    }
}

// Converting a float outside the int range straight to int is undefined in C++, so the result must
// be clamped first. Infinities go to the limit of their sign, as 1 / 0.0f and -1 / 0.0f show, and
// NaN becomes 0.
TEST(Point, FloatResultsBeyondTheIntegerRangeSaturate)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Point(1000000, -1000000) * 1e30f, Point(Max, Min));
    EXPECT_EQ(Point(1, -1) / 0.0f, Point(Max, Min));
    EXPECT_EQ(Point(3, 4) * nan, Point(0, 0));
    EXPECT_EQ(Point(0, 0) / 0.0f, Point(0, 0)); // 0 / 0 is NaN
    Point p(Max, Min);
    // scale divides, so a tiny factor enlarges the point and has to saturate as well.
    EXPECT_EQ(p.scale(1e-30f), Point(Max, Min));
}

// Each expected value fits 15 * x + y + 1575, cut to 32 bits and then sign-extended to 64. For (3,
// -4) that is 45 - 4 + 1575 = 1616, or 0x650; for (-200, 7) it is -1418, which fills the upper
// half with ones.
TEST(Point, HashFoldsXAndYInWrapping32BitArithmetic)
{
    struct Case
    {
        Point point;
        uint64_t hash;
    };
    for (const Case& c : {Case{{0, 0}, 0x627}, Case{{-105, 0}, 0}, Case{{3, -4}, 0x650},
                          Case{{-200, 7}, 0xfffffffffffffa76ull}, // negative: sign-extended
                          Case{{std::numeric_limits<int>::max(), 0}, 0xffffffff80000618ull}})
        EXPECT_EQ(c.point.hash(), c.hash) << c.point;

    // Folded into a draw hash as it is, not hashed again as a scalar.
    uint64_t viaPoint = 9;
    stdext::hashCombine(viaPoint, Point(3, -4));
    uint64_t viaRule = 9;
    // 0x650 is the hash of (3, -4) in the table above. Equal results show that the point overload
    // mixes that value in directly.
    stdext::hash_combine(viaRule, 0x650);
    EXPECT_EQ(viaPoint, viaRule);
}

TEST(Point, LengthAndNull)
{
    EXPECT_FLOAT_EQ(Point(3, 4).getLength(), 5.0f);
    EXPECT_FLOAT_EQ(Point(-3, -4).getLength(), 5.0f);
    EXPECT_FLOAT_EQ(PointF(0.6f, 0.8f).getLength(), 1.0f);
    // Squares that overflow 32 bits still give the true length.
    EXPECT_FLOAT_EQ(Point(60000, 80000).getLength(), 100000.0f);

    EXPECT_TRUE(PointF(0.0f, 0.0f).isNull());
    // The null test has no tolerance: a component of 0.001 already makes the point non-null.
    EXPECT_FALSE(PointF(0.0f, 0.001f).isNull());
    EXPECT_TRUE(Point().isNull());
}

// Interface scaling divides by the factor, so 2.0 halves (100, 50) and 0.5 doubles (10, 10). The
// call changes the point itself and also returns the new value, and both are checked.
TEST(Point, ScaleConvertsInterfaceCoordinates)
{
    struct Case
    {
        Point point;
        float factor;
        Point expected;
    };
    const std::vector<Case> cases = {
        {{100, 50}, 2.0f, {50, 25}},
        {{100, 50}, 1.0f, {100, 50}},
        {{-101, 33}, 2.0f, {-50, 16}},
        {{10, 10}, 0.5f, {20, 20}},
    };
    for (const auto& c : cases) {
        Point p = c.point;
        const Point returned = p.scale(c.factor);
        EXPECT_EQ(p, c.expected) << c.point << " scaled by " << c.factor;
        EXPECT_EQ(returned, c.expected);
    }
}

TEST(PointF, FloatOperations)
{
    const PointF a(1.5f, -2.0f);
    EXPECT_EQ(a * PointF(2.0f, 3.0f), PointF(3.0f, -6.0f));
    EXPECT_EQ(a * 2.0f, PointF(3.0f, -4.0f));
    EXPECT_EQ(a / 2.0f, PointF(0.75f, -1.0f));
    EXPECT_EQ(a + PointF(0.5f), PointF(2.0f, -1.5f));
    const PointF withNaN(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    // NaN is unequal to itself, so a point holding one must differ even from itself. A != that
    // took a shortcut for identical objects would fail here.
    EXPECT_TRUE(withNaN != withNaN);
}

TEST(Size, DefaultIsInvalidAndFieldsWork)
{
    const Size invalid;
    EXPECT_EQ(invalid.width(), -1);
    EXPECT_EQ(invalid.height(), -1);
    EXPECT_EQ(Size(4), Size(4, 4));

    Size s(3, 5);
    EXPECT_EQ(s.getArea(), 15);
    EXPECT_EQ(s.asPoint(), Point(3, 5));
    EXPECT_EQ(s + Size(1, 2), Size(4, 7));
    EXPECT_EQ(s - Size(1, 2), Size(2, 3));
    s.setWidth(9);
    EXPECT_EQ(s, Size(9, 5));
    EXPECT_NE(s, Size(9, 6));
}

// A side of 0 is still valid; one negative side is enough to make the size invalid, which is why
// the default (-1, -1) is.
TEST(Size, FloatScalingTruncatesAndValidityNeedsNoNegativeSide)
{
    EXPECT_EQ(Size(7, -7) * 1.5f, Size(10, -10));
    EXPECT_EQ(Size(7, -7) / 2.0f, Size(3, -3));
    EXPECT_EQ(Size(100, 50) * 0.333f, Size(33, 16));
    EXPECT_EQ(Size(1, 1) * 1e30f, Size(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));

    struct Case
    {
        Size size;
        bool valid;
    };
    for (const Case& c : {Case{Size(), false}, Case{{0, 0}, true}, Case{{5, 3}, true}, Case{{-1, 3}, false},
                          Case{{3, -1}, false}})
        EXPECT_EQ(c.size.isValid(), c.valid) << c.size;
}

// Keeping the aspect ratio picks the largest size of the same shape that fits the target. For 200
// x 100 into 100 x 100 the width is the limit, and the height becomes 100 * 100 / 200 = 50. A zero
// side has no ratio to keep, so the target is taken whole. In the large cases 60000 * 50000 is
// 3,000,000,000, more than a 32-bit int holds.
TEST(Size, ScaleFitsTarget)
{
    struct Case
    {
        Size size;
        Size target;
        int mode;
        Size expected;
    };
    const std::vector<Case> cases = {
        {{200, 100}, {100, 100}, Size::KeepAspectRatio, {100, 50}},  // limited by width
        {{100, 200}, {100, 100}, Size::KeepAspectRatio, {50, 100}},  // limited by height
        {{100, 100}, {80, 60}, Size::KeepAspectRatio, {60, 60}},
        {{0, 100}, {80, 60}, Size::KeepAspectRatio, {80, 60}},       // zero side: target
        {{200, 100}, {100, 100}, Size::IgnoreAspectRatio, {100, 100}},
        // products beyond 32 bits do not overflow
        {{100000, 50000}, {60000, 60000}, Size::KeepAspectRatio, {60000, 30000}},
        {{50000, 100000}, {60000, 60000}, Size::KeepAspectRatio, {30000, 60000}},
    };
    for (const auto& c : cases) {
        Size s = c.size;
        s.scale(c.target, c.mode);
        EXPECT_EQ(s, c.expected) << c.size << " into " << c.target << " mode " << c.mode;
    }
}

// Blanks before a number are skipped, but the text must end right after the second one. The value
// is compared only when the cast succeeds.
TEST(PointSizeText, CastsAcceptExactlyTwoNumbers)
{
    struct Case
    {
        std::string text;
        bool ok;
        Point expected;
    };
    const std::vector<Case> cases = {
        {"10 20", true, {10, 20}},
        {"  -3\t7", true, {-3, 7}},
        {"10 20 ", false, {}},  // trailing blank left unread
        {"10", false, {}},      // second number missing
        {"10 x", false, {}},
        {"", false, {}},
        {"10 20 30", false, {}},
    };
    for (const auto& c : cases) {
        Point p;
        EXPECT_EQ(stdext::tryCast(c.text, p), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(p, c.expected) << "'" << c.text << "'";
        }
    }

    EXPECT_EQ(stdext::castOrThrow<std::string>(Point(-1, 2)), "-1 2");
    EXPECT_EQ(stdext::castOrThrow<std::string>(Size(640, 480)), "640 480");
    EXPECT_EQ(stdext::castOrThrow<Size>(std::string("640 480")), Size(640, 480));
    EXPECT_EQ(stdext::castOrThrow<PointF>(std::string("1.5 -2.25")), PointF(1.5f, -2.25f));
    // The missing second number makes the cast fail, so the fallback comes back whole and not
    // mixed with the 640 that was read.
    EXPECT_EQ(stdext::castOrDefault<Size>(std::string("640"), Size(1, 1)), Size(1, 1));
}

// The 5 is read before the stream runs out, yet it must not reach x: both components are stored
// together or not at all.
TEST(PointSizeText, FailedReadLeavesValueUnchanged)
{
    Point p(7, 8);
    std::istringstream in("5");
    in >> p;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(p, Point(7, 8));
}
