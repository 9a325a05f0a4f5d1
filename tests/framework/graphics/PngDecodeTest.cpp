// Still PNG files through loadPNG: every stored layout comes out as 8-bit RGBA,
// and every damaged file fails with the result left zero.
#include "framework/graphics/PngCodec.h"
#include "support/PngFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fx = png_fixture;

// Converting to uint8_t wraps negative chars to the byte they stand for, so a char holding 0xAB
// becomes 171 whether or not char is signed.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The decoder stores its frames one after another at 4 bytes per pixel. The count starts as
// size_t, so the product is not formed in 32 bits.
std::vector<uint8_t> pixelsOf(const PngImage& png)
{
    const uint8_t* p = png.pixels.get();
    return {p, p + size_t{png.frameCount} * png.width * png.height * 4};
}

// Passes a view of the string's bytes rather than a copy, so the string has to live until loadPNG
// returns. The result is 0 for success and -1 for failure.
int load(const std::string& file, PngImage& out)
{
    return loadPNG(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), out);
}

// A failed load must look like an image never loaded, so callers cannot pick up stale sizes or
// pointers; a new PngImage field belongs in this list too.
void expectZeroed(const PngImage& png)
{
    EXPECT_EQ(png.pixels, nullptr);
    EXPECT_EQ(png.delays, nullptr);
    EXPECT_EQ(png.width, 0u);
    EXPECT_EQ(png.height, 0u);
    EXPECT_EQ(png.firstFrameHidden, 0u);
    EXPECT_EQ(png.frameCount, 0u);
    EXPECT_EQ(png.channels, 0);
    EXPECT_EQ(png.colorType, 0);
    EXPECT_EQ(png.numFrames, 0u);
    EXPECT_EQ(png.numPlays, 0u);
}

struct StillCase
{
    const char* name;
    std::string file;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rgba;
};

class PngStill : public testing::TestWithParam<StillCase>
{};

TEST_P(PngStill, DecodesToEightBitRgba)
{
    const StillCase& c = GetParam();
    PngImage png;
    ASSERT_EQ(load(c.file, png), 0);
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_EQ(png.channels, 4);
    // 6 is PNG's colour type for RGBA. It describes the pixels handed out, so it is expected for
    // palette and grey files as well.
    EXPECT_EQ(png.colorType, 6);
    EXPECT_EQ(png.frameCount, 1u);
    EXPECT_EQ(png.firstFrameHidden, 0u);
    EXPECT_EQ(png.numFrames, 1u);
    EXPECT_EQ(png.numPlays, 0u);
    EXPECT_EQ(png.delays, nullptr);
    EXPECT_EQ(pixelsOf(png), c.rgba);
}

// 3 x 3 is enough for every Adam7 pass but the first to hold pixels of its own.
std::string nineRgbaPixels()
{
    std::string pixels;
    for (int i = 0; i < 9; ++i)
        pixels += std::string{char(i * 20), char(i * 20 + 1), char(i * 20 + 2), char(255 - i)};
    return pixels;
}

std::vector<uint8_t> nineRgbaBytes()
{
    return bytesOf(nineRgbaPixels());
}

// The number before the data is bits per whole pixel: 16 for grey with alpha, 24 for RGB. In
// twoBitGrey the byte 0x1B splits into 0, 1, 2, 3, which scale by 85 to 0, 85, 170, 255.
// Sixteen-bit 0x1234 comes out as 0x12. A grey that matches tRNS keeps its value and gets alpha 0,
// as 7 does here. Strings with zero bytes are given an explicit length, because a plain literal
// would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PngStill,
    testing::Values(
        StillCase{"paletteWithTransparency",
                  fx::signature() + fx::header(1, 1, 8, fx::Palette) + fx::chunk("PLTE", "\x0A\x14\x1E") +
                      fx::chunk("tRNS", "\x4D") + fx::imageData(fx::scanlines({1, 1, 8, std::string(1, '\0')})) +
                      fx::end(),
                  1, 1, {10, 20, 30, 77}},
        StillCase{"paletteWithoutTransparency",
                  fx::signature() + fx::header(2, 1, 8, fx::Palette) + fx::chunk("PLTE", "\x01\x02\x03\x04\x05\x06") +
                      fx::imageData(fx::scanlines({2, 1, 8, std::string("\x01\x00", 2)})) + fx::end(),
                  2, 1, {4, 5, 6, 255, 1, 2, 3, 255}},
        StillCase{"sixteenBitGrey",
                  fx::signature() + fx::header(1, 2, 16, fx::Grey) +
                      fx::imageData(fx::scanlines({1, 2, 16, "\x12\x34\xAB\xCD"})) + fx::end(),
                  1, 2, {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        StillCase{"twoBitGrey",
                  fx::signature() + fx::header(4, 1, 2, fx::Grey) +
                      fx::imageData(fx::scanlines({4, 1, 2, "\x1B"})) + fx::end(),
                  4, 1, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        StillCase{"greyWithTransparentValue",
                  fx::signature() + fx::header(2, 1, 8, fx::Grey) + fx::chunk("tRNS", std::string("\x00\x07", 2)) +
                      fx::imageData(fx::scanlines({2, 1, 8, "\x07\xC8"})) + fx::end(),
                  2, 1, {7, 7, 7, 0, 200, 200, 200, 255}},
        StillCase{"greyAlpha",
                  fx::signature() + fx::header(1, 1, 8, fx::GreyAlpha) +
                      fx::imageData(fx::scanlines({1, 1, 16, "\x50\x60"})) + fx::end(),
                  1, 1, {0x50, 0x50, 0x50, 0x60}},
        StillCase{"rgbGetsOpaqueAlpha",
                  fx::signature() + fx::header(2, 1, 8, fx::Rgb) +
                      fx::imageData(fx::scanlines({2, 1, 24, "\x01\x02\x03\x04\x05\x06"})) + fx::end(),
                  2, 1, {1, 2, 3, 255, 4, 5, 6, 255}},
        StillCase{"interlaced",
                  fx::signature() + fx::header(3, 3, 8, fx::Rgba, true) +
                      fx::imageData(fx::interlacedScanlines({3, 3, 32, nineRgbaPixels()})) + fx::end(),
                  3, 3, nineRgbaBytes()},
        StillCase{"imageDataInSeveralChunks",
                  [] {
                      // Compressed once and then cut after five bytes: the two chunks hold one
                      // continuous stream, and the decoder has to carry on across the border.
                      const std::string data = fx::scanlines({3, 3, 32, nineRgbaPixels()});
                      return fx::signature() + fx::header(3, 3, 8, fx::Rgba) + fx::imageData(data.substr(0, 5)) +
                             fx::imageData(data.substr(5)) + fx::end();
                  }(),
                  3, 3, nineRgbaBytes()}),
    [](const testing::TestParamInfo<StillCase>& info) { return info.param.name; });

struct RoundTripCase
{
    const char* name;
    int channels;
    // Bytes as handed to savePNG for a 2 x 1 image, so 2 x channels of them.
    std::vector<uint8_t> written;
    std::vector<uint8_t> rgba;
};

class PngReadBack : public testing::TestWithParam<RoundTripCase>
{};

// What the writer stores, the reader gives back as RGBA.
TEST_P(PngReadBack, ComesBackAsRgba)
{
    // Grey is repeated into red, green and blue, and a missing alpha becomes 255: 9, 250 with one
    // channel returns as 9, 9, 9, 255, 250, 250, 250, 255.
    const RoundTripCase& c = GetParam();
    std::ostringstream stream;
    savePNG(stream, 2, 1, c.channels, c.written.data());
    PngImage png;
    ASSERT_EQ(load(stream.str(), png), 0);
    EXPECT_EQ(png.width, 2u);
    EXPECT_EQ(png.height, 1u);
    EXPECT_EQ(pixelsOf(png), c.rgba);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, PngReadBack,
    testing::Values(RoundTripCase{"grey", 1, {9, 250}, {9, 9, 9, 255, 250, 250, 250, 255}},
                    RoundTripCase{"greyAlpha", 2, {9, 0, 250, 128}, {9, 9, 9, 0, 250, 250, 250, 128}},
                    RoundTripCase{"rgb", 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
                    RoundTripCase{"rgba", 4, {1, 2, 3, 0, 4, 5, 6, 7}, {1, 2, 3, 0, 4, 5, 6, 7}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

std::string validFile()
{
    return fx::rgbaFile(1, 1, "\x01\x02\x03\x04");
}

// The same file with the CRC of the chunk that starts at offset damaged.
std::string withBadCrc(std::string file, size_t chunkStart)
{
    // A chunk starts with its data length, high byte first. Each char goes through uint8_t because
    // a negative one would otherwise spread its sign over the higher bits.
    const uint32_t length = (uint32_t(uint8_t(file[chunkStart])) << 24) | (uint32_t(uint8_t(file[chunkStart + 1])) << 16) |
                            (uint32_t(uint8_t(file[chunkStart + 2])) << 8) | uint8_t(file[chunkStart + 3]);
    // Length and type take 8 bytes and the data follows, so this is the first CRC byte. Flipping
    // one bit always changes it, while the length and data stay valid.
    file[chunkStart + 8 + length] ^= 0x01;
    return file;
}

struct FailureCase
{
    const char* name;
    std::string file;
};

class PngFailure : public testing::TestWithParam<FailureCase>
{};

TEST_P(PngFailure, FailsAndLeavesTheResultZero)
{
    // The result held a decoded image before: a failure clears it.
    PngImage png;
    // Fills the result with real values first; starting from an empty one, a failure that forgot
    // to clear it would pass.
    ASSERT_EQ(load(validFile(), png), 0);
    EXPECT_EQ(load(GetParam().file, png), -1);
    expectZeroed(png);
}

// The end chunk takes 12 bytes, so cutting 12 removes just that, and cutting 20 also takes the
// image data's 4 CRC bytes and the 4 bytes before them. The header chunk takes 4 + 4 + 13 + 4 =
// 25, which puts the image data at 8 + 25. In the size cap case a row of 8,192 one-bit pixels is
// 1,024 bytes plus a filter byte, hence 1025. tooLittleImageData promises two rows and stores one.
INSTANTIATE_TEST_SUITE_P(
    Files, PngFailure,
    testing::Values(
        FailureCase{"empty", ""},
        FailureCase{"signatureOnly", fx::signature()},
        FailureCase{"notAPng", "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
        FailureCase{"cutInsideTheImageData", validFile().substr(0, validFile().size() - 20)},
        FailureCase{"cutBeforeTheEnd", validFile().substr(0, validFile().size() - 12)},
        FailureCase{"headerNotFirst", fx::signature() + fx::chunk("gAMA", "\x00\x00\xB1\x8F") +
                                          validFile().substr(8)},
        FailureCase{"badHeaderCrc", withBadCrc(validFile(), 8)},
        FailureCase{"badImageDataCrc", withBadCrc(validFile(), 8 + 25)},
        FailureCase{"badAncillaryCrcAfterTheImage",
                    [] {
                        const std::string file = validFile();
                        const std::string text = fx::chunk("tEXt", std::string("k\0v", 3));
                        // Puts the text chunk where the end chunk began, so the same offset,
                        // file.size() - 12, then picks the text chunk for damage. The pixels are
                        // complete by then, and the file must still be refused.
                        std::string damaged = file.substr(0, file.size() - 12) + text + fx::end();
                        return withBadCrc(damaged, file.size() - 12);
                    }()},
        FailureCase{"chunkLengthPastTheData",
                    fx::signature() + fx::header(1, 1, 8, fx::Rgba) + std::string("\x00\x01\x00\x00IDAT", 8) +
                        "abc"},
        FailureCase{"zeroWidth", fx::signature() + fx::header(0, 1, 8, fx::Rgba) +
                                     fx::imageData(fx::scanlines({0, 1, 32, ""})) + fx::end()},
        FailureCase{"widerThanAnyTexture", fx::signature() + fx::header(65536, 1, 8, fx::Grey) +
                                               fx::imageData(fx::scanlines({65536, 1, 8, std::string(65536, 'a')})) +
                                               fx::end()},
        // 8,192 x 8,193 x 4 bytes passes the 256 MiB cap by one row.
        FailureCase{"pastTheDecodedSizeCap", fx::signature() + fx::header(8192, 8193, 1, fx::Grey) +
                                                 fx::imageData(fx::zlibOf(std::string(8193 * 1025, '\0'))) +
                                                 fx::end()},
        FailureCase{"tooLittleImageData", fx::signature() + fx::header(2, 2, 8, fx::Rgba) +
                                              fx::imageData(fx::scanlines({2, 1, 32, std::string(8, 'x')})) +
                                              fx::end()}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Every prefix of a file is a truncated file: none decodes, none reads past
// the end (the sanitizers watch).
TEST(PngTruncation, EveryPrefixFails)
{
    const std::string file = validFile();
    // Stops one short of the full size, since the whole file does decode. Each prefix is a string
    // of its own, so a read beyond it cannot quietly find the rest of the file.
    for (size_t length = 0; length < file.size(); ++length) {
        PngImage png;
        EXPECT_EQ(load(file.substr(0, length), png), -1) << length;
    }
}

TEST(PngStream, ReadsFromTheStartWhateverTheStreamState)
{
    std::istringstream stream(validFile());
    stream.seekg(5);
    // Set after seekg, which does nothing on a stream that has already failed. The loader
    // therefore has to clear the state and then rewind, in that order.
    stream.setstate(std::ios::failbit);
    PngImage png;
    ASSERT_EQ(loadPNG(stream, png), 0);
    EXPECT_EQ(pixelsOf(png), (std::vector<uint8_t>{1, 2, 3, 4}));

    std::istringstream empty;
    // The result still holds the image decoded above, so this also checks that a failed stream
    // load clears it.
    EXPECT_EQ(loadPNG(empty, png), -1);
    expectZeroed(png);
}

}
