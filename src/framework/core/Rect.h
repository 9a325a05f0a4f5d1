#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include "framework/core/Point.h"
#include "framework/core/Size.h"

// An axis-aligned rectangle of whole cells. Both corners are inclusive, so the
// width is x2 - x1 + 1, and the absent rectangle (0, 0, -1, -1) has size 0 x 0.
// Any four numbers form a rectangle; nothing is checked.
template<typename T>
class TRect
{
public:
    constexpr TRect() = default;
    constexpr TRect(T x, T y, T width, T height) : x1(x), y1(y), x2(farCorner(x, width)), y2(farCorner(y, height)) {}
    constexpr TRect(const TPoint<T>& topLeft, const TSize<T>& size)
        : TRect(topLeft.x, topLeft.y, size.width(), size.height())
    {}
    constexpr TRect(T x, T y, const TSize<T>& size) : TRect(x, y, size.width(), size.height()) {}
    constexpr TRect(const TPoint<T>& topLeft, T width, T height) : TRect(topLeft.x, topLeft.y, width, height) {}
    constexpr TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight)
        : x1(topLeft.x), y1(topLeft.y), x2(bottomRight.x), y2(bottomRight.y)
    {}

    constexpr T getLeft() const { return x1; }
    constexpr T getTop() const { return y1; }
    constexpr T getRight() const { return x2; }
    constexpr T getBottom() const { return y2; }
    constexpr T getWidth() const { return x2 - x1 + 1; }
    constexpr T getHeight() const { return y2 - y1 + 1; }
    constexpr TSize<T> getSize() const { return {getWidth(), getHeight()}; }

    constexpr TPoint<T> getTopLeft() const { return {x1, y1}; }
    constexpr TPoint<T> topRight() const { return {x2, y1}; }
    constexpr TPoint<T> bottomLeft() const { return {x1, y2}; }
    constexpr TPoint<T> getBottomRight() const { return {x2, y2}; }

    // getCenter halves the sum while the two single-axis centres halve the
    // extent; they differ by one for some negative coordinates.
    constexpr TPoint<T> getCenter() const { return {(x1 + x2) / 2, (y1 + y2) / 2}; }
    constexpr TPoint<T> topCenter() const { return {(x1 + x2) / 2, y1}; }
    constexpr TPoint<T> bottomCenter() const { return {(x1 + x2) / 2, y2}; }
    constexpr TPoint<T> centerLeft() const { return {x1, (y1 + y2) / 2}; }
    constexpr TPoint<T> centerRight() const { return {x2, (y1 + y2) / 2}; }
    constexpr T getHorizontalCenter() const { return (x2 - x1) / 2 + x1; }
    constexpr T getVerticalCenter() const { return (y2 - y1) / 2 + y1; }

    // Compared through x1 - 1, which cannot overflow once x2 < x1: a corner
    // at the integer limit is not the absent rectangle.
    constexpr bool isNull() const { return x2 < x1 && x1 - 1 == x2 && y2 < y1 && y1 - 1 == y2; }
    constexpr bool isEmpty() const { return x2 < x1 || y2 < y1; }
    constexpr bool isValid() const { return x1 <= x2 && y1 <= y2; }

    constexpr bool containsPoint(const TPoint<T>& p, bool insideOnly = false) const
    {
        if (insideOnly)
            return x1 < p.x && p.x < x2 && y1 < p.y && p.y < y2;
        return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2;
    }

    // Rectangles that share a single border cell intersect.
    constexpr bool intersects(const TRect& r) const { return !(r.x2 < x1 || x2 < r.x1 || r.y2 < y1 || y2 < r.y1); }

    constexpr bool operator==(const TRect& r) const { return x1 == r.x1 && y1 == r.y1 && x2 == r.x2 && y2 == r.y2; }
    constexpr bool operator!=(const TRect& r) const { return !(*this == r); }

    constexpr void setLeft(T x) { x1 = x; }
    constexpr void setTop(T y) { y1 = y; }
    constexpr void setRight(T x) { x2 = x; }
    constexpr void setBottom(T y) { y2 = y; }
    constexpr void setWidth(T width) { x2 = farCorner(x1, width); }
    constexpr void setHeight(T height) { y2 = farCorner(y1, height); }
    constexpr void setSize(const TSize<T>& size)
    {
        setWidth(size.width());
        setHeight(size.height());
    }

    constexpr void moveLeft(T x)
    {
        x2 += x - x1;
        x1 = x;
    }
    constexpr void moveTop(T y)
    {
        y2 += y - y1;
        y1 = y;
    }
    constexpr void moveRight(T x)
    {
        x1 += x - x2;
        x2 = x;
    }
    constexpr void moveBottom(T y)
    {
        y1 += y - y2;
        y2 = y;
    }
    constexpr void moveTo(T x, T y)
    {
        moveLeft(x);
        moveTop(y);
    }
    constexpr void moveTo(const TPoint<T>& p) { moveTo(p.x, p.y); }

    constexpr void moveHorizontalCenter(T x)
    {
        const T w = x2 - x1;
        x1 = x - w / 2;
        x2 = x1 + w;
    }
    constexpr void moveVerticalCenter(T y)
    {
        const T h = y2 - y1;
        y1 = y - h / 2;
        y2 = y1 + h;
    }
    constexpr void moveCenter(const TPoint<T>& p)
    {
        moveHorizontalCenter(p.x);
        moveVerticalCenter(p.y);
    }

    constexpr void moveTopLeft(const TPoint<T>& p)
    {
        moveLeft(p.x);
        moveTop(p.y);
    }
    constexpr void moveTopRight(const TPoint<T>& p)
    {
        moveRight(p.x);
        moveTop(p.y);
    }
    constexpr void moveBottomLeft(const TPoint<T>& p)
    {
        moveLeft(p.x);
        moveBottom(p.y);
    }
    constexpr void moveBottomRight(const TPoint<T>& p)
    {
        moveRight(p.x);
        moveBottom(p.y);
    }
    constexpr void moveTopCenter(const TPoint<T>& p)
    {
        moveHorizontalCenter(p.x);
        moveTop(p.y);
    }
    constexpr void moveBottomCenter(const TPoint<T>& p)
    {
        moveHorizontalCenter(p.x);
        moveBottom(p.y);
    }
    constexpr void moveCenterLeft(const TPoint<T>& p)
    {
        moveLeft(p.x);
        moveVerticalCenter(p.y);
    }
    constexpr void moveCenterRight(const TPoint<T>& p)
    {
        moveRight(p.x);
        moveVerticalCenter(p.y);
    }

    constexpr void translate(T dx, T dy)
    {
        x1 += dx;
        y1 += dy;
        x2 += dx;
        y2 += dy;
    }
    constexpr void translate(const TPoint<T>& p) { translate(p.x, p.y); }

    constexpr void expand(T n) { expand(n, n, n, n); }
    // Argument order is top, right, bottom, left; negative values shrink.
    constexpr void expand(T top, T right, T bottom, T left)
    {
        x1 -= left;
        y1 -= top;
        x2 += right;
        y2 += bottom;
    }
    [[nodiscard]] constexpr TRect getExpanded(T n) const { return TRect(TPoint<T>(x1 - n, y1 - n), TPoint<T>(x2 + n, y2 + n)); }

    constexpr void clear()
    {
        x2 = x1 - 1;
        y2 = y1 - 1;
    }

    [[nodiscard]] constexpr TRect intersection(const TRect& r) const
    {
        if (!intersects(r))
            return {};
        const T x = std::max(x1, r.x1);
        const T y = std::max(y1, r.y1);
        return {x, y, std::min(x2, r.x2) - x + 1, std::min(y2, r.y2) - y + 1};
    }

    // An empty operand is not skipped: its corners count like any others.
    [[nodiscard]] constexpr TRect united(const TRect& r) const
    {
        const T x = std::min(x1, r.x1);
        const T y = std::min(y1, r.y1);
        return {x, y, std::max(x2, r.x2) - x + 1, std::max(y2, r.y2) - y + 1};
    }

    [[nodiscard]] constexpr TRect clampSize(const TSize<T>& minSize, const TSize<T>& maxSize) const
    {
        return {x1, y1, std::min(maxSize.width(), std::max(minSize.width(), getWidth())),
                std::min(maxSize.height(), std::max(minSize.height(), getHeight()))};
    }
    [[nodiscard]] constexpr TRect clamp(const TSize<T>& minSize, const TSize<T>& maxSize) const
    {
        return clampSize(minSize, maxSize);
    }

    // Keeps a popup or dragged window inside bounds without resizing it; when
    // it is larger than bounds its left and top edges win. The shift is worked
    // out in a wider type and a corner pushed past the integer range is held
    // at its end, so a widget sized to the limit cannot overflow here.
    constexpr void moveInside(const TRect& bounds)
    {
        if (isNull() || bounds.isNull())
            return;
        shiftInside(x1, x2, bounds.x1, bounds.x2);
        shiftInside(y1, y2, bounds.y1, bounds.y2);
    }

    // Places this rectangle against r by alignment bits (left 1, right 2,
    // top 4, bottom 8, horizontal centre 16, vertical centre 32); combinations
    // other than the nine meaningful ones leave it where it is.
    constexpr void alignIn(const TRect& r, int flags)
    {
        switch (flags) {
        case 5: moveTopLeft(r.getTopLeft()); break;
        case 6: moveTopRight(r.topRight()); break;
        case 9: moveBottomLeft(r.bottomLeft()); break;
        case 10: moveBottomRight(r.getBottomRight()); break;
        case 20: moveTopCenter(r.topCenter()); break;
        case 24: moveBottomCenter(r.bottomCenter()); break;
        case 33: moveCenterLeft(r.centerLeft()); break;
        case 34: moveCenterRight(r.centerRight()); break;
        case 48: moveCenter(r.getCenter()); break;
        default: break;
        }
    }

    // h = 37, then h = h * 54059 ^ (c * 76963) for x1 and y1, the products in
    // wrapping 32-bit arithmetic and sign-extended: only the top-left enters.
    constexpr uint64_t hash() const
        requires std::is_integral_v<T>
    {
        const auto mix = [](uint64_t h, T c) {
            const auto product = static_cast<int32_t>(static_cast<uint32_t>(c) * 76963u);
            return h * 54059u ^ static_cast<uint64_t>(static_cast<int64_t>(product));
        };
        return mix(mix(37, x1), y1);
    }

    // Moves [lo, hi] by one shift so hi is at most bound2, then lo at least
    // bound1 (the low edge wins).
    static constexpr void shiftInside(T& lo, T& hi, T bound1, T bound2)
    {
        if constexpr (std::is_integral_v<T>) {
            static_assert(sizeof(T) < sizeof(int64_t), "the shift is worked out in 64 bits");
            int64_t shift = 0;
            if (bound2 < hi)
                shift = int64_t{bound2} - hi;
            if (int64_t{lo} + shift < bound1)
                shift = int64_t{bound1} - lo;
            const auto held = [](int64_t v) {
                return static_cast<T>(
                    std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
            };
            lo = held(lo + shift);
            hi = held(hi + shift);
        } else {
            if (bound2 < hi) {
                lo += bound2 - hi;
                hi = bound2;
            }
            if (lo < bound1) {
                hi += bound1 - lo;
                lo = bound1;
            }
        }
    }

    // start + extent - 1 without overflow: integer corners beyond the type's
    // range are held at its ends (a rectangle read from a document or a
    // script must not overflow).
    static constexpr T farCorner(T start, T extent)
    {
        if constexpr (std::is_integral_v<T>) {
            const int64_t corner = int64_t{start} + extent - 1;
            return static_cast<T>(
                std::clamp<int64_t>(corner, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        } else {
            return start + extent - 1;
        }
    }

    T x1 = 0;
    T y1 = 0;
    T x2 = -1;
    T y2 = -1;
};

template<typename T>
std::ostream& operator<<(std::ostream& out, const TRect<T>& rect)
{
    return out << rect.getLeft() << ' ' << rect.getTop() << ' ' << rect.getWidth() << ' ' << rect.getHeight();
}

template<typename T>
std::istream& operator>>(std::istream& in, TRect<T>& rect)
{
    T x{};
    T y{};
    T width{};
    T height{};
    if (in >> x >> y >> width >> height) {
        if constexpr (std::is_integral_v<T>) {
            // A far corner beyond the integer range is no rectangle.
            if (TRect<T>::farCorner(x, width) != int64_t{x} + width - 1
                || TRect<T>::farCorner(y, height) != int64_t{y} + height - 1) {
                in.setstate(std::ios::failbit);
                return in;
            }
        }
        rect = TRect<T>(x, y, width, height);
    }
    return in;
}

using Rect = TRect<int>;
using RectF = TRect<float>;

namespace stdext {

// Text "x y width height" to a rectangle; succeeds only when the whole text
// was read.
bool stringToRect(const std::string& in, Rect& out);

}
