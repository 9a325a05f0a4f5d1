/*
 * Brings up the window and graphics for a test, puts GL into a projection counted in pixels from
 * the top left, and turns what was drawn into values a test can check. Setup and teardown run in
 * mirrored order, and both do nothing further once the display base class has skipped the test.
 * Drawing goes to the current GL context, while the read-back functions take their size from
 * g_graphics, so setViewport has to keep the two in step. Single probes and whole frames share one
 * measure of colour distance. A whole frame is flipped to top-down rows, then either stored as a
 * reference PNG or compared with one, and a failed comparison leaves images on disk.
 */
#include "support/GraphicsTest.h"

#include "framework/graphics/Graphics.h"
#include "framework/platform/PlatformWindow.h"
#include "support/DecodedPng.h"

// GLEW must come before any other OpenGL header.
#include <GL/glew.h>
#include <png.h>


#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// The casts to int make the channels print as numbers; a uint8_t goes to a stream as a character,
// so 65 would show as "A".
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}

// x and y must lie inside the frame, as they index the pixels directly. In a frame 32 wide, pixel
// (3, 2) starts at byte (2 * 32 + 3) * 4 = 268.
Rgba Frame::at(int x, int y) const
{
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

namespace {

// The largest difference in one channel, not a sum: (10, 20, 30, 255) and (12, 20, 25, 255) are 5
// apart. The bytes promote to int before subtracting, so a negative difference does not wrap.
int channelDistance(const Rgba& a, const Rgba& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// GoogleTest has no current test info outside a running test, hence the fallback name.
std::string currentTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "frame";
}

// Mismatching pixels red, the others a dimmed copy of the actual frame.
Frame differenceOf(const Frame& actual, const Frame& expected, int tolerance)
{
    // Both frames must have the same size, since the loops run over actual's and read expected at
    // the same positions.
    Frame difference{actual.width, actual.height, std::vector<uint8_t>(actual.pixels.size())};
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const Rgba a = actual.at(x, y);
            uint8_t* out = difference.pixels.data() + (static_cast<size_t>(y) * actual.width + x) * 4;
            if (channelDistance(a, expected.at(x, y)) > tolerance) {
                out[0] = 255, out[1] = 0, out[2] = 0;
            } else {
                // A quarter of the value is at most 63, so full red stands out even against a
                // bright frame.
                out[0] = static_cast<uint8_t>(a.r / 4), out[1] = static_cast<uint8_t>(a.g / 4);
                out[2] = static_cast<uint8_t>(a.b / 4);
            }
            // Opaque whatever the frame's alpha, so that transparent areas can be seen too.
            out[3] = 255;
        }
    }
    return difference;
}

// The harness writes whole pixels, alpha included, whatever colour mask the
// painter keeps (it starts with alpha writes off), and leaves that mask as it was.
struct AllChannelsWritten
{
    AllChannelsWritten()
    {
        // The mask has to be read before it is replaced, as the destructor puts back what is
        // stored here.
        glGetBooleanv(GL_COLOR_WRITEMASK, saved);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    ~AllChannelsWritten() { glColorMask(saved[0], saved[1], saved[2], saved[3]); }
    AllChannelsWritten(const AllChannelsWritten&) = delete;
    AllChannelsWritten& operator=(const AllChannelsWritten&) = delete;

    GLboolean saved[4] = {};
};

}

void GraphicsTest::SetUp()
{
    // The base may skip the test, in which case the graphics are not started and TearDown leaves
    // them alone.
    DisplayTest::SetUp();
    if (!IsSkipped())
        startGraphics();
}

void GraphicsTest::TearDown()
{
    if (!IsSkipped())
        stopGraphics();
}

void GraphicsTest::startGraphics()
{
    // llvmpipe draws axis-aligned quads of simple shaders through a linear
    // rasteriser that reads a shader's uniform colour with channels mixed up;
    // the general rasteriser draws what any other driver draws. Read once,
    // when the driver starts.
    setenv("LP_PERF", "no_rast_linear", 0);
    // The window keeps the GL driver loaded past its display's close.
    g_window.init();
    g_graphics.init();
    setViewport(DefaultViewport);
}

void GraphicsTest::stopGraphics()
{
    // The reverse of startGraphics: the graphics end while the window they run on is still there.
    g_graphics.terminate();
    g_graphics.setCapabilityQuery({});
    g_window.terminate();
}

void GraphicsTest::setViewport(const Size& size)
{
    // readPixel and readFrame take the height from g_graphics to flip rows, so it must agree with
    // the GL viewport.
    g_graphics.setViewportSize(size);
    glViewport(0, 0, size.width(), size.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the height as bottom and 0 as top makes y grow downwards. glOrtho multiplies the
    // current matrix, so the identity has to be loaded first.
    glOrtho(0, size.width(), size.height(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    clear({});
}

void GraphicsTest::clear(const Rgba& c)
{
    // glClear obeys the colour mask; without this guard, masked alpha would keep its old value.
    const AllChannelsWritten allChannels;
    glClearColor(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GraphicsTest::drawTexture(uint32_t textureId, const Rect& dest)
{
    const AllChannelsWritten allChannels;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    // Takes the texture's colour as it is, so a colour left by an earlier glColor call does not
    // tint it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const auto left = static_cast<float>(dest.getLeft());
    const auto top = static_cast<float>(dest.getTop());
    // The rectangle's right and bottom are inclusive: from 0 to 31 the quad must reach 32 to cover
    // 32 pixels.
    const auto right = static_cast<float>(dest.getRight() + 1);
    const auto bottom = static_cast<float>(dest.getBottom() + 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(left, top);
    glTexCoord2f(1, 0), glVertex2f(right, top);
    glTexCoord2f(1, 1), glVertex2f(right, bottom);
    glTexCoord2f(0, 1), glVertex2f(left, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
}

Rgba GraphicsTest::readPixel(int x, int y)
{
    const Size viewport = g_graphics.getViewportSize();
    Rgba pixel;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so in a viewport 32 high y = 0 reads row 31. The four bytes
    // land straight in Rgba, whose members are in the same order.
    glReadPixels(x, viewport.height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

Frame GraphicsTest::readFrame()
{
    const Size viewport = g_graphics.getViewportSize();
    Frame frame{viewport.width(), viewport.height(), {}};
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(frame.height));
    glFinish();
    // Keeps rows tightly packed to fit the buffer. With an alignment of 8, a row of 33 pixels
    // would take 136 bytes instead of 132.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    frame.pixels.reserve(bottomUp.size());
    // GL delivers the bottom row first, so copying from the last row back gives rows top to
    // bottom.
    for (int row = frame.height - 1; row >= 0; --row) {
        const auto begin = bottomUp.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
        frame.pixels.insert(frame.pixels.end(), begin, begin + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return frame;
}

// Goes through all probes before failing, so one run reports each mismatch. A difference equal to
// the tolerance still passes.
testing::AssertionResult GraphicsTest::pixelsMatch(const std::vector<Probe>& probes, int tolerance)
{
    glFinish();
    std::ostringstream failures;
    for (const Probe& probe : probes) {
        const Rgba actual = readPixel(probe.position.x, probe.position.y);
        if (channelDistance(actual, probe.colour) > tolerance)
            failures << "\n  at (" << probe.position.x << ", " << probe.position.y << "): " << actual
                     << ", expected " << probe.colour;
    }
    if (failures.str().empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixels differ by more than " << tolerance << ":" << failures.str();
}

testing::AssertionResult GraphicsTest::frameMatches(std::string_view referenceName, int tolerance)
{
    const std::filesystem::path reference =
        std::filesystem::path(ZRC_TEST_DATA_DIR) / "frames" / (std::string(referenceName) + ".png");
    const Frame actual = readFrame();
    // Just the exact value "1" switches to writing; anything else compares as usual.
    if (const char* update = std::getenv("ZRC_UPDATE_FRAMES"); update && std::string_view(update) == "1") {
        // An error here needs no handling of its own: if the directory is missing, the write below
        // fails and is reported.
        std::error_code ignored;
        std::filesystem::create_directories(reference.parent_path(), ignored);
        if (!writeFramePng(actual, reference))
            return testing::AssertionFailure() << "cannot write the reference " << reference;
        return testing::AssertionSuccess() << "reference written: " << reference;
    }
    return frameMatchesFile(actual, reference, tolerance);
}

testing::AssertionResult GraphicsTest::frameMatchesFile(const Frame& actual, const std::filesystem::path& reference,
                                                        int tolerance)
{
    const std::optional<Frame> expected = readFramePng(reference);
    // Stays 0 when the reference cannot be read or has another size, which is how the messages
    // below tell those cases from differing pixels.
    int differing = 0;
    if (expected && expected->width == actual.width && expected->height == actual.height) {
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x)
                differing += channelDistance(actual.at(x, y), expected->at(x, y)) > tolerance;
        if (differing == 0)
            return testing::AssertionSuccess();
    }

    const std::filesystem::path directory = mismatchDirectory();
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    // Holds both the test and the reference name, so a test comparing with several references
    // keeps separate images.
    const std::string stem = currentTestName() + "-" + reference.stem().string();
    const std::filesystem::path actualFile = directory / (stem + "-actual.png");
    writeFramePng(actual, actualFile);

    testing::AssertionResult failure = testing::AssertionFailure();
    if (!expected) {
        failure << "reference " << reference << " is missing or unreadable";
    } else if (differing == 0) {
        failure << "frame is " << actual.width << "x" << actual.height << ", reference " << reference << " is "
                << expected->width << "x" << expected->height;
    } else {
        // Reached only with equal sizes, as differenceOf requires.
        const std::filesystem::path differenceFile = directory / (stem + "-difference.png");
        writeFramePng(differenceOf(actual, *expected, tolerance), differenceFile);
        failure << differing << " pixels differ from " << reference << " by more than " << tolerance
                << "\n  difference: " << differenceFile.string();
    }
    return failure << "\n  actual: " << actualFile.string();
}

std::filesystem::path GraphicsTest::mismatchDirectory()
{
    return ZRC_FRAME_MISMATCH_DIR;
}

bool GraphicsTest::writeFramePng(const Frame& frame, const std::filesystem::path& file)
{
    // libpng's simplified API expects the structure zeroed before its fields are set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(frame.width);
    image.height = static_cast<png_uint_32>(frame.height);
    image.format = PNG_FORMAT_RGBA;
    // The first 0 means the data is already 8 bits a channel; the second, a row stride of 0, means
    // rows without padding.
    return png_image_write_to_file(&image, file.string().c_str(), 0, frame.pixels.data(), 0, nullptr) != 0;
}

// Gives nothing for a file that cannot be opened or decoded, or that has neither 3 nor 4 channels,
// such as a greyscale one.
std::optional<Frame> GraphicsTest::readFramePng(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto png = decodePng(bytes);
    if (!png || (png->channels != 4 && png->channels != 3))
        return std::nullopt;
    Frame frame{static_cast<int>(png->width), static_cast<int>(png->height), {}};
    frame.pixels.reserve(size_t{png->width} * png->height * 4);
    // Steps one source pixel at a time and widens RGB to RGBA with opaque alpha: two RGB pixels, 6
    // bytes, become 8.
    for (size_t i = 0; i < png->pixels.size(); i += static_cast<size_t>(png->channels)) {
        frame.pixels.insert(frame.pixels.end(), png->pixels.begin() + static_cast<std::ptrdiff_t>(i),
                            png->pixels.begin() + static_cast<std::ptrdiff_t>(i) + png->channels);
        if (png->channels == 3)
            frame.pixels.push_back(255);
    }
    return frame;
}
