#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <type_traits>

#include "framework/core/Point.h"

// An extent. The default size (-1, -1) is the invalid size, distinct from the
// zero size of an empty rectangle.
template<typename T>
class TSize
{
public:
    // The two ways `scale` may fit a size into a target.
    enum ScaleMode : int { IgnoreAspectRatio = 0, KeepAspectRatio = 1 };

    constexpr TSize() = default;
    constexpr TSize(T width, T height) : m_width(width), m_height(height) {}
    constexpr explicit TSize(T n) : m_width(n), m_height(n) {}

    constexpr T width() const { return m_width; }
    constexpr T height() const { return m_height; }
    constexpr void setWidth(T width) { m_width = width; }
    constexpr void setHeight(T height) { m_height = height; }

    constexpr T getArea() const { return m_width * m_height; }

    constexpr TSize operator+(const TSize& other) const { return {m_width + other.m_width, m_height + other.m_height}; }
    constexpr TSize operator-(const TSize& other) const { return {m_width - other.m_width, m_height - other.m_height}; }

    // Each side through float, truncated toward zero as a point's coordinates are.
    constexpr TSize operator*(float factor) const
    {
        return {TPoint<T>::fromFloat(static_cast<float>(m_width) * factor),
                TPoint<T>::fromFloat(static_cast<float>(m_height) * factor)};
    }
    constexpr TSize operator/(float divisor) const
    {
        return {TPoint<T>::fromFloat(static_cast<float>(m_width) / divisor),
                TPoint<T>::fromFloat(static_cast<float>(m_height) / divisor)};
    }

    // Both sides 0 or more; the default size is not valid.
    constexpr bool isValid() const { return m_width >= 0 && m_height >= 0; }

    constexpr TPoint<T> asPoint() const { return {m_width, m_height}; }

    constexpr bool operator==(const TSize& other) const
    {
        return m_width == other.m_width && m_height == other.m_height;
    }
    constexpr bool operator!=(const TSize& other) const { return !(*this == other); }

    // Resizes in place to fit target; with KeepAspectRatio the proportions are
    // kept (integer arithmetic), otherwise, or when a side is zero, the size
    // becomes the target.
    constexpr void scale(const TSize& target, int mode)
    {
        if (mode != KeepAspectRatio || m_width == 0 || m_height == 0) {
            *this = target;
            return;
        }
        // Integer products are formed in 64 bits: large images must not
        // overflow, and the quotient that is kept always fits again.
        using Wide = std::conditional_t<std::is_integral_v<T>, int64_t, T>;
        const Wide fittedWidth = Wide{target.m_height} * m_width / m_height;
        if (fittedWidth <= target.m_width)
            *this = {static_cast<T>(fittedWidth), target.m_height};
        else
            *this = {target.m_width, static_cast<T>(Wide{target.m_width} * m_height / m_width)};
    }

private:
    T m_width = -1;
    T m_height = -1;
};

template<typename T>
std::ostream& operator<<(std::ostream& out, const TSize<T>& size)
{
    return out << size.width() << ' ' << size.height();
}

template<typename T>
std::istream& operator>>(std::istream& in, TSize<T>& size)
{
    T width{};
    T height{};
    if (in >> width >> height)
        size = TSize<T>(width, height);
    return in;
}

using Size = TSize<int>;
using SizeF = TSize<float>;
