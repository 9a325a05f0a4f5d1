#pragma once

#include <concepts>
#include <limits>

namespace stdext {

// A floating-point value truncated toward zero into an integer type. Values
// beyond the type's range give its nearest end and NaN gives 0, where a plain
// conversion would be undefined.
template<std::integral T, std::floating_point F>
constexpr T saturatingTruncate(F value)
{
    constexpr F lowest = static_cast<F>(std::numeric_limits<T>::min()); // 0 or a power of two: exact
    // One past the maximum, a power of two and therefore exact in F.
    constexpr F pastHighest = static_cast<F>(std::numeric_limits<T>::max() / 2 + 1) * F(2);
    if (value != value)
        return 0;
    if (value < lowest)
        return std::numeric_limits<T>::min();
    if (value >= pastHighest)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}
