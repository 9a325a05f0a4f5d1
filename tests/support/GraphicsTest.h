#pragma once

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "support/DisplayTest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The GL test harness. A GraphicsTest opens the program's real window (its GLX
// context current on the test's thread, which is the main thread), starts the
// graphics on it, and gives the test a small frame to draw into and read back:
// the viewport's top-left corner is pixel (0, 0), as the program draws.
//
// Under Xvfb with LIBGL_ALWAYS_SOFTWARE=1 the driver is llvmpipe, so frames
// are the same on every machine up to rounding. Every test skips without a
// display. Suites using it are DISPLAY suites (zrc_add_test ... DISPLAY).
//
//   class MyTest : public GraphicsTest {};
//   TEST_F(MyTest, Draws) {
//       ... draw ...
//       EXPECT_TRUE(pixelsMatch({{{0, 0}, Rgba{255, 0, 0, 255}}}));
//       EXPECT_TRUE(frameMatches("my-frame"));   // tests/data/frames/my-frame.png
//   }
//
// A frame that differs from its reference fails with the paths of the actual
// frame and of a difference image (differing pixels red, the rest a dimmed
// copy), written under "frame-mismatches/" in the build directory of the tests,
// wherever the test program runs.
// With ZRC_UPDATE_FRAMES=1 in the environment, frameMatches writes the frame
// as the new reference instead and passes: look at it before committing it.

struct Rgba
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& colour);

// Pixels read back from GL or from a PNG file: RGBA, rows top to bottom.
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Rgba at(int x, int y) const;
};

// One expected colour at one pixel of the viewport.
struct Probe
{
    Point position;
    Rgba colour;
};

class GraphicsTest : public DisplayTest
{
public:
    static constexpr Size DefaultViewport{32, 32};

    // The window and the graphics on it, as SetUp starts and TearDown ends
    // them; a fixture on another base calls them itself, after startDisplay.
    static void startGraphics();
    static void stopGraphics();

    // Makes size the viewport of GL and of g_graphics, with a projection in
    // pixels (y down), and clears it to transparent black.
    static void setViewport(const Size& size);
    static void clear(const Rgba& colour);
    // A quad with the GL texture drawn over dest (fixed-function GL, blending
    // off), the whole texture stretched: a stand-in for the painter.
    static void drawTexture(uint32_t textureId, const Rect& dest);

    static Rgba readPixel(int x, int y);
    static Frame readFrame();

    // Each probe's pixel within tolerance (per channel) of its colour.
    static testing::AssertionResult pixelsMatch(const std::vector<Probe>& probes, int tolerance = 0);
    // The whole viewport against tests/data/frames/<name>.png.
    static testing::AssertionResult frameMatches(std::string_view referenceName, int tolerance = 2);
    // The comparison itself, against any reference file.
    static testing::AssertionResult frameMatchesFile(const Frame& actual, const std::filesystem::path& reference,
                                                     int tolerance);
    // Where the frames of failed comparisons go.
    static std::filesystem::path mismatchDirectory();

    // Writes a frame as an RGBA PNG file (with libpng's own writer).
    static bool writeFramePng(const Frame& frame, const std::filesystem::path& file);
    static std::optional<Frame> readFramePng(const std::filesystem::path& file);

protected:
    void SetUp() override;
    void TearDown() override;
};
