#pragma once

#include <cstdint>

namespace Zrc {

// Compass directions. The straight ones come first and the diagonals after
// them: step costs and walking times tell them apart by that split.
enum Direction : uint8_t
{
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
    InvalidDirection = 8,
};

}
