#pragma once

#include "framework/graphics/GLFunctions.h"

#include <array>
#include <cstddef>
#include <string_view>

// Counts every call made through the GL function table while it lives, each
// call still reaching the driver. One at a time. Serves the benchmarks too.
//
//   GLCallCounter calls;
//   g_painter->drawCoords(buffer, GL_TRIANGLES);
//   EXPECT_EQ(calls.count("drawArrays"), 1);
class GLCallCounter
{
public:
    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    // Calls of one entry, named as the table's member; -1 for no such entry.
    int count(std::string_view member) const;
    int total() const;
    void reset();

private:
    GLFunctions m_saved;
};
