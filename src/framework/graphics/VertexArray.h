#pragma once

#include "framework/core/Point.h"
#include "framework/core/Rect.h"

#include <cstddef>
#include <vector>

// A list of 2-D vertices as x, y float pairs, handed to GL as a client-side
// array. Rectangles have inclusive corners: the quad of one spans x1 .. x2 + 1,
// so that a rectangle of width w covers exactly w pixels.
class VertexArray
{
public:
    explicit VertexArray(size_t capacity = 64) { m_values.reserve(capacity); }

    void addRect(const Rect& rect)
    {
        const auto [left, top, right, bottom] = edges(rect);
        addSix(left, top, right, top, left, bottom, left, bottom, right, top, right, bottom);
    }
    // Float corners, inclusive in the same way: the quad spans x1 .. x2 + 1.
    void addRect(const RectF& rect) { addSix(rect.x1, rect.y1, rect.x2 + 1, rect.y1, rect.x1, rect.y2 + 1, rect.x1, rect.y2 + 1, rect.x2 + 1, rect.y1, rect.x2 + 1, rect.y2 + 1); }
    void addHorizontallyFlippedRect(const Rect& rect)
    {
        const auto [left, top, right, bottom] = edges(rect);
        addSix(right, top, left, top, right, bottom, right, bottom, left, top, left, bottom);
    }
    void addVerticallyFlippedRect(const Rect& rect)
    {
        const auto [left, top, right, bottom] = edges(rect);
        addSix(left, bottom, right, bottom, left, top, left, top, right, bottom, right, top);
    }
    void addTriangle(const Point& a, const Point& b, const Point& c)
    {
        m_values.insert(m_values.end(),
                        {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                         static_cast<float>(b.y), static_cast<float>(c.x), static_cast<float>(c.y)});
    }
    void append(const VertexArray& other)
    {
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
    }
    // Keeps the capacity: buffers are reused from frame to frame.
    void clear() { m_values.clear(); }

    size_t size() const { return m_values.size(); }
    int vertexCount() const { return static_cast<int>(m_values.size() / 2); }
    const float* data() const { return m_values.data(); }

private:
    struct Edges
    {
        float left, top, right, bottom;
    };
    static Edges edges(const Rect& rect)
    {
        return {static_cast<float>(rect.getLeft()), static_cast<float>(rect.getTop()),
                static_cast<float>(rect.getRight() + 1), static_cast<float>(rect.getBottom() + 1)};
    }
    void addSix(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float x5, float y5,
                float x6, float y6)
    {
        m_values.insert(m_values.end(), {x1, y1, x2, y2, x3, y3, x4, y4, x5, y5, x6, y6});
    }

    std::vector<float> m_values;
};
