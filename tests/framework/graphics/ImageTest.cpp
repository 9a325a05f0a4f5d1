#include "framework/core/stdext/Exception.h"
#include "framework/graphics/Image.h"
#include "framework/resources/ResourceManager.h"
#include "support/DecodedPng.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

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
    Image image(Size(c.width, static_cast<int>(c.rows.size())), c.bpp, pixels.data());
    image.flipVertically();
    std::vector<std::vector<uint8_t>> reversed(c.rows.rbegin(), c.rows.rend());
    EXPECT_EQ(image.getPixels(), rowsOf(reversed));
}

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
    EXPECT_EQ(Image(Size(2, 3)).getPixels(), std::vector<uint8_t>(24, 0));
    const Image empty(Size(-4, 3));
    EXPECT_EQ(empty.getPixelCount(), 0);
    EXPECT_TRUE(empty.getPixels().empty());
}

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
        Image(Size(2, 2), 4, pixels.data()).savePNG("picture.png");
        FAIL() << "saved without a write directory";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to create file 'picture.png': write directory is not set");
    }

    ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
    try {
        Image(Size(0, 2)).savePNG("empty.png");
        FAIL() << "saved an empty image";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to save PNG: invalid image");
    }
}

}
