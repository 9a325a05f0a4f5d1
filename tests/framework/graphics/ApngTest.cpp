// Animated PNG files through loadPNG and the chunk splitter under it.
#include "framework/graphics/ApngSplitter.h"
#include "framework/graphics/PngCodec.h"
#include "support/PngFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

namespace fx = png_fixture;
using Pixel = std::array<uint8_t, 4>;

// Flattens the pixels into raw R, G, B, A bytes in list order, which the callers treat as rows
// from the top left. The explicit length of 4 keeps zero bytes, which a null-terminated append
// would stop at; Clear, for instance, is nothing but zeros.
std::string pixels(std::initializer_list<Pixel> list)
{
    std::string out;
    for (const Pixel& p : list)
        out.append(reinterpret_cast<const char*>(p.data()), 4);
    return out;
}

// Hands the bytes of the string to loadPNG as a view without copying them, so a temporary file
// passed in a test lives until the call is over. The tests expect 0 for success and -1 for a file
// that cannot be decoded.
int load(const std::string& file, PngImage& out)
{
    return loadPNG(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), out);
}

// Frame index of a decoded result as a list of pixels.
std::vector<Pixel> frameOf(const PngImage& png, uint32_t index)
{
    // Decoded frames lie back to back, each as large as the whole canvas even if its region was
    // smaller. For a canvas of 2 x 1, frame 1 therefore starts at byte 1 x 2 x 4 = 8. The index
    // counts the hidden default image too and is not checked here, so it must stay below
    // frameCount.
    std::vector<Pixel> out(size_t{png.width} * png.height);
    const uint8_t* p = png.pixels.get() + size_t{index} * out.size() * 4;
    for (Pixel& pixel : out) {
        std::copy(p, p + 4, pixel.begin());
        p += 4;
    }
    return out;
}

// There is one delay per animation frame, so the count is numFrames and not frameCount: a hidden
// default image has no delay. Call it only for an animated result, since a still image leaves
// delays null.
std::vector<uint16_t> delaysOf(const PngImage& png)
{
    return {png.delays.get(), png.delays.get() + png.numFrames};
}

// Colours are in R, G, B, A order. The opaque ones come out the same whether a frame is copied or
// blended, so they serve where the blend must not matter.
constexpr Pixel Red{255, 0, 0, 255};
constexpr Pixel Green{0, 255, 0, 255};
constexpr Pixel Blue{0, 0, 255, 255};
constexpr Pixel Clear{0, 0, 0, 0};

// The arguments are size first, then offset, so region(1, 1, 1, 0) is a single pixel at x = 1.
// Delay, dispose and blend keep the defaults of the fixture unless a test sets them afterwards.
fx::FrameControl region(uint32_t width, uint32_t height, uint32_t x = 0, uint32_t y = 0)
{
    fx::FrameControl control;
    control.width = width;
    control.height = height;
    control.x = x;
    control.y = y;
    return control;
}

TEST(Apng, HiddenDefaultImageIsStoredFirstAndTakesNoPartInTheAnimation)
{
    // The first animation frame covers just the right pixel, so the left one shows what the canvas
    // held before it: Clear if the animation starts afresh, Red if the hidden image leaked in.
    fx::FrameControl first = region(1, 1, 1, 0);
    first.delayNumerator = 1;
    first.delayDenominator = 10;
    fx::FrameControl second = region(2, 1);
    second.delayNumerator = 1;
    second.delayDenominator = 10;
    const std::string hidden = pixels({Red, Red});
    // Passing the hidden image makes it the default image of the file, ahead of both animation
    // frames. The 3 is the play count that numPlays must return.
    const std::string file =
        fx::rgbaAnimation(2, 1, {{first, pixels({Green})}, {second, pixels({Blue, Green})}}, 3, &hidden);

    PngImage png;
    ASSERT_EQ(load(file, png), 0);
    // frameCount counts the stored images, here the hidden one plus two, while numFrames counts
    // the animated ones. With a hidden image, animation frame n is therefore stored at index n +
    // 1.
    EXPECT_EQ(png.frameCount, 3u);
    EXPECT_EQ(png.firstFrameHidden, 1u);
    EXPECT_EQ(png.numFrames, 2u);
    EXPECT_EQ(png.numPlays, 3u);
    // A delay is a fraction of a second: 1/10 gives 1 x 1000 / 10 = 100 ms.
    EXPECT_EQ(delaysOf(png), (std::vector<uint16_t>{100, 100}));
    EXPECT_EQ(frameOf(png, 0), (std::vector<Pixel>{Red, Red}));
    // The first animation frame starts from a clear canvas, not from the
    // hidden image.
    EXPECT_EQ(frameOf(png, 1), (std::vector<Pixel>{Clear, Green}));
    EXPECT_EQ(frameOf(png, 2), (std::vector<Pixel>{Blue, Green}));
}

// One delay fraction as written in the file, in seconds, and the milliseconds expected from it.
struct DelayCase
{
    uint16_t numerator;
    uint16_t denominator;
    uint16_t milliseconds;
};

TEST(Apng, DelaysAreMillisecondsCappedAtTheLargest16BitValue)
{
    // A denominator of 0 counts as 100, so 1/0 becomes 1 x 1000 / 100 = 10 ms. A numerator of 0
    // stays 0 with either denominator. 100/1 would be 100000 ms, which does not fit 16 bits and is
    // held at 65535 instead of wrapping round.
    const DelayCase cases[] = {{1, 10, 100}, {1, 0, 10}, {0, 7, 0}, {0, 0, 0}, {100, 1, 65535}, {3, 1000, 3}};
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
        fx::FrameControl control = region(1, 1);
        control.delayNumerator = c.numerator;
        control.delayDenominator = c.denominator;
        PngImage png;
        // This has to be an ASSERT: after a failed load, delaysOf would have no delays to read.
        ASSERT_EQ(load(fx::rgbaAnimation(1, 1, {{control, pixels({Red})}}), png), 0);
        EXPECT_EQ(delaysOf(png), std::vector<uint16_t>{c.milliseconds});
    }
}

// Three frames over a canvas of two pixels: frame 0 covers both, frame 1 the
// right one, frame 2 the left one. Frame 1's blend decides how it meets frame
// 0, its dispose what frame 2 is drawn over; frame 0's operations are those
// of a first frame.
struct CompositionCase
{
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters and digits and
    // wants each name once within the suite.
    const char* name;
    // The operations are raw bytes rather than an enumeration, so that a case can also pass values
    // the format does not define, such as 7 and 9.
    uint8_t firstDispose;
    uint8_t firstBlend;
    uint8_t secondDispose;
    uint8_t secondBlend;
    // The whole canvas as it is shown during the frame, left pixel first, not just the region that
    // the frame draws.
    std::vector<Pixel> frame1;
    std::vector<Pixel> frame2;
};

// Half transparent so that copying and blending differ even on a clear canvas: a copy keeps {0, 0,
// 255, 128}, whereas blending would scale the blue to 255 x 128 / 255 = 128.
constexpr Pixel HalfBlue{0, 0, 255, 128};
// An alpha of 51 is exactly a fifth of 255, so the blended values below are whole numbers and do
// not depend on rounding.
constexpr Pixel FifthRed{255, 0, 0, 51};
// FifthRed over Blue: colours (255 x 51 + 0 x 204) / 255 and (0 x 51 + 255 x
// 204) / 255, alpha min(255, 255 x 204 / 255 + 51).
constexpr Pixel FifthRedOverBlue{51, 0, 204, 255};
// Over a clear pixel: colours (255 x 51) / 255, alpha 51.
constexpr Pixel FifthRedOverClear{51, 0, 0, 51};
// Opaque and unlike the other colours, so the left pixel of frame 2 is Grey in each case and only
// the right pixel tells what frame 1 left behind.
constexpr Pixel Grey{9, 9, 9, 255};

class ApngComposition : public testing::TestWithParam<CompositionCase>
{};

TEST_P(ApngComposition, DisposeAndBlendShapeEachFrame)
{
    // The two frames under test take their operations from the case. The third keeps the defaults
    // of the fixture, as nothing is drawn after it and its opaque pixel looks the same copied or
    // blended.
    const CompositionCase& c = GetParam();
    fx::FrameControl first = region(2, 1);
    first.dispose = c.firstDispose;
    first.blend = c.firstBlend;
    fx::FrameControl second = region(1, 1, 1, 0);
    second.dispose = c.secondDispose;
    second.blend = c.secondBlend;
    const fx::FrameControl third = region(1, 1, 0, 0);
    const std::string file = fx::rgbaAnimation(
        2, 1, {{first, pixels({HalfBlue, Blue})}, {second, pixels({FifthRed})}, {third, pixels({Grey})}});

    PngImage png;
    ASSERT_EQ(load(file, png), 0);
    ASSERT_EQ(png.frameCount, 3u);
    // Frame 0 must look the same in each case: its dispose operation acts after the frame has been
    // stored, so it shows up in frame 1 at the earliest.
    EXPECT_EQ(frameOf(png, 0), (std::vector<Pixel>{HalfBlue, Blue}));
    EXPECT_EQ(frameOf(png, 1), c.frame1);
    EXPECT_EQ(frameOf(png, 2), c.frame2);
}

// The right pixel of frame 2 tells the dispose operations of frame 1 apart. With FifthRed drawn
// there over Blue, "none" leaves the drawn pixel, "background" leaves Clear and "previous" brings
// Blue back. When frame 0 is the one disposed of, both of its pixels are cleared, so the left
// pixel of frame 1 is Clear as well.
INSTANTIATE_TEST_SUITE_P(
    Operations, ApngComposition,
    testing::Values(
        CompositionCase{"sourceKeep", fx::DisposeNone, fx::BlendSource, fx::DisposeNone, fx::BlendSource,
                        {HalfBlue, FifthRed}, {Grey, FifthRed}},
        CompositionCase{"overKeep", fx::DisposeNone, fx::BlendSource, fx::DisposeNone, fx::BlendOver,
                        {HalfBlue, FifthRedOverBlue}, {Grey, FifthRedOverBlue}},
        CompositionCase{"disposeToBackground", fx::DisposeNone, fx::BlendSource, fx::DisposeBackground,
                        fx::BlendSource, {HalfBlue, FifthRed}, {Grey, Clear}},
        CompositionCase{"disposeToPrevious", fx::DisposeNone, fx::BlendSource, fx::DisposePrevious, fx::BlendOver,
                        {HalfBlue, FifthRedOverBlue}, {Grey, Blue}},
        // A first frame's "previous" clears its region like "background".
        CompositionCase{"firstFrameDisposePrevious", fx::DisposePrevious, fx::BlendSource, fx::DisposeNone,
                        fx::BlendOver, {Clear, FifthRedOverClear}, {Grey, FifthRedOverClear}},
        CompositionCase{"firstFrameDisposeBackground", fx::DisposeBackground, fx::BlendSource, fx::DisposeNone,
                        fx::BlendSource, {Clear, FifthRed}, {Grey, FifthRed}},
        // A first frame is copied even when it asks to be blended.
        CompositionCase{"firstFrameBlendOver", fx::DisposeNone, fx::BlendOver, fx::DisposeNone, fx::BlendSource,
                        {HalfBlue, FifthRed}, {Grey, FifthRed}},
        // Unknown operations act as "none" and "source".
        CompositionCase{"unknownOperations", fx::DisposeNone, fx::BlendSource, 7, 9, {HalfBlue, FifthRed},
                        {Grey, FifthRed}}),
    [](const testing::TestParamInfo<CompositionCase>& info) { return info.param.name; });

TEST(Apng, OverLeavesTransparentPixelsAndCopiesOpaqueOnes)
{
    // One pixel for each path of the blend: alpha 0 must leave HalfBlue as it is in spite of its
    // own colour of 9, alpha 255 must replace the pixel, and alpha 51 must mix with the Blue below
    // it.
    fx::FrameControl over = region(3, 1);
    over.blend = fx::BlendOver;
    const std::string file = fx::rgbaAnimation(
        3, 1, {{region(3, 1), pixels({HalfBlue, HalfBlue, Blue})}, {over, pixels({{9, 9, 9, 0}, Red, FifthRed})}});
    PngImage png;
    ASSERT_EQ(load(file, png), 0);
    EXPECT_EQ(frameOf(png, 1), (std::vector<Pixel>{HalfBlue, Red, FifthRedOverBlue}));
}

TEST(Apng, IndexedColourFramesShareThePalette)
{
    // Entry 0 is red and entry 1 green. The explicit lengths here and below are needed because the
    // literals contain zero bytes, at which a conversion from a plain C string would stop.
    const std::string palette = fx::chunk("PLTE", std::string("\xFF\x00\x00\x00\xFF\x00", 6));
    // Holds one alpha value per palette entry: entry 0 is opaque, entry 1 fully transparent.
    const std::string transparency = fx::chunk("tRNS", std::string("\xFF\x00", 2));
    // The palette and its transparency appear once, before the first frame, and must reach the
    // second frame too, although that one is decoded from its own data. Frame controls and frame
    // data share one run of sequence numbers, 0, 1, 2; the image data of the default image carries
    // none.
    const std::string file = fx::signature() + fx::header(2, 1, 8, fx::Palette) + palette + transparency +
                             fx::animationControl(2, 0) + fx::frameControl(0, region(2, 1)) +
                             fx::imageData(fx::scanlines({2, 1, 8, std::string("\x00\x01", 2)})) +
                             fx::frameControl(1, region(1, 1, 1, 0)) +
                             fx::frameData(2, fx::scanlines({1, 1, 8, std::string(1, '\0')})) + fx::end();
    PngImage png;
    ASSERT_EQ(load(file, png), 0);
    EXPECT_EQ(frameOf(png, 0), (std::vector<Pixel>{Red, {0, 255, 0, 0}}));
    // The second frame draws index 0 at x = 1, so the transparent green there turns into opaque
    // red while the left pixel stays.
    EXPECT_EQ(frameOf(png, 1), (std::vector<Pixel>{Red, Red}));
}

TEST(Apng, FrameDataMaySpanSeveralChunks)
{
    // The stream is cut after four bytes, so neither chunk holds it whole and the pieces have to
    // be joined before they are unpacked. Each piece has a sequence number of its own, 2 and 3.
    const std::string data = fx::scanlines({2, 1, 32, pixels({Green, Blue})});
    const std::string file = fx::signature() + fx::header(2, 1, 8, fx::Rgba) + fx::animationControl(2, 0) +
                             fx::frameControl(0, region(2, 1)) +
                             fx::imageData(fx::scanlines({2, 1, 32, pixels({Red, Red})})) +
                             fx::frameControl(1, region(2, 1)) + fx::frameData(2, data.substr(0, 4)) +
                             fx::frameData(3, data.substr(4)) + fx::end();
    PngImage png;
    ASSERT_EQ(load(file, png), 0);
    EXPECT_EQ(frameOf(png, 1), (std::vector<Pixel>{Green, Blue}));
}

// An animation control that cannot be read leaves the file a still image.
TEST(Apng, AnUnreadableAnimationControlIsIgnored)
{
    // The first control announces zero frames; the payload of the second is shorter than the eight
    // bytes an acTL chunk needs. The frame control that follows must not make the load fail
    // either.
    for (const std::string& control : {fx::animationControl(0, 0), fx::chunk("acTL", "\x00\x00\x00\x02")}) {
        const std::string file = fx::signature() + fx::header(1, 1, 8, fx::Rgba) + control +
                                 fx::frameControl(0, region(1, 1)) +
                                 fx::imageData(fx::scanlines({1, 1, 32, pixels({Red})})) + fx::end();
        PngImage png;
        ASSERT_EQ(load(file, png), 0);
        // A still image counts as one frame but has no delay list, so code that reads delays must
        // check for null and not rely on numFrames.
        EXPECT_EQ(png.frameCount, 1u);
        EXPECT_EQ(png.numFrames, 1u);
        EXPECT_EQ(png.delays, nullptr);
    }
}

// A file that must not decode, with a name that, as in CompositionCase, has to be usable as part
// of a test name.
struct BrokenCase
{
    const char* name;
    std::string file;
};

// The first frame fills the 2 x 2 canvas correctly, so whatever fails is due to the second. That
// one is given 16 bytes, enough for a full-size frame of 2 x 2 x 4, whatever region it asks for.
std::string twoFrameFile(const fx::FrameControl& second)
{
    return fx::rgbaAnimation(2, 2, {{region(2, 2), pixels({Red, Red, Red, Red})}, {second, std::string(16, 'x')}});
}

class ApngBroken : public testing::TestWithParam<BrokenCase>
{};

TEST_P(ApngBroken, FailsTheWholeDecode)
{
    // A good first frame does not save the file: the result must hold neither pixels nor a frame
    // count, so a caller cannot mistake part of an animation for the whole.
    PngImage png;
    EXPECT_EQ(load(GetParam().file, png), -1);
    EXPECT_EQ(png.pixels, nullptr);
    EXPECT_EQ(png.frameCount, 0u);
}

// Counts from the end, with 1 as the last byte, so fromEnd must lie between 1 and the size of the
// file. An exclusive or with a nonzero value is certain to change the byte.
std::string withByteFlipped(std::string file, size_t fromEnd)
{
    file[file.size() - fromEnd] ^= 0x20;
    return file;
}

// In "regionOffsetWrapsAround", 0xFFFFFFFF + 2 is 1 in 32 bits, which would pass a plain
// comparison with the canvas width of 2. In "badFrameDataCrc" the distance is 12 bytes of end
// chunk, 4 of CRC and 1 more, which reaches the last payload byte.
INSTANTIATE_TEST_SUITE_P(
    Files, ApngBroken,
    testing::Values(
        BrokenCase{"regionPastTheRightEdge", twoFrameFile(region(2, 1, 1, 0))},
        BrokenCase{"regionPastTheBottomEdge", twoFrameFile(region(1, 2, 0, 1))},
        BrokenCase{"regionOffsetWrapsAround", twoFrameFile(region(2, 1, 0xFFFFFFFF, 0))},
        BrokenCase{"emptyRegion", twoFrameFile(region(0, 1))},
        BrokenCase{"defaultImageSmallerThanTheCanvas",
                   fx::rgbaAnimation(2, 1, {{region(1, 1), pixels({Red})}})},
        BrokenCase{"moreFramesAnnouncedThanPresent",
                   fx::signature() + fx::header(1, 1, 8, fx::Rgba) + fx::animationControl(3, 0) +
                       fx::frameControl(0, region(1, 1)) +
                       fx::imageData(fx::scanlines({1, 1, 32, pixels({Red})})) +
                       fx::frameControl(1, region(1, 1)) +
                       fx::frameData(2, fx::scanlines({1, 1, 32, pixels({Red})})) + fx::end()},
        BrokenCase{"frameDataBeforeItsControl",
                   fx::signature() + fx::header(1, 1, 8, fx::Rgba) + fx::animationControl(1, 0) +
                       fx::frameControl(0, region(1, 1)) +
                       fx::imageData(fx::scanlines({1, 1, 32, pixels({Red})})) +
                       fx::frameData(1, fx::scanlines({1, 1, 32, pixels({Red})})) + fx::end()},
        BrokenCase{"frameWithoutData",
                   fx::signature() + fx::header(1, 1, 8, fx::Rgba) + fx::animationControl(2, 0) +
                       fx::frameControl(0, region(1, 1)) +
                       fx::imageData(fx::scanlines({1, 1, 32, pixels({Red})})) + fx::frameControl(1, region(1, 1)) +
                       fx::end()},
        // The fdAT payload sits just before the end chunk and its own CRC.
        BrokenCase{"badFrameDataCrc", withByteFlipped(twoFrameFile(region(2, 2)), 12 + 5)},
        BrokenCase{"badFrameControlCrc",
                   [] {
                       std::string file = twoFrameFile(region(2, 2));
                       // The search starts behind the signature and finds the first frame control
                       // at or after byte 40. Adding 6 steps over the four letters of the type
                       // into the payload, so the chunk is still recognised as fcTL.
                       file[file.find("fcTL", 40) + 6] ^= 0x01;
                       return file;
                   }()},
        BrokenCase{"noEndChunk", [] {
                       const std::string file = twoFrameFile(region(2, 2));
                       // An end chunk has no payload, so it is 12 bytes long: length, type and CRC
                       // of four bytes each. Both frames are complete without it, yet the file
                       // must be refused.
                       return file.substr(0, file.size() - 12);
                   }()}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(Apng, EveryPrefixOfAnAnimationFails)
{
    const std::string file = twoFrameFile(region(1, 1, 1, 1));
    // Starts with the empty file and stops one byte short of the full one. Even the longest
    // prefix, with just the last CRC byte gone, has to fail. EXPECT lets the loop go on, so a
    // broken run lists each length that was accepted.
    for (size_t length = 0; length < file.size(); ++length) {
        PngImage png;
        EXPECT_EQ(load(file.substr(0, length), png), -1) << length;
    }
}

// A rebuilt frame is a still PNG of the frame's size holding the frame's data.
TEST(ApngSplitter, RebuildsEachFrameAsAStillPng)
{
    // The region differs from the canvas in width and has an offset, so a header copied from the
    // canvas would show.
    const std::string file = twoFrameFile(region(1, 2, 1, 0));
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    const ApngLayout layout = splitApng(bytes);
    ASSERT_TRUE(layout.animated);
    ASSERT_EQ(layout.frames.size(), 2u);
    EXPECT_FALSE(layout.firstFrameHidden);

    std::vector<uint8_t> framePng;
    buildFramePng(layout, 1, framePng);
    // The comparison is byte for byte. The new header says 1 x 2 instead of 2 x 2, the data sits
    // in an ordinary image data chunk without a sequence number, and no animation chunk remains.
    // Of the 16 fill bytes, 1 x 2 x 4 = 8 belong to this region.
    const std::string expected = fx::signature() + fx::header(1, 2, 8, fx::Rgba) +
                                 fx::imageData(fx::scanlines({1, 2, 32, std::string(16, 'x').substr(0, 8)})) + fx::end();
    EXPECT_EQ(std::string(framePng.begin(), framePng.end()), expected);
}

}
