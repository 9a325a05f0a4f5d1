#pragma once

#include "framework/graphics/CoordsBuffer.h"

#include <utility>
#include <vector>

// The rectangle a coordinate buffer holds from a vertex on, read back from
// its arrays as (where, from where): six vertices a rectangle, the first at
// its top left, the last one pixel past its bottom right. A buffer without
// texture positions gives an invalid source.
inline std::pair<Rect, Rect> quadAt(const CoordsBuffer& coords, int vertex)
{
    const auto rectAt = [](const float* at) {
        return Rect(Point(static_cast<int>(at[0]), static_cast<int>(at[1])),
                    Point(static_cast<int>(at[10]) - 1, static_cast<int>(at[11]) - 1));
    };
    const bool textured = coords.getTextureVertexCount() == coords.getVertexCount();
    return {rectAt(coords.getVertexArray() + 2 * vertex),
            textured ? rectAt(coords.getTextureCoordArray() + 2 * vertex) : Rect()};
}

// Every rectangle of the buffer.
inline std::vector<std::pair<Rect, Rect>> quadsOf(const CoordsBuffer& coords)
{
    std::vector<std::pair<Rect, Rect>> quads;
    for (int vertex = 0; vertex + 6 <= coords.getVertexCount(); vertex += 6)
        quads.push_back(quadAt(coords, vertex));
    return quads;
}
