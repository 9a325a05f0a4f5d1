/*
 * Checks the PNG writer on its own, without Image or the resource manager: savePNG writes to a
 * string stream, and decodePng reads the result back for comparison. One suite covers each channel
 * count from 1 to 4. The others cover failures, which must arrive as stdext::exception with a
 * common prefix in front of the reason, whether the writer, the stream or libpng refused.
 */
#include "framework/core/stdext/Exception.h"
#include "framework/graphics/PngCodec.h"
#include "support/DecodedPng.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Neighbouring bytes differ, so a shifted row or swapped channel cannot pass; the values would
// wrap after 255, but the largest case here needs only 3 x 3 x 3 = 27.
std::vector<uint8_t> countingBytes(size_t count, uint8_t start)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

struct RoundTripCase
{
    const char* name;
    uint32_t width;
    uint32_t height;
    int channels;
};

class PngRoundTrip : public testing::TestWithParam<RoundTripCase>
{};

// Every channel layout comes back byte for byte, in the layout it was written
// in; odd widths catch row strides that assume 4-byte alignment.
TEST_P(PngRoundTrip, DecodesToTheSameLayoutAndBytes)
{
    const RoundTripCase& c = GetParam();
    // Widened to size_t before multiplying, so the product is not formed in 32 bits.
    const std::vector<uint8_t> pixels = countingBytes(size_t{c.width} * c.height * static_cast<size_t>(c.channels), 7);
    std::ostringstream stream;
    savePNG(stream, c.width, c.height, c.channels, pixels.data());

    const auto decoded = decodePng(stream.str());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    EXPECT_EQ(decoded->channels, c.channels);
    EXPECT_EQ(decoded->pixels, pixels);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngRoundTrip,
                         testing::Values(RoundTripCase{"rgba", 3, 2, 4}, RoundTripCase{"rgb", 3, 3, 3},
                                         RoundTripCase{"grey", 5, 2, 1}, RoundTripCase{"greyAlpha", 1, 4, 2},
                                         RoundTripCase{"onePixel", 1, 1, 4}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

struct FailureCase
{
    const char* name;
    uint32_t width;
    uint32_t height;
    int channels;
    bool withPixels;
    const char* message;
};

class PngWriteFailure : public testing::TestWithParam<FailureCase>
{};

TEST_P(PngWriteFailure, ThrowsTheWrappedReasonAndWritesNothing)
{
    const FailureCase& c = GetParam();
    // 64 bytes are more than the largest case claims, 2 x 2 x 5 = 20, so a missing check would
    // fail the test without reading past the buffer.
    const std::vector<uint8_t> pixels(64, 1);
    std::ostringstream stream;
    try {
        savePNG(stream, c.width, c.height, c.channels, c.withPixels ? pixels.data() : nullptr);
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Inputs must be checked before the first byte goes out; even a PNG signature here would fail.
    EXPECT_TRUE(stream.str().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PngWriteFailure,
    testing::Values(FailureCase{"zeroWidth", 0, 2, 4, true, "failed to save PNG: invalid image"},
                    FailureCase{"zeroHeight", 2, 0, 4, true, "failed to save PNG: invalid image"},
                    FailureCase{"noPixels", 2, 2, 4, false, "failed to save PNG: invalid image"},
                    FailureCase{"fiveChannels", 2, 2, 5, true, "failed to save PNG: unsupported channel count"},
                    FailureCase{"noChannels", 2, 2, 0, true, "failed to save PNG: unsupported channel count"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(PngWrite, AStreamThatRefusesBytesFailsTheWrite)
{
    const std::vector<uint8_t> pixels(16, 9);
    // A stream without a buffer starts with badbit set, so every write to it fails.
    std::ostream broken(nullptr);
    try {
        savePNG(broken, 2, 2, 4, pixels.data());
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(std::string(e.what()), "failed to save PNG: png writer failure");
    }
}

// libpng's own refusals come through with its message, and the writer can be
// used again afterwards (its structures were released).
TEST(PngWrite, LibpngRefusalsAreWrappedAndLeaveTheCodecUsable)
{
    // Twice libpng's default width limit of 1,000,000. The size passes the writer's own checks, so
    // the refusal comes from libpng while it handles the header.
    const uint32_t tooWide = 2'000'000;
    const std::vector<uint8_t> row(tooWide, 0);
    std::ostringstream stream;
    try {
        savePNG(stream, tooWide, 1, 1, row.data());
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to save PNG: Invalid IHDR data");
    }

    std::ostringstream again;
    // The same buffer serves again, with only its first byte used as a single grey pixel.
    savePNG(again, 1, 1, 1, row.data());
    EXPECT_TRUE(decodePng(again.str()));
}

}
