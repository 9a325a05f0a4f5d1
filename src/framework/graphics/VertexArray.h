#pragma once

#include "framework/core/Point.h"
#include "framework/core/Rect.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A list of 2-D vertices as x, y float pairs, handed to GL as a client-side
// array. Rectangles have inclusive corners: the quad of one spans x1 .. x2 + 1,
// so that a rectangle of width w covers exactly w pixels.
class VertexArray
{
public:
    explicit VertexArray(size_t capacity = 64) { reserve(capacity); }
    VertexArray(const VertexArray& other) { *this = other; }
    VertexArray& operator=(const VertexArray& other)
    {
        if (this != &other) {
            m_size = 0;
            reserve(other.m_size);
            copyIn(other.m_values.get(), other.m_size);
        }
        return *this;
    }
    VertexArray(VertexArray&& other) noexcept
        : m_values(std::move(other.m_values)), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_size = other.m_capacity = 0;
    }
    VertexArray& operator=(VertexArray&& other) noexcept
    {
        m_values = std::move(other.m_values);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_size = other.m_capacity = 0;
        return *this;
    }

    [[gnu::always_inline]] void addRect(const Rect& rect)
    {
#if defined(__SSE2__)
        static_assert(sizeof(Rect) == 4 * sizeof(int));
        addRect(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&rect)));
#else
        addRectByEdges(rect);
#endif
    }
    // addRect without lanes: the only one where they are missing, built
    // everywhere so that tests hold the two together.
    void addRectByEdges(const Rect& rect)
    {
        const auto [left, top, right, bottom] = edges(rect);
        addSix(left, top, right, top, left, bottom, left, bottom, right, top, right, bottom);
    }
#if defined(__SSE2__)
    // A rectangle's x1, y1, x2, y2 in the four lanes, as a Rect lays them out.
    [[gnu::always_inline]] void addRect(__m128i corners)
    {
        // Nearly every draw is a rectangle: its four edges are converted at
        // once and shuffled into the six corners, three stores in all.
        const __m128 edges = _mm_cvtepi32_ps(_mm_add_epi32(corners, _mm_set_epi32(1, 1, 0, 0)));
        float* out = grow(12);
        // edges holds left, top, right, bottom.
        _mm_storeu_ps(out, _mm_shuffle_ps(edges, edges, _MM_SHUFFLE(1, 2, 1, 0)));
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(edges, edges, _MM_SHUFFLE(3, 0, 3, 0)));
        _mm_storeu_ps(out + 8, _mm_shuffle_ps(edges, edges, _MM_SHUFFLE(3, 2, 1, 2)));
    }
#endif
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
        float* out = grow(6);
        out[0] = static_cast<float>(a.x);
        out[1] = static_cast<float>(a.y);
        out[2] = static_cast<float>(b.x);
        out[3] = static_cast<float>(b.y);
        out[4] = static_cast<float>(c.x);
        out[5] = static_cast<float>(c.y);
    }
    void append(const VertexArray& other)
    {
        if (other.m_size == 0)
            return;
        reserve(m_size + other.m_size);
        copyIn(other.m_values.get(), other.m_size);
    }
    // Keeps the capacity: buffers are reused from frame to frame.
    void clear() { m_size = 0; }

    size_t size() const { return m_size; }
    int vertexCount() const { return static_cast<int>(m_size / 2); }
    const float* data() const { return m_values.get(); }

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
        // Written in place: no element is initialised first, as resizing a
        // vector would, and no list is built to be copied in.
        float* out = grow(12);
        out[0] = x1;
        out[1] = y1;
        out[2] = x2;
        out[3] = y2;
        out[4] = x3;
        out[5] = y3;
        out[6] = x4;
        out[7] = y4;
        out[8] = x5;
        out[9] = y5;
        out[10] = x6;
        out[11] = y6;
    }
    // Room for count more values, which the caller writes.
    [[gnu::always_inline]] float* grow(size_t count)
    {
        if (m_capacity - m_size < count) [[unlikely]]
            makeRoom(count);
        float* out = m_values.get() + m_size;
        m_size += count;
        return out;
    }
    // Out of line: the writers that grow stay small enough to inline.
    [[gnu::noinline]] void makeRoom(size_t count) { reserve(std::max(m_size + count, m_capacity * 2)); }
    void copyIn(const float* values, size_t count)
    {
        // An empty array may have no storage: memcpy takes no null pointer,
        // not even for no bytes.
        if (count == 0)
            return;
        std::memcpy(m_values.get() + m_size, values, count * sizeof(float));
        m_size += count;
    }
    void reserve(size_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        auto values = std::make_unique_for_overwrite<float[]>(capacity);
        if (m_size != 0)
            std::memcpy(values.get(), m_values.get(), m_size * sizeof(float));
        m_values = std::move(values);
        m_capacity = capacity;
    }

    std::unique_ptr<float[]> m_values;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
