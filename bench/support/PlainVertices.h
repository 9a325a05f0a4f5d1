#pragma once

// The references of the drawing benchmarks: a rectangle written as the two
// triangles a draw buffer holds, six x, y pairs appended to a plain array that
// the caller reserved once.

#include <vector>

namespace bench {

inline void appendRectVertices(std::vector<float>& out, float left, float top, float right, float bottom)
{
    out.insert(out.end(), {left, top, right, top, left, bottom, left, bottom, right, top, right, bottom});
}

}
