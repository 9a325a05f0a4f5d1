#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "client/map/Direction.h"

// A map coordinate: x grows eastwards, y southwards, and z is the floor, 0 the
// highest. The default position is the invalid one, which marks "no position".
class Position
{
public:
    Position() = default;
    Position(int32_t x, int32_t y, uint8_t z) : x(x), y(y), z(z) {}

    // False only for the invalid position (65535, 65535, 255).
    bool isDefined() const { return x != InvalidCoordinate || y != InvalidCoordinate || z != InvalidFloor; }
    // Where map storage accepts a position: below 65535 on both axes and not
    // deeper than the configured deepest floor.
    bool isWithinMapBounds() const;

    // New positions; z wraps modulo 256 and nothing is bounds-checked.
    Position offsetBy(int32_t dx, int32_t dy, int32_t dz) const;
    Position operator+(const Position& other) const;
    // Any value outside 0..7 gives an unchanged copy.
    Position neighbourInDirection(Zrc::Direction direction) const;
    static bool isDiagonalDirection(Zrc::Direction direction) { return direction >= Zrc::NorthEast && direction <= Zrc::NorthWest; }
    // The eight neighbours on this floor, column by column from the north-west.
    std::array<Position, 8> getSurroundingPositions() const;

    // Floor changes: on success the position moves and true is returned; a
    // refused change leaves it as it was. The shift forms move x and y with the
    // floor, as a floor above is seen one square up and one square left.
    bool shiftFloor(int8_t n = 1);
    bool shiftFloorDown(int8_t n = 1);
    bool raiseFloor(int8_t n = 1);
    bool lowerFloor(int8_t n = 1);

    // Straight-line distance on the plane; z is ignored.
    double distance(const Position& other) const;
    // Whether other lies within the ranges around this centre. A position on
    // another floor counts only acrossFloors, projected onto this floor.
    bool isWithinRadius(const Position& other, uint16_t xRange, uint16_t yRange, bool acrossFloors) const;
    bool isWithinBox(const Position& other, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom,
                     bool acrossFloors) const;
    Zrc::Direction getDirectionTowards(const Position& other) const;

    // "x,y,z".
    std::string toString() const;

    bool operator==(const Position& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator!=(const Position& other) const { return !(*this == other); }

    // Neighbouring squares give values that differ little in their low bits,
    // and absl's tables use a hash as they are given: key those by the
    // default absl::Hash, which mixes this value (AbslHashValue below).
    struct Hasher
    {
        std::size_t operator()(const Position& position) const;
    };
    template<typename State>
    friend State AbslHashValue(State state, const Position& position)
    {
        return State::combine(std::move(state), Hasher{}(position));
    }

    static constexpr int32_t InvalidCoordinate = 65535;
    static constexpr uint8_t InvalidFloor = 255;

    int32_t x = InvalidCoordinate;
    int32_t y = InvalidCoordinate;
    uint8_t z = InvalidFloor;

private:
    // The copy of other that the range tests compare: unchanged on this floor,
    // projected onto it from another floor; nothing when other is on another
    // floor and floors are not crossed.
    bool projectOntoFloor(const Position& other, bool acrossFloors, Position& projected) const;
};

// The angle from one position to another, counter-clockwise from east, in
// [0, 2 pi); -1 when both share x and y.
double getAngleFromPos(const Position& from, const Position& to);
// The compass direction of that angle; positions that share x and y give east.
Zrc::Direction getDirectionFromPos(const Position& from, const Position& to);
