#include "framework/sound/MapPosition.h"

#include <cmath>

double MapPosition::distance(const MapPosition& other) const
{
    // In 64 bits: the difference of two 32-bit coordinates may not fit in 32.
    const auto dx = static_cast<double>(int64_t{other.x} - x);
    const auto dy = static_cast<double>(int64_t{other.y} - y);
    return std::sqrt(dx * dx + dy * dy);
}
