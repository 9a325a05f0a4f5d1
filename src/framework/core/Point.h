#pragma once

#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

#include "framework/core/stdext/Saturate.h"

// A position or an offset. The integer form is the common one; the float form
// serves particles and creature movement.
template<typename T>
class TPoint
{
public:
    T x{};
    T y{};

    constexpr TPoint() = default;
    constexpr TPoint(T x, T y) : x(x), y(y) {}
    constexpr explicit TPoint(T n) : x(n), y(n) {}

    constexpr TPoint operator-() const { return {static_cast<T>(-x), static_cast<T>(-y)}; }

    constexpr TPoint operator+(const TPoint& other) const { return {x + other.x, y + other.y}; }
    constexpr TPoint operator-(const TPoint& other) const { return {x - other.x, y - other.y}; }
    constexpr TPoint& operator+=(const TPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    constexpr TPoint& operator-=(const TPoint& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }

    constexpr TPoint operator+(T n) const { return {x + n, y + n}; }
    constexpr TPoint operator-(T n) const { return {x - n, y - n}; }
    constexpr TPoint& operator-=(T n)
    {
        x -= n;
        y -= n;
        return *this;
    }

    // Integer coordinates go through float and come back truncated toward zero.
    constexpr TPoint operator*(float factor) const { return {scaled(x, factor), scaled(y, factor)}; }
    constexpr TPoint operator/(float divisor) const
    {
        return {fromFloat(static_cast<float>(x) / divisor), fromFloat(static_cast<float>(y) / divisor)};
    }
    constexpr TPoint& operator*=(float factor) { return *this = *this * factor; }

    // Component-wise product (float points only: particle sizes and velocities).
    constexpr TPoint operator*(const TPoint& other) const
        requires std::is_floating_point_v<T>
    {
        return {x * other.x, y * other.y};
    }

    // NaN coordinates compare unequal, as floats do.
    constexpr bool operator==(const TPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const TPoint& other) const { return !(*this == other); }

    constexpr bool isNull() const { return x == 0 && y == 0; }

    float getLength() const
    {
        if constexpr (std::is_integral_v<T>) {
            // Squares are summed in 64 bits so that far-off points cannot overflow.
            const int64_t sum = int64_t{x} * x + int64_t{y} * y;
            return std::sqrt(static_cast<float>(sum));
        } else {
            return std::sqrt(static_cast<float>(x * x + y * y));
        }
    }

    // Converts between scaled and unscaled interface coordinates.
    TPoint scale(float factor)
    {
        if (factor != 1.0f) {
            const float k = 1.0f - 1.0f / factor;
            x = fromFloat(static_cast<float>(x) - static_cast<float>(x) * k);
            y = fromFloat(static_cast<float>(y) - static_cast<float>(y) * k);
        }
        return *this;
    }

    // (x + 105) * 15 + y in wrapping 32-bit arithmetic, sign-extended: the
    // point's share of the draw hashes.
    constexpr uint64_t hash() const
        requires std::is_integral_v<T>
    {
        const auto wrapped = static_cast<int32_t>((static_cast<uint32_t>(x) + 105u) * 15u + static_cast<uint32_t>(y));
        return static_cast<uint64_t>(static_cast<int64_t>(wrapped));
    }

    // Integer coordinates come back from float truncated toward zero, and
    // saturated where the float lies beyond the integer range.
    static constexpr T fromFloat(float value)
    {
        if constexpr (std::is_integral_v<T>)
            return stdext::saturatingTruncate<T>(value);
        else
            return value;
    }

private:
    static constexpr T scaled(T value, float factor) { return fromFloat(static_cast<float>(value) * factor); }
};

template<typename T>
std::ostream& operator<<(std::ostream& out, const TPoint<T>& point)
{
    return out << point.x << ' ' << point.y;
}

template<typename T>
std::istream& operator>>(std::istream& in, TPoint<T>& point)
{
    T x{};
    T y{};
    if (in >> x >> y) {
        point.x = x;
        point.y = y;
    }
    return in;
}

using Point = TPoint<int>;
using PointF = TPoint<float>;
