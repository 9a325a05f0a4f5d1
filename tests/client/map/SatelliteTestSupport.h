/*
 * Gives the satellite tests a known picture, a byte view of strings, and a base that ties the
 * temporary directory, the global resources and the global map together. A test calls mount,
 * writes chunks, loads them, reads the warnings and ends with unmount.
 */
#pragma once

#include "client/map/SatelliteMap.h"
#include "framework/resources/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace satellite_test {

using Pixels = std::vector<uint8_t>;

// RGBA pixels numbered by row, so misplaced rows or swapped channels show: pixel 4 is 4, 0, 28,
// 254. Alpha runs from 253 to 255, which exposes lost alpha.
inline Pixels gradient(int width, int height)
{
    Pixels pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size() / 4; ++i) {
        pixels[i * 4] = static_cast<uint8_t>(i);
        pixels[i * 4 + 1] = static_cast<uint8_t>(i >> 8);
        pixels[i * 4 + 2] = static_cast<uint8_t>(i * 7);
        pixels[i * 4 + 3] = static_cast<uint8_t>(255 - i % 3);
    }
    return pixels;
}

// The span only borrows, so the string must outlive its use; a temporary lasts until the full
// expression ends.
inline std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Chunk files under "/chunks" of a temporary directory that is the resources'
// root, an empty satellite map, and the warnings and errors logged.
class ChunkFiles
{
public:
    void mount()
    {
        g_resources.init("test_satellite");
        ASSERT_TRUE(g_resources.addSearchPath(dir.slashed()));
        g_satelliteMap.clear();
    }
    void unmount()
    {
        g_satelliteMap.clear();
        g_resources.terminate();
    }

    void touch(const std::string& name, const std::string& contents = "x") { dir.write("chunks/" + name, contents); }

    std::vector<std::string> warnings() const
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.level == Fw::LogWarning || line.level == Fw::LogError)
                lines.push_back(line.text);
        return lines;
    }

    TemporaryDirectory dir{"zrc-satellite"};
    LogCapture log;
};

}
