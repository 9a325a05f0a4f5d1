/*
 * Pins down the behaviour of Position, a tile coordinate with signed x and y and a floor that
 * wraps at 256: its sentinel, map limits, neighbours, floor changes, range tests, angles, text and
 * hash. Many tests walk a local table of inputs and expected results, usually with SCOPED_TRACE so
 * that a failure names its row. No state is shared between tests, so they can run in any order.
 * Throughout, y grows southwards and a smaller floor number is higher up, and the expected values
 * depend on both conventions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <ostream>

#include "client/map/Position.h"

#include <absl/hash/hash.h>

// GoogleTest finds this by argument-dependent lookup when an assertion fails, so it has to stay in
// Position's own namespace. Moving it into the unnamed namespace below would hide it from that
// lookup.
void PrintTo(const Position& position, std::ostream* out)
{
    *out << "(" << position.toString() << ")";
}

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

TEST(Position, DefinednessAndMapBounds)
{
    struct Case
    {
        Position position;
        bool defined;
        bool withinBounds;
    };
    // The undefined value is the exact triple 65535,65535,255, which is also what the default
    // constructor yields; changing a single component, as in 65535,0,255, makes the position
    // defined. Being defined says nothing about the map: x and y must lie in 0..65534 and the
    // floor in 0..15, so 65534,65534,15 is the last square inside.
    const Case cases[] = {
        {Position(), false, false},
        {Position(65535, 65535, 255), false, false},
        {Position(65535, 0, 255), true, false},
        {Position(65535, 65535, 7), true, false},
        {Position(0, 0, 0), true, true},
        {Position(65534, 65534, 15), true, true},
        {Position(65534, 65534, 16), true, false},
        {Position(-1, 10, 7), true, false},
        {Position(10, 65535, 7), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.toString());
        EXPECT_EQ(c.position.isDefined(), c.defined);
        EXPECT_EQ(c.position.isWithinMapBounds(), c.withinBounds);
    }
}

TEST(Position, EqualityComparesAllThreeComponents)
{
    const Position base(10, 20, 7);
    EXPECT_EQ(base, Position(10, 20, 7));
    EXPECT_NE(base, Position(11, 20, 7));
    EXPECT_NE(base, Position(10, 21, 7));
    EXPECT_NE(base, Position(10, 20, 8));
    // Exercises operator!= on equal operands, the outcome that the EXPECT_NE lines cannot show.
    EXPECT_FALSE(base != Position(10, 20, 7));
}

TEST(Position, NeighbourInEachDirection)
{
    const Position centre(100, 200, 7);
    // Directions 0 to 3 are the straight steps north, east, south and west; 4 to 7 are the
    // diagonals NE, SE, SW and NW. Values past 7 count as not diagonal and give back the centre
    // unchanged.
    const struct
    {
        int direction;
        Position expected;
        bool diagonal;
    } cases[] = {
        {0, {100, 199, 7}, false}, {1, {101, 200, 7}, false}, {2, {100, 201, 7}, false},
        {3, {99, 200, 7}, false},  {4, {101, 199, 7}, true},  {5, {101, 201, 7}, true},
        {6, {99, 201, 7}, true},   {7, {99, 199, 7}, true},   {8, centre, false},
        {9, centre, false},        {255, centre, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        const auto direction = static_cast<Zrc::Direction>(c.direction);
        EXPECT_EQ(centre.neighbourInDirection(direction), c.expected);
        EXPECT_EQ(Position::isDiagonalDirection(direction), c.diagonal);
    }
    EXPECT_EQ(centre, Position(100, 200, 7)) << "the receiver is left alone";
}

TEST(Position, OffsetsWrapTheFloorModulo256)
{
    // The floor is reduced modulo 256 instead of being clamped or refused: 250 + 10 = 260 becomes
    // 4, 3 - 5 = -2 becomes 254, and 200 + 100 = 300 becomes 44. In the last row x wraps from the
    // largest int32_t to the smallest, so the addition must not rely on signed overflow, which is
    // undefined in C++.
    const struct
    {
        Position result;
        Position expected;
    } cases[] = {
        {Position(5, 6, 7).offsetBy(-10, 4, 2), {-5, 10, 9}},
        {Position(5, 6, 250).offsetBy(0, 0, 10), {5, 6, 4}},
        {Position(5, 6, 3).offsetBy(0, 0, -5), {5, 6, 254}},
        {Position(1, 2, 200) + Position(3, 4, 100), {4, 6, 44}},
        {Position(std::numeric_limits<int32_t>::max(), 0, 0).offsetBy(1, 0, 0),
         {std::numeric_limits<int32_t>::min(), 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected);
}

TEST(Position, SurroundingPositionsInFixedOrderWithoutTheReceiver)
{
    const Position origin(0, 0, 7);
    const auto around = origin.getSurroundingPositions();
    // ElementsAre checks order as well as content: x runs from -1 to 1 in the outer position and y
    // from -1 to 1 within it, with the centre skipped.
    EXPECT_THAT(around, ElementsAre(Position(-1, -1, 7), Position(-1, 0, 7), Position(-1, 1, 7), Position(0, -1, 7),
                                    Position(0, 1, 7), Position(1, -1, 7), Position(1, 0, 7), Position(1, 1, 7)));
    EXPECT_THAT(around, Not(Contains(origin)));
}

TEST(Position, FloorChangesMoveOrRefuseWithoutChange)
{
    enum Operation { Shift, ShiftDown, Raise, Lower };
    // Shifting up n floors adds n to x and y and subtracts n from the floor, so 100,100,7 by 7
    // gives 107,107,0; shifting down does the reverse. Raise and lower change the floor alone. A
    // negative count reverses the direction, and the limits still hold: raising 15 by -1 would
    // reach 16 and is refused.
    const struct
    {
        const char* name;
        Operation operation;
        Position start;
        int8_t n;
        bool accepted;
        Position expected;
    } cases[] = {
        {"one floor up, seen up and left", Shift, {100, 100, 7}, 1, true, {101, 101, 6}},
        {"nothing above floor 0", Shift, {100, 100, 0}, 1, false, {}},
        {"a negative count moves down", Shift, {100, 100, 7}, -1, true, {99, 99, 8}},
        {"65535 itself is accepted", Shift, {65534, 65534, 7}, 1, true, {65535, 65535, 6}},
        {"beyond 65535 is refused", Shift, {65535, 5, 7}, 1, false, {}},
        {"up many floors", Shift, {100, 100, 7}, 7, true, {107, 107, 0}},
        {"x would be negative", ShiftDown, {0, 5, 7}, 1, false, {}},
        {"below the deepest floor", ShiftDown, {5, 5, 15}, 1, false, {}},
        {"two floors down", ShiftDown, {5, 5, 7}, 2, true, {3, 3, 9}},
        {"raise from floor 0", Raise, {5, 5, 0}, 1, false, {}},
        {"raise three", Raise, {5, 5, 7}, 3, true, {5, 5, 4}},
        {"raise by a negative count past the deepest floor", Raise, {5, 5, 15}, -1, false, {}},
        {"lower from the deepest floor", Lower, {5, 5, 15}, 1, false, {}},
        {"lower onto the deepest floor", Lower, {5, 5, 14}, 1, true, {5, 5, 15}},
        {"lower by the most negative count", Lower, {5, 5, 7}, -128, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The operations modify their receiver, so each row works on a copy and keeps c.start for
        // the comparison after a refusal.
        Position position = c.start;
        bool accepted = false;
        switch (c.operation) {
            case Shift: accepted = position.shiftFloor(c.n); break;
            case ShiftDown: accepted = position.shiftFloorDown(c.n); break;
            case Raise: accepted = position.raiseFloor(c.n); break;
            case Lower: accepted = position.lowerFloor(c.n); break;
        }
        EXPECT_EQ(accepted, c.accepted);
        // A refused call must leave the position exactly as it was, with no half-applied x or y.
        // The {} in the refused rows is therefore never compared.
        EXPECT_EQ(position, c.accepted ? c.expected : c.start);
    }
}

TEST(Position, DistanceIgnoresTheFloor)
{
    // A 3-4-5 triangle across seven floors still measures 5, and swapping the ends makes no
    // difference.
    EXPECT_DOUBLE_EQ(Position(0, 0, 7).distance(Position(3, 4, 0)), 5.0);
    EXPECT_DOUBLE_EQ(Position(3, 4, 0).distance(Position(0, 0, 7)), 5.0);
    EXPECT_DOUBLE_EQ(Position(9, 9, 9).distance(Position(9, 9, 1)), 0.0);
    // Far-apart coordinates do not overflow.
    EXPECT_DOUBLE_EQ(Position(std::numeric_limits<int32_t>::min(), 0, 7)
                         .distance(Position(std::numeric_limits<int32_t>::max(), 0, 7)),
                     4294967295.0);
}

TEST(Position, RangeTestsProjectOtherFloors)
{
    // With acrossFloors set, the other position is first shifted diagonally onto the centre's
    // floor 6. From floor 7, 100,100 becomes 101,101; from floor 5 it becomes 99,99. Without the
    // flag, a different floor is enough to fail.
    const Position centre(100, 100, 6);
    const struct
    {
        const char* name;
        Position other;
        uint16_t xRange, yRange;
        bool acrossFloors;
        bool within;
    } radius[] = {
        {"same square", {100, 100, 6}, 0, 0, false, true},
        {"edge of the ranges", {103, 98, 6}, 3, 2, false, true},
        {"one past x", {104, 100, 6}, 3, 2, false, false},
        {"one past y", {100, 97, 6}, 3, 2, false, false},
        {"another floor without crossing", {100, 100, 7}, 5, 5, false, false},
        {"deeper floor projected to 101,101", {100, 100, 7}, 0, 0, true, false},
        {"deeper floor within one", {100, 100, 7}, 1, 1, true, true},
        {"higher floor projected to 99,99", {100, 100, 5}, 1, 1, true, true},
        {"a refused projection is never within", {2, 2, 0}, 200, 200, true, false},
    };
    for (const auto& c : radius) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centre.isWithinRadius(c.other, c.xRange, c.yRange, c.acrossFloors), c.within);
    }

    // Each side has its own inclusive limit. The two methods differ when projection is refused:
    // bringing 2,2,0 down six floors would give x = -4. isWithinRadius then answers false even for
    // ranges of 200, while isWithinBox goes on with the unshifted 2,2, which lies 100 - 2 = 98 to
    // the left and above; a left limit of 98 passes and 97 fails.
    const struct
    {
        const char* name;
        Position other;
        uint16_t left, right, top, bottom;
        bool acrossFloors;
        bool within;
    } box[] = {
        {"inside", {99, 102, 6}, 1, 0, 0, 2, false, true},
        {"left edge", {98, 100, 6}, 2, 0, 0, 0, false, true},
        {"past the left", {97, 100, 6}, 2, 9, 9, 9, false, false},
        {"past the right", {103, 100, 6}, 9, 2, 9, 9, false, false},
        {"past the top", {100, 97, 6}, 9, 9, 2, 9, false, false},
        {"past the bottom", {100, 103, 6}, 9, 9, 9, 2, false, false},
        {"another floor without crossing", {100, 100, 7}, 9, 9, 9, 9, false, false},
        {"deeper floor projected", {100, 100, 7}, 0, 1, 0, 1, true, true},
        {"deeper floor projected outside", {100, 100, 7}, 1, 0, 1, 0, true, false},
        {"a refused projection compares x and y only", {2, 2, 0}, 98, 0, 98, 0, true, true},
        {"unshifted x and y outside", {2, 2, 0}, 97, 0, 98, 0, true, false},
    };
    for (const auto& c : box) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centre.isWithinBox(c.other, c.left, c.right, c.top, c.bottom, c.acrossFloors), c.within);
    }
}

TEST(Position, AngleBetweenPositions)
{
    const Position from(0, 0, 7);
    // Angles are in radians, counterclockwise from east, with north at pi/2 because y grows
    // downwards. Equal x and y give -1 whatever the floors. The value for south lies about 1.7e-7
    // above 3*pi/2, far outside the 4 ULPs that EXPECT_DOUBLE_EQ tolerates, so it cannot be
    // replaced by that expression.
    const struct
    {
        Position to;
        double angle;
    } cases[] = {
        {{0, 0, 7}, -1.0},
        {{0, 0, 3}, -1.0},
        {{1, 0, 7}, 0.0},
        {{0, -1, 7}, std::numbers::pi / 2},
        {{-1, 0, 7}, std::numbers::pi},
        {{0, 1, 7}, 4.71238915523025},
        {{1, -1, 7}, std::numbers::pi / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toString());
        EXPECT_DOUBLE_EQ(getAngleFromPos(from, c.to), c.angle);
    }
}

TEST(Position, DirectionBetweenPositions)
{
    const Position from(10, 10, 7);
    // The angle is matched to the closest of eight directions, not to the signs of dx and dy.
    // Going 10 east and 4 south is about 22 degrees off east and stays East, while 10 east and 6
    // north is about 31 degrees and becomes NorthEast. Identical x and y yield East, even on
    // another floor.
    const struct
    {
        Position to;
        Zrc::Direction direction;
    } cases[] = {
        {{10, 10, 7}, Zrc::East},      {{10, 10, 2}, Zrc::East},      {{11, 9, 7}, Zrc::NorthEast},
        {{10, 20, 7}, Zrc::South},     {{9, 10, 7}, Zrc::West},       {{20, 9, 7}, Zrc::East},
        {{20, 4, 7}, Zrc::NorthEast},  {{12, 5, 7}, Zrc::North},      {{5, 5, 7}, Zrc::NorthWest},
        {{0, 18, 7}, Zrc::SouthWest},  {{14, 20, 7}, Zrc::South},     {{17, 15, 7}, Zrc::SouthEast},
        {{20, 14, 7}, Zrc::East},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toString());
        EXPECT_EQ(getDirectionFromPos(from, c.to), c.direction);
        EXPECT_EQ(from.getDirectionTowards(c.to), c.direction);
    }
    // Round trip: stepping to a neighbour and asking for the direction back must return the same
    // value. The loop relies on the enumerators from North to NorthWest being consecutive.
    for (int d = Zrc::North; d <= Zrc::NorthWest; ++d) {
        const auto direction = static_cast<Zrc::Direction>(d);
        EXPECT_EQ(from.getDirectionTowards(from.neighbourInDirection(direction)), direction) << d;
    }
}

TEST(Position, TextForm)
{
    EXPECT_EQ(Position(32000, 31500, 7).toString(), "32000,31500,7");
    // Negative coordinates keep their sign, and the floor appears as a decimal number, not as a
    // character.
    EXPECT_EQ(Position(-1, 0, 255).toString(), "-1,0,255");
    EXPECT_EQ(Position().toString(), "65535,65535,255");
}

TEST(Position, HashFollowsTheWrappingFormula)
{
    // The formula is (x * 8192 + y) * 16 + floor in 32 bits, sign-extended to size_t. For 1,2,3
    // that is 8194 * 16 + 3 = 131107. For 65535,65535,255 the full result 8590852335 drops two
    // multiples of 2^32 and leaves 917743.
    const struct
    {
        Position position;
        std::size_t hash;
    } cases[] = {
        {{1, 2, 3}, 131107},
        {{0, 0, 0}, 0},
        {{-1, 0, 0}, static_cast<std::size_t>(int64_t{-131072})},
        // 16384 x 8192 x 16 is 2^31: wraps to the lowest int and widens with its sign.
        {{16384, 0, 0}, static_cast<std::size_t>(int64_t{std::numeric_limits<int32_t>::min()})},
        {{65535, 65535, 255}, 917743},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position.toString());
        EXPECT_EQ(Position::Hasher{}(c.position), c.hash);
    }
}

TEST(Position, TablesKeyedByPositionSpreadAScreenOfSquares)
{
    // absl's tables pick the slot and a 7-bit tag from the hash as given;
    // the plain value of these squares varies in the tag's bits by 8 values only.
    std::set<std::size_t> tags;
    std::set<std::size_t> slots;
    for (int y = 94; y <= 107; ++y)
        for (int x = 92; x <= 109; ++x) {
            // In the plain formula x is multiplied by 131072, or 2^17, so it cannot affect the 17
            // low bits that the tag and slot masks read. Going through absl::Hash is what lets x
            // influence them.
            const std::size_t hash = absl::Hash<Position>{}(Position(x, y, 7));
            tags.insert(hash & 127);
            slots.insert((hash >> 7) & 1023);
        }
    // 252 squares: mixed, they take some 80 tags and 200 slots; unmixed, 8
    // tags and 2 slots.
    EXPECT_GT(tags.size(), 40u);
    // Both limits sit well below the usual counts because absl::Hash results may differ from one
    // run of the program to the next, so exact numbers cannot be asserted.
    EXPECT_GT(slots.size(), 120u);
}

}
