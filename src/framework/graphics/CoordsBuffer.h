#pragma once

#include "framework/graphics/VertexArray.h"

#include <absl/hash/hash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// What one glDrawArrays draws: positions and, for a textured drawing, one
// texture position (in texture pixels) for each of them. Drawings that share a
// draw state are appended to one buffer.
class CoordsBuffer
{
public:
    explicit CoordsBuffer(size_t capacity = 64) : m_vertexArray(capacity), m_textureCoordArray(capacity) {}

    void clear()
    {
        m_textureCoordArray.clear();
        m_vertexArray.clear();
    }

    void addRect(const Rect& dest) { m_vertexArray.addRect(dest); }
    // An invalid source leaves the drawing untextured.
    void addRect(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addRect(dest);
        if (src.isValid())
            m_textureCoordArray.addRect(src);
    }
    // Both rectangles known valid.
    [[gnu::always_inline]] void addTexturedRect(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addRect(dest);
        m_textureCoordArray.addRect(src);
    }
#if defined(__SSE2__)
    // The same with the corners in lanes (VertexArray::addRect).
    [[gnu::always_inline]] void addTexturedRect(__m128i dest, __m128i src)
    {
        m_vertexArray.addRect(dest);
        m_textureCoordArray.addRect(src);
    }
#endif
    // dest with its rows in reverse order, src as it is.
    void addRect(const RectF& dest, const RectF& src)
    {
        m_vertexArray.addRect(dest);
        m_textureCoordArray.addRect(src);
    }
    void addUpsideDownRect(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addVerticallyFlippedRect(dest);
        if (src.isValid())
            m_textureCoordArray.addRect(src);
    }
    // flip: 0 none, 1 horizontal, 2 vertical.
    void addQuad(const Rect& dest, const Rect& src, int flip);
    void addTriangle(const Point& a, const Point& b, const Point& c) { m_vertexArray.addTriangle(a, b, c); }
    // Tiles src over dest from the top left, cutting the last row and column.
    void addRepeatedRects(const Rect& dest, const Rect& src);
    // The outline of dest, innerLineWidth thick, as four edges that meet
    // without overlapping.
    void addBoundingRect(const Rect& dest, int innerLineWidth);
    void append(const CoordsBuffer& other)
    {
        m_vertexArray.append(other.m_vertexArray);
        m_textureCoordArray.append(other.m_textureCoordArray);
    }

    int getVertexCount() const { return m_vertexArray.vertexCount(); }
    int getTextureVertexCount() const { return m_textureCoordArray.vertexCount(); }
    // 0: nothing to draw.
    size_t size() const { return std::max(m_vertexArray.size(), m_textureCoordArray.size()); }
    const float* getVertexArray() const { return m_vertexArray.data(); }
    const float* getTextureCoordArray() const { return m_textureCoordArray.data(); }
    // The content's hash: buffers holding the same coordinates hash alike.
    uint64_t hash() const
    {
        return absl::HashOf(bytes(m_vertexArray), bytes(m_textureCoordArray));
    }

private:
    static std::string_view bytes(const VertexArray& array)
    {
        return {reinterpret_cast<const char*>(array.data()), array.size() * sizeof(float)};
    }

    VertexArray m_vertexArray;
    VertexArray m_textureCoordArray;
};

using CoordsBufferPtr = std::shared_ptr<CoordsBuffer>;
