#include "framework/core/Point.h"
#include "framework/core/Size.h"
#include "framework/core/stdext/Cast.h"

#include <gtest/gtest.h>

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
    p -= 3;
    EXPECT_EQ(p, Point(0, -7));
    EXPECT_EQ(Point(5), Point(5, 5));
    EXPECT_NE(Point(1, 2), Point(1, 3));
}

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

TEST(Point, LengthAndNull)
{
    EXPECT_FLOAT_EQ(Point(3, 4).getLength(), 5.0f);
    EXPECT_FLOAT_EQ(Point(-3, -4).getLength(), 5.0f);
    EXPECT_FLOAT_EQ(PointF(0.6f, 0.8f).getLength(), 1.0f);
    // Squares that overflow 32 bits still give the true length.
    EXPECT_FLOAT_EQ(Point(60000, 80000).getLength(), 100000.0f);

    EXPECT_TRUE(PointF(0.0f, 0.0f).isNull());
    EXPECT_FALSE(PointF(0.0f, 0.001f).isNull());
    EXPECT_TRUE(Point().isNull());
}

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
    };
    for (const auto& c : cases) {
        Size s = c.size;
        s.scale(c.target, c.mode);
        EXPECT_EQ(s, c.expected) << c.size << " into " << c.target << " mode " << c.mode;
    }
}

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
    EXPECT_EQ(stdext::castOrDefault<Size>(std::string("640"), Size(1, 1)), Size(1, 1));
}

TEST(PointSizeText, FailedReadLeavesValueUnchanged)
{
    Point p(7, 8);
    std::istringstream in("5");
    in >> p;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(p, Point(7, 8));
}
