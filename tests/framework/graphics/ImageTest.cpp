/*
 * Checks Image's in-memory pixel operations and its PNG saving on pictures of a few pixels, small
 * enough to state the whole expected buffer by hand. An in-memory test builds an image from
 * literal bytes, runs one operation and compares the bytes that result. rowsOf flattens rows for
 * the flip suite, while imageOf and pixelsOf convert between a flat buffer and a list of four-byte
 * pixels for the later suites. The saving tests also need g_resources, which their fixture starts
 * and stops around each test, and they read the written file back with decodePng.
 */
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "support/DecodedPng.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> rowsOf(const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> bytes;
    for (const auto& row : rows)
        bytes.insert(bytes.end(), row.begin(), row.end());
    return bytes;
}

struct FlipCase
{
    const char* name;
    int width;
    // Bytes per pixel, not bits: a row two pixels wide at 3 holds six values.
    int bpp;
    std::vector<std::vector<uint8_t>> rows;
};

class ImageFlip : public testing::TestWithParam<FlipCase>
{};

// Rows are width x bytes-per-pixel long; an odd middle row stays put.
TEST_P(ImageFlip, SwapsRowsTopToBottom)
{
    const FlipCase& c = GetParam();
    const std::vector<uint8_t> pixels = rowsOf(c.rows);
    // The height comes from the number of rows, so the rows together must hold width x rows x bpp
    // bytes; twoRowsRgba gives 1 x 2 x 4 = 8.
    Image image(Size(c.width, static_cast<int>(c.rows.size())), c.bpp, pixels.data());
    image.flipVertically();
    std::vector<std::vector<uint8_t>> reversed(c.rows.rbegin(), c.rows.rend());
    EXPECT_EQ(image.getPixels(), rowsOf(reversed));
}

// Two rows swap to 5, 6, 7, 8, 1, 2, 3, 4, and a single row must come back unchanged. The lambda
// makes the name field the test's name, so it has to be unique within the suite and built from
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ImageFlip,
    testing::Values(FlipCase{"twoRowsRgba", 1, 4, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
                    FlipCase{"threeRowsRgb", 2, 3, {{1, 1, 1, 2, 2, 2}, {3, 3, 3, 4, 4, 4}, {5, 5, 5, 6, 6, 6}}},
                    FlipCase{"oneRow", 2, 4, {{1, 2, 3, 4, 5, 6, 7, 8}}}),
    [](const testing::TestParamInfo<FlipCase>& info) { return info.param.name; });

TEST(Image, SetAlphaChangesOnlyTheFourthByteOfEachPixel)
{
    const std::vector<uint8_t> pixels = {10, 20, 30, 0, 40, 50, 60, 7};
    Image image(Size(2, 1), 4, pixels.data());
    image.setAlpha(255);
    EXPECT_EQ(image.getPixels(), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(Image, StartsZeroedAndTreatsNegativeSidesAsEmpty)
{
    // 2 x 3 pixels at the default 4 bytes each make 24.
    EXPECT_EQ(Image(Size(2, 3)).getPixels(), std::vector<uint8_t>(24, 0));
    // A plain product would give -4 x 3 = -12 pixels; the negative side has to count as zero.
    const Image empty(Size(-4, 3));
    EXPECT_EQ(empty.getPixelCount(), 0);
    EXPECT_TRUE(empty.getPixels().empty());
}

// The directory is a member, so it is made before SetUp and removed after TearDown: g_resources
// has already been terminated when its write directory disappears.
class ImageSave : public testing::Test
{
protected:
    void SetUp() override { g_resources.init("test_graphics_png"); }
    void TearDown() override { g_resources.terminate(); }

    TemporaryDirectory dir{"zrc-image"};
};

TEST_F(ImageSave, WritesAPngIntoTheWriteDirectory)
{
    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    // The blue pixel has alpha 0 and the last one alpha 4, so colours under low alpha must survive
    // saving unscaled.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4};
    Image(Size(2, 2), 4, pixels.data()).savePNG("picture.png");

    const auto decoded = decodePng(dir.read("picture.png"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2u);
    EXPECT_EQ(decoded->height, 2u);
    EXPECT_EQ(decoded->channels, 4);
    EXPECT_EQ(decoded->pixels, pixels);
}

TEST_F(ImageSave, FailuresAreThrownWithTheirReason)
{
    const std::vector<uint8_t> pixels(16, 1);
    try {
        // This must run before setWriteDir, as the expected message depends on no directory being
        // set. FAIL returns from the test instead of throwing, so the catch below cannot swallow
        // it.
        Image(Size(2, 2), 4, pixels.data()).savePNG("picture.png");
        FAIL() << "saved without a write directory";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to write file 'picture.png': write directory is not set");
    }

    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    try {
        // The write directory is set by now, which leaves the zero width as the only reason to
        // fail.
        Image(Size(0, 2)).savePNG("empty.png");
        FAIL() << "saved an empty image";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to save PNG: invalid image");
    }
}

using Pixel = std::array<uint8_t, 4>;

// Expects width x height pixels in row order. The byte vector ends with this function, so the
// helper relies on the image holding its own copy.
ImagePtr imageOf(int width, int height, const std::vector<Pixel>& pixels)
{
    std::vector<uint8_t> bytes;
    for (const Pixel& p : pixels)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return std::make_shared<Image>(Size(width, height), 4, bytes.data());
}

// Valid only for images of 4 bytes per pixel: pixel i is taken from bytes i x 4 to i x 4 + 3.
std::vector<Pixel> pixelsOf(const Image& image)
{
    std::vector<Pixel> out(image.getPixels().size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        std::copy_n(image.getPixels().begin() + static_cast<std::ptrdiff_t>(i * 4), 4, out[i].begin());
    return out;
}

constexpr Pixel O{0, 0, 0, 0};
constexpr Pixel A{10, 20, 30, 255};
constexpr Pixel B{40, 50, 60, 128};
// Alpha 0 over a non-zero colour: if a blit copied this pixel, the result would differ from the
// clear O.
constexpr Pixel Hidden{70, 80, 90, 0};

struct BlitCase
{
    const char* name;
    Point dest;
    std::vector<Pixel> expected;
};

class ImageBlit : public testing::TestWithParam<BlitCase>
{};

// A 2 x 2 source (A, B / hidden, A) onto a clear 3 x 3 image.
TEST_P(ImageBlit, CopiesVisiblePixelsThatLandInside)
{
    const BlitCase& c = GetParam();
    const ImagePtr target = imageOf(3, 3, std::vector<Pixel>(9, O));
    target->blit(c.dest, imageOf(2, 2, {A, B, Hidden, A}));
    EXPECT_EQ(pixelsOf(*target), c.expected);
}

// At (0, 0) the hidden pixel leaves index 3 clear, and B arrives with its alpha of 128 unblended.
// At (2, 2) only the source's first pixel lands, at index 8; at (-1, -1) only its last one does,
// at index 0. In farOutside the second source row would be at 2147483647 + 1, which a 32-bit int
// cannot hold, so clipping has to cope with that.
INSTANTIATE_TEST_SUITE_P(
    Places, ImageBlit,
    testing::Values(BlitCase{"topLeft", Point(0, 0), {A, B, O, O, A, O, O, O, O}},
                    BlitCase{"inside", Point(1, 1), {O, O, O, O, A, B, O, O, A}},
                    BlitCase{"pastTheRightAndBottom", Point(2, 2), {O, O, O, O, O, O, O, O, A}},
                    BlitCase{"pastTheLeftAndTop", Point(-1, -1), {A, O, O, O, O, O, O, O, O}},
                    BlitCase{"whollyOutside", Point(3, 0), std::vector<Pixel>(9, O)},
                    BlitCase{"farOutside", Point(-2147483647, 2147483647), std::vector<Pixel>(9, O)}),
    [](const testing::TestParamInfo<BlitCase>& info) { return info.param.name; });

TEST(Image, BlitOfNothingChangesNothing)
{
    const ImagePtr target = imageOf(1, 1, {A});
    target->blit(Point(0, 0), nullptr);
    EXPECT_EQ(pixelsOf(*target), std::vector<Pixel>{A});
}

TEST(Image, OverwriteMaskRecoloursInsideAndOutside)
{
    const ImagePtr image = imageOf(3, 1, {A, B, A});
    // The first colour equals A, so both A pixels turn white, and B, which does not match, becomes
    // fully clear.
    image->overwriteMask(Color(10, 20, 30, 255), Color::white, Color::alpha);
    EXPECT_EQ(pixelsOf(*image), (std::vector<Pixel>{{255, 255, 255, 255}, O, {255, 255, 255, 255}}));
}

struct SetPixelCase
{
    const char* name;
    int x;
    int y;
    std::vector<Pixel> expected;
};

class ImageSetPixel : public testing::TestWithParam<SetPixelCase>
{};

// Pixel offsets are x + y x width: a column past the row's end reaches into
// the next row, an offset outside the pixels is ignored.
TEST_P(ImageSetPixel, WritesOnlyInsideThePixels)
{
    const SetPixelCase& c = GetParam();
    const ImagePtr image = imageOf(2, 2, std::vector<Pixel>(4, O));
    image->setPixel(c.x, c.y, A.data());
    EXPECT_EQ(pixelsOf(*image), c.expected);
}

// On a 2 x 2 image, (2, 0) gives offset 2, the first pixel of the second row, and (0, 2) gives 4,
// one past the last pixel. The huge case needs 2147483647 x 3 = 6442450941, more than 32 bits
// hold.
INSTANTIATE_TEST_SUITE_P(Offsets, ImageSetPixel,
                         testing::Values(SetPixelCase{"first", 0, 0, {A, O, O, O}},
                                         SetPixelCase{"last", 1, 1, {O, O, O, A}},
                                         SetPixelCase{"columnPastTheRow", 2, 0, {O, O, A, O}},
                                         SetPixelCase{"pastTheEnd", 0, 2, {O, O, O, O}},
                                         SetPixelCase{"negative", -1, 0, {O, O, O, O}},
                                         SetPixelCase{"huge", 2147483647, 2147483647, {O, O, O, O}}),
                         [](const testing::TestParamInfo<SetPixelCase>& info) { return info.param.name; });

TEST(Image, SetPixelFromAColourWritesItsBytesInOrder)
{
    const ImagePtr image = imageOf(2, 1, {O, O});
    image->setPixel(1, 0, Color(1, 2, 3, 4));
    EXPECT_EQ(pixelsOf(*image), (std::vector<Pixel>{O, {1, 2, 3, 4}}));
}

struct MipmapCase
{
    const char* name;
    int width;
    int height;
    std::vector<Pixel> pixels;
    Size nextSize;
    std::vector<Pixel> next;
};

class ImageMipmap : public testing::TestWithParam<MipmapCase>
{};

constexpr Pixel W{200, 100, 40, 255};
constexpr Pixel K{100, 50, 20, 255};
// Alpha 15 counts as almost transparent. The white colour would visibly brighten an average it was
// let into.
constexpr Pixel Faint{255, 255, 255, 15};

// Colours average over the sources that are not almost transparent; the
// alpha is the sum of those sources' alphas over all sources of the block.
TEST_P(ImageMipmap, HalvesEachSideAboveOne)
{
    const MipmapCase& c = GetParam();
    const ImagePtr image = imageOf(c.width, c.height, c.pixels);
    ASSERT_TRUE(image->nextMipmap());
    EXPECT_EQ(image->getSize(), c.nextSize);
    EXPECT_EQ(image->getBpp(), 4);
    EXPECT_EQ(pixelsOf(*image), c.next);
}

// W and K average to 150, 75, 30. In fourByFour the lower left block has two W and two clear
// pixels: the colour stays W and the alpha is 510 / 4 = 127, rounded down. The lower right has one
// W and three Faint: 255 / 4 = 63, where counting the faint alphas would give 300 / 4 = 75. An odd
// side halves downwards, 3 to 1, so its last column or row is left out, and a side of 1 stays 1
// while the other is averaged in pairs.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ImageMipmap,
    testing::Values(
        MipmapCase{"fourByFour", 4, 4,
                   {W, K, O, O,
                    K, W, O, O,
                    W, W, W, Faint,
                    O, O, Faint, Faint},
                   Size(2, 2),
                   {{150, 75, 30, 255}, {0, 0, 0, 0}, {200, 100, 40, 127}, {200, 100, 40, 63}}},
        MipmapCase{"threeByThreeUsesTheTopLeftBlock", 3, 3,
                   {W, W, A,
                    K, K, A,
                    A, A, A},
                   Size(1, 1), {{150, 75, 30, 255}}},
        MipmapCase{"fourByOneAveragesPairs", 4, 1, {W, K, W, O}, Size(2, 1), {{150, 75, 30, 255}, {200, 100, 40, 127}}},
        MipmapCase{"oneByFourAveragesPairs", 1, 4, {W, Faint, K, K}, Size(1, 2), {{200, 100, 40, 127}, K}},
        MipmapCase{"threeByOne", 3, 1, {K, W, A}, Size(1, 1), {{150, 75, 30, 255}}}),
    [](const testing::TestParamInfo<MipmapCase>& info) { return info.param.name; });

// The false return is what ends a loop over mipmap levels; the image must be left as it was.
TEST(Image, MipmapsStopAtOnePixel)
{
    const ImagePtr image = imageOf(1, 1, {A});
    EXPECT_FALSE(image->nextMipmap());
    EXPECT_EQ(pixelsOf(*image), std::vector<Pixel>{A});
    EXPECT_FALSE(Image(Size(0, 0)).nextMipmap());
}

}
