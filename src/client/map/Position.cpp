/*
 * Does the arithmetic on map positions: offsets, floor changes, range tests, hashing and compass
 * directions. Offsets wrap silently, while floor changes go through the accepted-range helpers
 * first and leave the position alone when refused. The range tests bring the other position onto
 * this floor before comparing x and y. A direction comes from the angle between two positions, cut
 * into eight sectors of 45 degrees.
 */
#include "client/map/Position.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "client/core/GameConfig.h"

namespace {

// Coordinate arithmetic wraps like the 32-bit registers it was designed for,
// without the undefined behaviour of signed overflow.
int32_t wrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The low 32 bits of a product are the same for signed and unsigned operands, so negative
// coordinates still multiply correctly.
int32_t wrappingMultiply(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A new floor is judged as a signed byte, so a result that wrapped past 127
// counts as negative.
bool isAcceptedFloor(int newFloor)
{
    // Floor 0 raised by one gives -1, which becomes 255 and is judged as -1, so it is refused; 200
    // is judged as -56 and refused too.
    const auto judged = static_cast<int8_t>(static_cast<uint8_t>(newFloor));
    return judged >= 0 && judged <= g_gameConfig.getMapMaxZ();
}

// The upper bound is inclusive, one more than isWithinMapBounds allows, so a shift may end on
// 65535.
bool isAcceptedCoordinate(int64_t coordinate)
{
    return coordinate >= 0 && coordinate <= Position::InvalidCoordinate;
}

// Moves x and y by step and the floor by -step (up for a positive step); a move
// that would leave the accepted range changes nothing.
bool shiftAcrossFloors(Position& position, int step)
{
    // Summed in 64 bits so that a coordinate near the int32 limit cannot overflow before it is
    // judged. All three results are checked before the first is stored.
    const int64_t newX = int64_t{position.x} + step;
    const int64_t newY = int64_t{position.y} + step;
    const int newZ = position.z - step;
    if (!isAcceptedCoordinate(newX) || !isAcceptedCoordinate(newY) || !isAcceptedFloor(newZ))
        return false;
    position.x = static_cast<int32_t>(newX);
    position.y = static_cast<int32_t>(newY);
    position.z = static_cast<uint8_t>(newZ);
    return true;
}

}

bool Position::isWithinMapBounds() const
{
    // InvalidCoordinate itself is excluded, so the default position fails; z is unsigned and needs
    // no lower bound.
    return x >= 0 && x < InvalidCoordinate && y >= 0 && y < InvalidCoordinate && z <= g_gameConfig.getMapMaxZ();
}

Position Position::offsetBy(int32_t dx, int32_t dy, int32_t dz) const
{
    // The sum is narrowed to a byte: floor 0 with dz -1 becomes 255.
    return {wrappingAdd(x, dx), wrappingAdd(y, dy), static_cast<uint8_t>(z + dz)};
}

Position Position::operator+(const Position& other) const
{
    return {wrappingAdd(x, other.x), wrappingAdd(y, other.y), static_cast<uint8_t>(z + other.z)};
}

Position Position::neighbourInDirection(Zrc::Direction direction) const
{
    switch (direction) {
        case Zrc::North: return offsetBy(0, -1, 0);
        case Zrc::East: return offsetBy(1, 0, 0);
        case Zrc::South: return offsetBy(0, 1, 0);
        case Zrc::West: return offsetBy(-1, 0, 0);
        case Zrc::NorthEast: return offsetBy(1, -1, 0);
        case Zrc::SouthEast: return offsetBy(1, 1, 0);
        case Zrc::SouthWest: return offsetBy(-1, 1, 0);
        case Zrc::NorthWest: return offsetBy(-1, -1, 0);
        default: return *this;
    }
}

std::array<Position, 8> Position::getSurroundingPositions() const
{
    return {offsetBy(-1, -1, 0), offsetBy(-1, 0, 0), offsetBy(-1, 1, 0), offsetBy(0, -1, 0),
            offsetBy(0, 1, 0),   offsetBy(1, -1, 0), offsetBy(1, 0, 0),  offsetBy(1, 1, 0)};
}

bool Position::shiftFloor(int8_t n)
{
    return shiftAcrossFloors(*this, n);
}

bool Position::shiftFloorDown(int8_t n)
{
    // Negated as an int, so -128 becomes 128, which a signed byte could not hold.
    return shiftAcrossFloors(*this, -int{n});
}

// Changes z alone; unlike shiftFloor, x and y stay where they are.
bool Position::raiseFloor(int8_t n)
{
    if (!isAcceptedFloor(z - n))
        return false;
    z = static_cast<uint8_t>(z - n);
    return true;
}

bool Position::lowerFloor(int8_t n)
{
    if (!isAcceptedFloor(z + n))
        return false;
    z = static_cast<uint8_t>(z + n);
    return true;
}

double Position::distance(const Position& other) const
{
    const auto dx = static_cast<double>(int64_t{other.x} - x);
    const auto dy = static_cast<double>(int64_t{other.y} - y);
    return std::sqrt(dx * dx + dy * dy);
}

// For a centre on floor 7 and other on floor 5, the shift is 5 - 7 = -2, which takes 2 from x and
// y and adds 2 to z, giving floor 7. When the shift is refused, projected keeps other's own floor
// and the result is still true.
bool Position::projectOntoFloor(const Position& other, bool acrossFloors, Position& projected) const
{
    projected = other;
    if (other.z == z)
        return true;
    if (!acrossFloors)
        return false;
    // Whether the shift succeeded is judged by the caller.
    projected.shiftFloor(static_cast<int8_t>(static_cast<uint8_t>(other.z - z)));
    return true;
}

bool Position::isWithinRadius(const Position& other, uint16_t xRange, uint16_t yRange, bool acrossFloors) const
{
    Position projected;
    if (!projectOntoFloor(other, acrossFloors, projected))
        return false;
    // The floor comparison turns away a projection whose shift was refused. The differences are
    // taken in 64 bits, so distant coordinates cannot overflow.
    return std::abs(int64_t{x} - projected.x) <= xRange && std::abs(int64_t{y} - projected.y) <= yRange &&
           projected.z == z;
}

bool Position::isWithinBox(const Position& other, uint16_t left, uint16_t right, uint16_t top, uint16_t bottom,
                           bool acrossFloors) const
{
    Position projected;
    if (!projectOntoFloor(other, acrossFloors, projected))
        return false;
    // A refused projection compares the unshifted x and y: the floor is not checked.
    return int64_t{x} - left <= projected.x && projected.x <= int64_t{x} + right && int64_t{y} - top <= projected.y &&
           projected.y <= int64_t{y} + bottom;
}

Zrc::Direction Position::getDirectionTowards(const Position& other) const
{
    return getDirectionFromPos(*this, other);
}

std::string Position::toString() const
{
    return fmt::format("{},{},{}", x, y, z);
}

std::size_t Position::Hasher::operator()(const Position& position) const
{
    // Computes (x * 8192 + y) * 16 + z: position 1,2,3 gives 8194 * 16 + 3 = 131107.
    const int32_t hash =
        wrappingAdd(wrappingMultiply(wrappingAdd(wrappingMultiply(position.x, 8192), position.y), 16), position.z);
    return static_cast<std::size_t>(static_cast<int64_t>(hash));
}

double getAngleFromPos(const Position& from, const Position& to)
{
    const int64_t dx = int64_t{to.x} - from.x;
    const int64_t dy = int64_t{to.y} - from.y;
    // Needs its own answer, because atan2(0, 0) would give 0, the same as due east.
    if (dx == 0 && dy == 0)
        return -1.0;
    // Negated as an integer: a negative zero would turn due west into -pi.
    double angle = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
    // atan2 answers between -pi and pi, so the southern half is negative: due south, -pi/2,
    // becomes 3 pi/2.
    if (angle < 0)
        angle += static_cast<double>(static_cast<float>(2 * std::numbers::pi));
    return angle;
}

Zrc::Direction getDirectionFromPos(const Position& from, const Position& to)
{
    // The factor is formed in single precision; the sector borders depend on it.
    constexpr float radiansToDegrees = 180.0f / std::numbers::pi_v<float>;
    // Equal positions give -1 radian, about -57 degrees, which the first test below takes as east.
    const double degrees = getAngleFromPos(from, to) * static_cast<double>(radiansToDegrees);

    // East straddles 0 degrees and so joins both ends of the circle. The later tests rely on their
    // order and need just an upper border: one square east and one north is 45 degrees,
    // north-east.
    if (degrees >= 337.5 || degrees < 22.5)
        return Zrc::East;
    if (degrees < 67.5)
        return Zrc::NorthEast;
    if (degrees < 112.5)
        return Zrc::North;
    if (degrees < 157.5)
        return Zrc::NorthWest;
    if (degrees < 202.5)
        return Zrc::West;
    if (degrees < 247.5)
        return Zrc::SouthWest;
    if (degrees < 292.5)
        return Zrc::South;
    if (degrees < 337.5)
        return Zrc::SouthEast;
    return Zrc::InvalidDirection;
}
