/*
 * Checks integer rectangles, and in one place float ones, whose far corner belongs to the
 * rectangle, so that a width is x2 - x1 + 1. The tests go from construction and queries through
 * set operations, moves, resizing and alignment to text and hashing. The changing operations are
 * run from tables that start from a fresh rectangle for each row, so no row depends on the one
 * before. Many rows sit at the limits of int, where the extra 1 or a shift would overflow in plain
 * 32-bit arithmetic. Failure messages print raw corners, because these tell apart rectangles that
 * have the same size.
 */
#include "framework/core/Rect.h"
#include "framework/core/stdext/Cast.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Rectangles in these tests are written by their inclusive corners.
Rect corners(int x1, int y1, int x2, int y2)
{
    return Rect(Point(x1, y1), Point(x2, y2));
}

}

// Width 0 with inclusive corners means x2 = x1 - 1, hence the corners (0, 0, -1, -1). The
// rectangle reports size (0, 0), which differs from a default Size.
TEST(Rect, DefaultIsTheAbsentRectangle)
{
    const Rect r;
    EXPECT_EQ(r, corners(0, 0, -1, -1));
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.isValid());
    EXPECT_EQ(r.getWidth(), 0);
    EXPECT_EQ(r.getHeight(), 0);
    EXPECT_EQ(r.getSize(), Size(0, 0));
    EXPECT_NE(r.getSize(), Size()); // the default size is (-1, -1)
}

// The far corner is start + extent - 1, so x 10 with width 5 ends at 14. Corners given directly
// are kept even when reversed: (5, 5) to (1, 1) equals a size of -3 x -3, since 5 - 3 - 1 = 1.
// When the far corner leaves the int range it is held at the limit, and the rectangle is then
// smaller than asked for.
TEST(Rect, ConstructorsMakeInclusiveCorners)
{
    struct Case
    {
        const char* name;
        Rect rect;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"x, y, w, h", Rect(10, 20, 5, 3), corners(10, 20, 14, 22)},
        {"point, size", Rect(Point(10, 20), Size(5, 3)), corners(10, 20, 14, 22)},
        {"x, y, size", Rect(10, 20, Size(5, 3)), corners(10, 20, 14, 22)},
        {"point, w, h", Rect(Point(10, 20), 5, 3), corners(10, 20, 14, 22)},
        {"1 x 1", Rect(-4, -4, 1, 1), corners(-4, -4, -4, -4)},
        {"zero size", Rect(3, 3, 0, 0), corners(3, 3, 2, 2)},
        {"corners unchecked", Rect(Point(5, 5), Point(1, 1)), Rect(5, 5, -3, -3)},
        // a far corner beyond the integer range is held at its end
        {"far corner past the top", Rect(2147483647, 0, 2, 1), corners(2147483647, 0, 2147483647, 0)},
        {"far corner past the bottom", Rect(-2147483647 - 1, 0, -5, 1),
         corners(-2147483647 - 1, 0, -2147483647 - 1, 0)},
        {"extent past the top", Rect(Point(10, 10), 2147483647, 2147483647), corners(10, 10, 2147483647, 2147483647)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rect, c.expected) << c.name << ": " << c.rect.x1 << "," << c.rect.y1 << "," << c.rect.x2 << ","
                                      << c.rect.y2;
}

TEST(Rect, Queries)
{
    const Rect r = corners(10, 20, 14, 22);
    EXPECT_EQ(r.getLeft(), 10);
    EXPECT_EQ(r.getTop(), 20);
    EXPECT_EQ(r.getRight(), 14);
    EXPECT_EQ(r.getBottom(), 22);
    EXPECT_EQ(r.getSize(), Size(5, 3));
    EXPECT_EQ(r.getTopLeft(), Point(10, 20));
    EXPECT_EQ(r.topRight(), Point(14, 20));
    EXPECT_EQ(r.bottomLeft(), Point(10, 22));
    EXPECT_EQ(r.getBottomRight(), Point(14, 22));
    EXPECT_EQ(r.getCenter(), Point(12, 21));
    EXPECT_EQ(r.topCenter(), Point(12, 20));
    EXPECT_EQ(r.bottomCenter(), Point(12, 22));
    EXPECT_EQ(r.centerLeft(), Point(10, 21));
    EXPECT_EQ(r.centerRight(), Point(14, 21));
    EXPECT_FALSE(r.isEmpty());
    EXPECT_FALSE(r.isNull());
    EXPECT_TRUE(r.isValid());
}

// Two roundings exist for the middle. getCenter halves the sum of the corners, so -3 and 0 give
// -1.5 and then -1. The horizontal and vertical forms add half the distance to the near corner: -3
// + 3 / 2 = -2. They agree in the other rows, so swapping one for the other would show only at
// some negative positions.
TEST(Rect, CentreFormsDifferForNegativeCoordinates)
{
    struct Case
    {
        Rect rect;
        Point center;
        int horizontal;
        int vertical;
    };
    const std::vector<Case> cases = {
        {corners(-3, -3, 0, 0), {-1, -1}, -2, -2},
        {corners(0, 0, 9, 9), {4, 4}, 4, 4},
        {corners(-5, 2, 5, 7), {0, 4}, 0, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.getCenter(), c.center);
        EXPECT_EQ(c.rect.getHorizontalCenter(), c.horizontal);
        EXPECT_EQ(c.rect.getVerticalCenter(), c.vertical);
    }
}

// Null needs both extents to be exactly 0, while empty needs just one of them to be below 1. A
// reversed rectangle such as (5, 5) to (0, 0) is therefore empty but not null.
TEST(Rect, EmptyAndNullDiffer)
{
    EXPECT_TRUE(corners(5, 5, 4, 9).isEmpty());  // width 0, height 5
    EXPECT_FALSE(corners(5, 5, 4, 9).isNull());
    EXPECT_TRUE(corners(5, 5, 4, 4).isNull());
    EXPECT_TRUE(corners(5, 5, 0, 0).isEmpty());  // negative extent
    EXPECT_FALSE(corners(5, 5, 0, 0).isNull());
    // Corners at the integer limits are never the absent rectangle.
    EXPECT_FALSE(corners(0, 0, INT_MAX, INT_MAX).isNull());
    // The true width here is 2^32, which wraps to 0 in 32 bits and would look like a null
    // rectangle.
    EXPECT_FALSE(corners(INT_MIN, INT_MIN, INT_MAX, INT_MAX).isNull());
    // A single cell at the lowest corner. Testing for x2 == x1 - 1 in plain int would overflow on
    // this one.
    EXPECT_FALSE(corners(INT_MIN, INT_MIN, INT_MIN, INT_MIN).isNull());
    // Here x2 really is x1 - 1, so the rectangle is null even at the edge of the range.
    EXPECT_TRUE(corners(INT_MIN + 1, INT_MIN + 1, INT_MIN, INT_MIN).isNull());
    // Float rectangles follow the same rule: a far corner exactly 1 before the near one makes them
    // null.
    EXPECT_TRUE(RectF(PointF(1.5f, 2.5f), PointF(0.5f, 1.5f)).isNull());
}

// With the second argument true, the border cells no longer count. For corners 0 to 9, that leaves
// 1 to 8 on each axis.
TEST(Rect, ContainsPointBordersIncludedUnlessInsideOnly)
{
    const Rect r = corners(0, 0, 9, 9);
    struct Case
    {
        Point p;
        bool contained;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{0, 0}, true, false},  {{9, 9}, true, false}, {{10, 10}, false, false}, {{0, 5}, true, false},
        {{5, 5}, true, true},   {{1, 8}, true, true},  {{-1, 5}, false, false},  {{5, 10}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.containsPoint(c.p), c.contained) << c.p;
        EXPECT_EQ(r.containsPoint(c.p, true), c.inside) << c.p;
    }
}

// The intersection takes the larger near corner and the smaller far corner, the union the reverse.
// For the partial overlap that gives left max(0, 5) = 5, top max(0, -5) = 0, right 9 and bottom 5.
// Cells 4 and 5 are neighbours but share nothing, so edges that merely touch do not intersect.
TEST(Rect, IntersectionAndUnion)
{
    struct Case
    {
        Rect a;
        Rect b;
        bool intersects;
        Rect intersection;
        Rect united;
    };
    const std::vector<Case> cases = {
        // one shared corner cell
        {corners(0, 0, 9, 9), corners(9, 9, 20, 20), true, corners(9, 9, 9, 9), corners(0, 0, 20, 20)},
        // apart: default rectangle, union still spans both
        {corners(0, 0, 4, 4), corners(10, 10, 14, 14), false, Rect(), corners(0, 0, 14, 14)},
        // touching edges without overlap count as apart
        {corners(0, 0, 4, 4), corners(5, 0, 9, 4), false, Rect(), corners(0, 0, 9, 4)},
        // one inside the other
        {corners(0, 0, 9, 9), corners(2, 3, 4, 5), true, corners(2, 3, 4, 5), corners(0, 0, 9, 9)},
        // partial overlap
        {corners(0, 0, 9, 9), corners(5, -5, 15, 5), true, corners(5, 0, 9, 5), corners(0, -5, 15, 9)},
        // an empty operand is not skipped by the union
        {corners(10, 10, 19, 19), Rect(), false, Rect(), corners(0, 0, 19, 19)},
    };
    for (const auto& c : cases) {
        // Asked from both sides, because the answer must not depend on which rectangle makes the
        // call.
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.intersects(c.a), c.intersects);
        const Rect i = c.a.intersection(c.b);
        EXPECT_EQ(i, c.intersection) << i.x1 << "," << i.y1 << "," << i.x2 << "," << i.y2;
        // The union works on corners alone. In the last row the default rectangle's corner (0, 0)
        // pulls the result's top left down from (10, 10), so callers who want empty rectangles
        // ignored must skip them before the call.
        const Rect u = c.a.united(c.b);
        EXPECT_EQ(u, c.united) << u.x1 << "," << u.y1 << "," << u.x2 << "," << u.y2;
    }
}

// A move places the named edge or point and carries the rest along: moving the right edge to 0
// puts the left at 0 - 9 = -9. An even width has no middle cell, so the centre is rounded down; 10
// to 19 has its centre at 14, and moving that to 50 shifts by 36, giving 46 to 55.
TEST(Rect, EdgeMovesKeepSize)
{
    struct Case
    {
        const char* name;
        void (*move)(Rect&);
        Rect expected;
    };
    // Start: corners (10, 10, 19, 14), a 10 x 5 rectangle.
    const std::vector<Case> cases = {
        {"moveLeft", [](Rect& r) { r.moveLeft(0); }, corners(0, 10, 9, 14)},
        {"moveRight", [](Rect& r) { r.moveRight(0); }, corners(-9, 10, 0, 14)},
        {"moveTop", [](Rect& r) { r.moveTop(0); }, corners(10, 0, 19, 4)},
        {"moveBottom", [](Rect& r) { r.moveBottom(0); }, corners(10, -4, 19, 0)},
        {"moveTo", [](Rect& r) { r.moveTo(Point(1, 2)); }, corners(1, 2, 10, 6)},
        {"moveTopLeft", [](Rect& r) { r.moveTopLeft(Point(1, 2)); }, corners(1, 2, 10, 6)},
        {"moveTopRight", [](Rect& r) { r.moveTopRight(Point(30, 2)); }, corners(21, 2, 30, 6)},
        {"moveBottomLeft", [](Rect& r) { r.moveBottomLeft(Point(1, 30)); }, corners(1, 26, 10, 30)},
        {"moveBottomRight", [](Rect& r) { r.moveBottomRight(Point(30, 30)); }, corners(21, 26, 30, 30)},
        {"moveCenter", [](Rect& r) { r.moveCenter(Point(50, 50)); }, corners(46, 48, 55, 52)},
        {"moveTopCenter", [](Rect& r) { r.moveTopCenter(Point(50, 0)); }, corners(46, 0, 55, 4)},
        {"moveBottomCenter", [](Rect& r) { r.moveBottomCenter(Point(50, 0)); }, corners(46, -4, 55, 0)},
        {"moveCenterLeft", [](Rect& r) { r.moveCenterLeft(Point(0, 50)); }, corners(0, 48, 9, 52)},
        {"moveCenterRight", [](Rect& r) { r.moveCenterRight(Point(0, 50)); }, corners(-9, 48, 0, 52)},
        {"translate", [](Rect& r) { r.translate(-10, 5); }, corners(0, 15, 9, 19)},
        {"translate point", [](Rect& r) { r.translate(Point(1, 1)); }, corners(11, 11, 20, 15)},
    };
    for (const auto& c : cases) {
        Rect r = corners(10, 10, 19, 14);
        c.move(r);
        EXPECT_EQ(r, c.expected) << c.name << " gave " << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
        EXPECT_EQ(r.getSize(), Size(10, 5)) << c.name;
    }
}

// Ten cells around 50 cannot be split evenly: four lie before the centre and five after it.
TEST(Rect, MoveCenterOfSquare)
{
    Rect r = corners(0, 0, 9, 9);
    r.moveCenter(Point(50, 50));
    EXPECT_EQ(r, corners(46, 46, 55, 55));
}

// Unlike the moves, an edge setter leaves the opposite edge where it is, so the size changes.
// Width and height setters hold the top left and move the far corner: width 5 from x 10 ends at
// 14. The four arguments of expand go top, right, bottom, left, so (1, 2, 3, 4) lowers the left
// edge from 10 to 6.
TEST(Rect, SettersAndResizing)
{
    struct Case
    {
        const char* name;
        void (*change)(Rect&);
        Rect expected;
    };
    // Start: corners (10, 10, 20, 20).
    const std::vector<Case> cases = {
        {"setLeft", [](Rect& r) { r.setLeft(0); }, corners(0, 10, 20, 20)},
        {"setTop", [](Rect& r) { r.setTop(0); }, corners(10, 0, 20, 20)},
        {"setRight", [](Rect& r) { r.setRight(30); }, corners(10, 10, 30, 20)},
        {"setBottom", [](Rect& r) { r.setBottom(30); }, corners(10, 10, 20, 30)},
        {"setWidth", [](Rect& r) { r.setWidth(5); }, corners(10, 10, 14, 20)},
        {"setHeight", [](Rect& r) { r.setHeight(5); }, corners(10, 10, 20, 14)},
        {"setSize", [](Rect& r) { r.setSize(Size(1, 2)); }, corners(10, 10, 10, 11)},
        {"expand n", [](Rect& r) { r.expand(2); }, corners(8, 8, 22, 22)},
        {"expand top right bottom left", [](Rect& r) { r.expand(1, 2, 3, 4); }, corners(6, 9, 22, 23)},
        {"expand negative shrinks", [](Rect& r) { r.expand(-1, -1, -1, -1); }, corners(11, 11, 19, 19)},
        {"getExpanded", [](Rect& r) { r = r.getExpanded(-5); }, corners(15, 15, 15, 15)},
        {"clear", [](Rect& r) { r.clear(); }, corners(10, 10, 9, 9)},
    };
    for (const auto& c : cases) {
        Rect r = corners(10, 10, 20, 20);
        c.change(r);
        EXPECT_EQ(r, c.expected) << c.name << " gave " << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
    }

    // Clearing drops the extent but not the position: the result is null, yet it differs from a
    // default rectangle unless it started at (0, 0).
    Rect cleared = corners(10, 10, 20, 20);
    cleared.clear();
    EXPECT_TRUE(cleared.isNull());
    EXPECT_EQ(cleared.getTopLeft(), Point(10, 10));
}

// Each side is clamped on its own, so 50 x 2 becomes 20 x 10 with limits of 10 and 20. A minimum
// of 0 lets an empty side stay empty. clamp and clampSize must give the same answer.
TEST(Rect, ClampSizeKeepsTopLeft)
{
    struct Case
    {
        Rect rect;
        Size min;
        Size max;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {Rect(5, 5, 50, 2), {10, 10}, {20, 20}, Rect(5, 5, 20, 10)},
        {Rect(5, 5, 15, 15), {10, 10}, {20, 20}, Rect(5, 5, 15, 15)},
        {Rect(5, 5, 0, 0), {0, 3}, {100, 100}, Rect(5, 5, 0, 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.clampSize(c.min, c.max), c.expected);
        EXPECT_EQ(c.rect.clamp(c.min, c.max), c.expected);
    }
}

// The rectangle is shifted, not cut. In the first row the right edge has to land on 1023, so the
// left goes to 1023 - 299 = 724. If the rectangle is larger than the bounds, the left and top
// edges take precedence: the 2000-wide one starts at 0, where matching the right edges would put
// it at -976. Near the int limits the needed shift can exceed 32 bits, and a corner held at the
// limit then makes the rectangle narrower.
TEST(Rect, MoveInsideBounds)
{
    const Rect screen = corners(0, 0, 1023, 767);
    struct Case
    {
        const char* name;
        Rect rect;
        Rect bounds;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"past bottom right", Rect(900, 700, 300, 200), screen, Rect(724, 568, 300, 200)},
        {"past top left", Rect(-50, -10, 300, 200), screen, Rect(0, 0, 300, 200)},
        {"already inside", Rect(10, 10, 300, 200), screen, Rect(10, 10, 300, 200)},
        {"wider than bounds: left edge wins", Rect(500, 10, 2000, 100), screen, Rect(0, 10, 2000, 100)},
        {"taller than bounds: top edge wins", Rect(10, -500, 100, 2000), screen, Rect(10, 0, 100, 2000)},
        {"null rectangle stays", Rect(), screen, Rect()},
        {"null bounds change nothing", Rect(2000, 2000, 10, 10), Rect(), Rect(2000, 2000, 10, 10)},
        // Corners at the integer limits: the shift must not overflow, and a
        // corner pushed past the range is held at its end.
        {"right edge at the limit", corners(0, 0, INT_MAX, INT_MAX), screen, corners(0, 0, INT_MAX, INT_MAX)},
        {"limit-wide, pulled left", corners(10, 5, INT_MAX, 20), corners(-100, -100, -50, 767),
         corners(-100, 5, INT_MAX - 110, 20)},
        {"widest span, bounds to the left", corners(INT_MIN, 0, INT_MAX, 9), corners(-10, 0, -5, 767),
         corners(-10, 0, INT_MAX, 9)},
        {"left edge at the limit, bounds right", corners(INT_MIN, 0, INT_MIN + 9, 9), corners(INT_MAX - 99, 0, INT_MAX, 767),
         corners(INT_MAX - 99, 0, INT_MAX - 90, 9)},
    };
    for (const auto& c : cases) {
        // Moved on a copy, since the table is const and the call works in place.
        Rect r = c.rect;
        r.moveInside(c.bounds);
        EXPECT_EQ(r, c.expected) << c.name << " gave " << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2;
    }
}

// The flags are bits: 1 left, 2 right, 4 top, 8 bottom, 16 centred across, 32 centred down. A
// place needs one of each axis, such as 1 + 4 for the top left. Other sums, including a single bit
// or all six, must leave the rectangle untouched. Inside 100 x 50, the right side is 99 - 10 + 1 =
// 90. Centring matches cell 49 with the rectangle's own middle, 4 cells in, so x is 45.
TEST(Rect, AlignInActsOnlyForTheNineCombinations)
{
    const Rect outer = corners(0, 0, 99, 49);
    struct Case
    {
        int flags;
        Rect expected;
    };
    // A 10 x 6 rectangle starting at (30, 30).
    const std::vector<Case> cases = {
        {5, Rect(0, 0, 10, 6)},     // top-left
        {6, Rect(90, 0, 10, 6)},    // top-right
        {9, Rect(0, 44, 10, 6)},    // bottom-left
        {10, Rect(90, 44, 10, 6)},  // bottom-right
        {20, Rect(45, 0, 10, 6)},   // top centre
        {24, Rect(45, 44, 10, 6)},  // bottom centre
        {33, Rect(0, 22, 10, 6)},   // centre left
        {34, Rect(90, 22, 10, 6)},  // centre right
        {48, Rect(45, 22, 10, 6)},  // centre
        {3, Rect(30, 30, 10, 6)},   // left and right: no such place
        {0, Rect(30, 30, 10, 6)},
        {1, Rect(30, 30, 10, 6)},
        {63, Rect(30, 30, 10, 6)},
    };
    for (const auto& c : cases) {
        Rect r(30, 30, 10, 6);
        r.alignIn(outer, c.flags);
        EXPECT_EQ(r, c.expected) << "flags " << c.flags << " gave " << r.x1 << "," << r.y1 << "," << r.x2 << ","
                                 << r.y2;
    }
}

// The text holds position and size, not the two corners: corners (10, 20) to (14, 22) are written
// as "10 20 5 3". The default rectangle comes out as four zeros, its far corner of -1 not
// appearing.
TEST(RectText, WritesPositionAndSizeAndReadsItBack)
{
    const Rect r(10, 20, 5, 3);
    EXPECT_EQ(r.x2, 14);
    EXPECT_EQ(r.y2, 22);
    const std::string text = stdext::castOrThrow<std::string>(r);
    EXPECT_EQ(text, "10 20 5 3");
    EXPECT_EQ(stdext::castOrThrow<Rect>(text), r);
    EXPECT_EQ(stdext::castOrThrow<std::string>(Rect()), "0 0 0 0");
}

// Reading is stricter than the constructor. "2147483647 0 2 1" is refused, because its far corner
// would be one past the limit, whereas the constructor holds that corner at the end. With width 1
// the far corner is the limit itself and the text is accepted. Zero extents are fine, and blanks
// are allowed before a number but not after the last.
TEST(RectText, CastsAcceptExactlyFourIntegers)
{
    struct Case
    {
        std::string text;
        bool ok;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"10 20 5 3", true, Rect(10, 20, 5, 3)},
        {" -1\t-2 0 1", true, Rect(-1, -2, 0, 1)},
        {"10 20 5", false, {}},
        {"10 20 5 3 ", false, {}},
        {"10 20 5 3 7", false, {}},
        {"10 20 5 x", false, {}},
        {"2147483647 0 1 1", true, corners(2147483647, 0, 2147483647, 0)},
        {"2147483647 0 2 1", false, {}}, // the far corner would not fit
        {"0 -2147483648 1 -1", false, {}},
        {"0 0 2147483648 1", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        Rect r;
        EXPECT_EQ(stdext::stringToRect(c.text, r), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(r, c.expected) << "'" << c.text << "'";
        }
    }
    // castOrThrow reports the same kind of failure by exception.
    EXPECT_THROW(stdext::castOrThrow<Rect>(std::string("1 2")), stdext::cast_exception);
}

// Rectangles of different size at the same top left share a hash, so an equal hash must not be
// taken for an equal rectangle.
TEST(Rect, HashTakesOnlyTheTopLeftCorner)
{
    struct Case
    {
        Rect rect;
        uint64_t hash;
    };
    for (const Case& c : {Case{corners(0, 0, 5, 5), 0x192cecb53dull}, Case{corners(10, 20, 10, 20), 0x11839ff91full},
                          Case{corners(-1, -1, 0, 0), 0x1a1e193293ull},
                          Case{corners(2147483647, -2147483647 - 1, 0, 0), 0xffff9684e1e7e1ceull}})
        EXPECT_EQ(c.rect.hash(), c.hash) << c.rect.x1 << "," << c.rect.y1;
    // The default rectangle also starts at (0, 0), so it collides with any other placed there.
    EXPECT_EQ(corners(0, 0, 5, 5).hash(), Rect().hash());
}
