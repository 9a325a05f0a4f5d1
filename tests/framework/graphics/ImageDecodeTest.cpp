// Image files into images: the codec order, the transparency mark, loading by
// name, GIF animations, JPEG and QR codes.
#include "framework/graphics/GifScanner.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/JpegScanner.h"
#include "framework/resources/ResourceManager.h"
#include "support/GifFixture.h"
#include "support/JpegFixture.h"
#include "support/LogCapture.h"
#include "support/PngFixture.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fx = png_fixture;
namespace gif = gif_fixture;
using Pixel = std::array<uint8_t, 4>;

// Goes through the entry point that picks the codec from the data. The length is passed explicitly
// because image files contain zero bytes.
ImagePtr decode(const std::string& file)
{
    return Image::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

// Lays the pixels out as raw RGBA bytes in a string, the form the PNG fixture takes as input.
std::string pixels(std::initializer_list<Pixel> list)
{
    std::string out;
    for (const Pixel& p : list)
        out.append(reinterpret_cast<const char*>(p.data()), 4);
    return out;
}

// The same bytes as a vector, to compare directly with getPixels.
std::vector<uint8_t> bytes(std::initializer_list<Pixel> list)
{
    const std::string text = pixels(list);
    return {text.begin(), text.end()};
}

constexpr Pixel Red{255, 0, 0, 255};
constexpr Pixel Green{0, 255, 0, 255};
constexpr Pixel Blue{0, 0, 255, 255};
constexpr Pixel Black{0, 0, 0, 255};
constexpr Pixel White{255, 255, 255, 255};

// A still picture leaves the frame list empty instead of holding a single frame, and its loop
// count stays 0.
TEST(ImageDecode, AStillPngIsOneImageWithoutFrames)
{
    const ImagePtr image = decode(fx::rgbaFile(2, 1, pixels({Red, Blue})));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(2, 1));
    EXPECT_EQ(image->getBpp(), 4);
    EXPECT_EQ(image->getPixels(), bytes({Red, Blue}));
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(image->getLoopCount(), 0);
}

// The image shows the first animation frame; the hidden default image is not
// among the frames, and the file's play count is not carried.
TEST(ImageDecode, AnAnimatedPngStartsAtItsFirstAnimationFrame)
{
    fx::FrameControl control;
    // A delay is a fraction of a second: 1/20 s is the 50 ms expected below.
    control.delayNumerator = 1;
    control.delayDenominator = 20;
    // White appears in none of the animation frames, so it would stand out if the default image
    // were shown or counted.
    const std::string hidden = pixels({White});
    const std::string file = fx::rgbaAnimation(1, 1, {{control, pixels({Red})}, {control, pixels({Green})},
                                                      {control, pixels({Blue})}},
                                               5, &hidden);
    const ImagePtr image = decode(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixels(), bytes({Red}));
    ASSERT_EQ(image->getFrames().size(), 3u);
    const std::vector<Pixel> expected = {Red, Green, Blue};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(image->getFrames()[i].image->getPixels(), bytes({expected[i]})) << i;
        EXPECT_EQ(image->getFrames()[i].delay, 50) << i;
    }
    EXPECT_EQ(image->getLoopCount(), 0);
}

// One row of pixels and whether the image should be marked. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct TransparencyCase
{
    const char* name;
    std::vector<Pixel> pixels;
    bool transparent;
};

class ImageTransparency : public testing::TestWithParam<TransparencyCase>
{};

// Four zero bytes in any channels mark the image, whatever the pixels mean.
TEST_P(ImageTransparency, FourZeroBytesMarkTheImage)
{
    const TransparencyCase& c = GetParam();
    std::string data;
    for (const Pixel& p : c.pixels)
        data.append(reinterpret_cast<const char*>(p.data()), 4);
    // The pixels form a single row, so the width is their count.
    const ImagePtr image = decode(fx::rgbaFile(static_cast<uint32_t>(c.pixels.size()), 1, data));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->hasTransparency(), c.transparent);
}

// The mark depends on the total of zero bytes, not on alpha. One opaque black pixel has three and
// stays unmarked; two have six and are marked although nothing is transparent. One clear pixel has
// four by itself, and the spread case collects one from each of its four pixels. White and Red
// together have only two.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ImageTransparency,
    testing::Values(TransparencyCase{"oneBlackPixel", {White, Black, White}, false},
                    TransparencyCase{"twoBlackPixels", {Black, White, Black}, true},
                    TransparencyCase{"oneClearPixel", {White, {0, 0, 0, 0}}, true},
                    TransparencyCase{"zerosSpreadOverChannels", {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}, true},
                    TransparencyCase{"opaque", {White, Red}, false}),
    [](const testing::TestParamInfo<TransparencyCase>& info) { return info.param.name; });

// A null pointer is refused even with a length of 10, both by the general entry point and by the
// JPEG and GIF ones called directly.
TEST(ImageDecode, BytesOfNoKnownFormatGiveNothing)
{
    EXPECT_FALSE(decode(""));
    EXPECT_FALSE(decode("hello, world"));
    EXPECT_FALSE(Image::decode(nullptr, 10));
    EXPECT_FALSE(Image::decodeJpeg(nullptr, 10));
    EXPECT_FALSE(Image::decodeGif(nullptr, 10));
}

// Each test gets its own directory as the search path, and the log is captured so that a failed
// load can be checked by what it reports.
class ImageLoad : public testing::Test
{
protected:
    void SetUp() override
    {
        // The resource manager has to be initialised before a search path can be added, and
        // TearDown ends it so that the next test starts afresh.
        g_resources.init("test_graphics_images");
        ASSERT_TRUE(g_resources.addSearchPath(root.slashed()));
    }
    void TearDown() override { g_resources.terminate(); }

    TemporaryDirectory root{"zrc-images"};
    LogCapture log;
};

// A null logged means that the load must add no line to the log, whether it succeeds or not.
struct LoadCase
{
    const char* name;
    const char* requested;
    bool loads;
    const char* logged;
};

// Files: /pictures/red.png (a PNG), /pictures/anim.gif (a GIF),
// /pictures/anim.gif.png (the same GIF) and /pictures/junk.png (no image).
TEST_F(ImageLoad, NamesGetThePngExtensionUnlessTheyHaveIt)
{
    root.write("pictures/red.png", fx::rgbaFile(1, 1, pixels({Red})));
    // A 1x1 GIF whose only palette colour is blue, so its pixel tells it apart from the red PNG.
    const std::string animation = gif::write({1, 1, {{0, 0, 255}}, std::nullopt, {{0, 0, 1, 1, {0}, {}}}});
    root.write("pictures/anim.gif", animation);
    root.write("pictures/junk.png", "not an image");
    // A name ending in .gif still gets .png appended, so /pictures/anim.gif is looked up as
    // anim.gif.png and not found, though anim.gif exists. A missing file logs an error; a file
    // that is found but cannot be decoded gives null without a log line.
    const LoadCase cases[] = {
        {"without extension", "/pictures/red", true, nullptr},
        {"with .png", "/pictures/red.png", true, nullptr},
        {"with .gif", "/pictures/anim.gif", false, "Unable to load image '/pictures/anim.gif.png': "},
        {"missing", "/pictures/none", false, "Unable to load image '/pictures/none.png': "},
        {"not an image", "/pictures/junk", false, nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log keeps growing over the cases, so each one is judged by the lines added since
        // this count.
        const size_t before = log.lines().size();
        const ImagePtr image = Image::load(c.requested);
        EXPECT_EQ(image != nullptr, c.loads);
        const auto lines = log.lines();
        if (c.logged) {
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back().level, Fw::LogError);
            EXPECT_TRUE(lines.back().text.starts_with(c.logged)) << lines.back().text;
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }

    // Written only now, so that the same name could fail above. It loads although the extension
    // says PNG, because the codec is chosen by the file's content.
    root.write("pictures/anim.gif.png", animation);
    const ImagePtr gifImage = Image::load("/pictures/anim.gif");
    ASSERT_TRUE(gifImage);
    EXPECT_EQ(gifImage->getPixels(), bytes({Blue}));
}

// GIF

gif::File twoFrameGif(std::optional<uint16_t> repeats, std::optional<uint16_t> delay1 = 10,
                      std::optional<uint16_t> delay2 = 10)
{
    // The shared two-pixel animation. An absent repeats value leaves out the looping extension,
    // and an absent delay the frame's graphic control extension. Delays are in hundredths of a
    // second.
    gif::File file;
    file.width = 2;
    file.height = 1;
    file.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    file.repeats = repeats;
    // The first frame covers the 2x1 canvas with red and green. The second covers only the right
    // pixel, with palette entry 2, so its full canvas is red and blue.
    file.frames = {{0, 0, 2, 1, {0, 1}, delay1}, {1, 0, 1, 1, {2}, delay2}};
    return file;
}

// Each stored frame is the whole canvas after drawing, not the patch in the file: the second frame
// keeps the red pixel it never mentions. Delays of 15 and 30 hundredths become 150 and 300 ms.
TEST(ImageGif, FramesAreCompositedCanvasesWithTheirDelays)
{
    const ImagePtr image = decode(gif::write(twoFrameGif(std::nullopt, 15, 30)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(2, 1));
    EXPECT_EQ(image->getPixels(), bytes({Red, Green}));
    ASSERT_EQ(image->getFrames().size(), 2u);
    EXPECT_EQ(image->getFrames()[0].image->getPixels(), bytes({Red, Green}));
    EXPECT_EQ(image->getFrames()[1].image->getPixels(), bytes({Red, Blue}));
    EXPECT_EQ(image->getFrames()[0].delay, 150);
    EXPECT_EQ(image->getFrames()[1].delay, 300);
}

// The repeat value written to the file, absent for no looping extension, and the number of plays
// expected from it.
struct LoopCase
{
    std::optional<uint16_t> repeats;
    uint16_t loopCount;
};

TEST(ImageGif, LoopCountComesFromTheLoopingExtension)
{
    // The file states repeats after the first play, so 5 gives 6 plays, and no extension gives 1.
    // Zero means forever and stays 0 instead of becoming 1. For 65535 the sum would not fit 16
    // bits, so the count stops at 65535.
    const LoopCase cases[] = {{std::nullopt, 1}, {0, 0}, {5, 6}, {65534, 65535}, {65535, 65535}};
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.repeats ? std::to_string(*c.repeats) : "none");
        const ImagePtr image = decode(gif::write(twoFrameGif(c.repeats)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getLoopCount(), c.loopCount);
    }
}

// The delay as stored in the GIF and the delay the decoded frame should show.
struct DelayCase
{
    std::optional<uint16_t> hundredths;
    int milliseconds;
};

// Delays of 10 ms or less (0 and 10 ms are the ones a GIF can state below
// 20 ms) show for 100 ms; no graphic control extension means no delay.
TEST(ImageGif, ShortDelaysBecomeATenthOfASecondAndLongOnesAreCapped)
{
    // The limit lies between 1 and 2 hundredths: 1 is raised to 100 ms, while 2 keeps its 20 ms.
    // At the top, 6553 gives 65530 ms, which still fits 16 bits; 7000 would give 70000 and is cut
    // to 65535.
    const DelayCase cases[] = {{0, 100}, {1, 100}, {2, 20}, {std::nullopt, 100}, {6553, 65530}, {7000, 65535}};
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        const ImagePtr image = decode(gif::write(twoFrameGif(0, c.hundredths, c.hundredths)));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getFrames().size(), 2u);
        EXPECT_EQ(image->getFrames()[0].delay, c.milliseconds);
    }
}

// The looping extension with 3 repeats is still in the file, but with one frame left it is
// ignored: no frame list and a loop count of 0.
TEST(ImageGif, ASingleFrameIsAStillImage)
{
    gif::File file = twoFrameGif(3);
    file.frames.pop_back();
    const ImagePtr image = decode(gif::write(file));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(image->getLoopCount(), 0);
    EXPECT_EQ(image->getPixels(), bytes({Red, Green}));
}

TEST(ImageGif, AnAnimationPastTheFrameLimitShowsItsFirstFrameOnly)
{
    gif::File file;
    file.width = 10;
    file.height = 10;
    file.palette = {{1, 2, 3}, {4, 5, 6}};
    // 1025 frames of 100 pixels make 102,500 pixels, far below the pixel limit, so only the number
    // of frames can cause the refusal. The frames alternate between two colours, and the first
    // uses palette entry 0, whose red is 1.
    for (int i = 0; i < 1025; ++i)
        file.frames.push_back({0, 0, 10, 10, std::vector<uint8_t>(100, static_cast<uint8_t>(i % 2)), 5});
    const std::string data = gif::write(file);
    LogCapture log;
    // Losing the animation is not a failure: the caller still gets a still image, and the warning
    // names the size and frame count.
    const ImagePtr image = Image::decodeGif(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(image->getSize(), Size(10, 10));
    EXPECT_EQ(image->getPixels()[0], 1);
    EXPECT_EQ(log.count(Fw::LogWarning, "GIF animation too large (10x10, 1025 frames); only the first frame is shown."), 1);
}

// 4,096 x 4,096 pixels fit; one frame more than that does not.
TEST(ImageGif, AnAnimationPastThePixelLimitShowsItsFirstFrameOnly)
{
    // The limit counts a full canvas for each frame, however small the frame's own patch. Two
    // canvases of 4096x2048 make exactly 16,777,216 pixels; the third goes past that, although
    // each patch here is a single pixel.
    gif::File file;
    file.width = 4096;
    file.height = 2048;
    file.frames = {{0, 0, 1, 1, {0}, 5}, {0, 0, 1, 1, {0}, 5}, {0, 0, 1, 1, {0}, 5}};
    LogCapture log;
    const ImagePtr image = decode(gif::write(file));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(log.count(Fw::LogWarning, "(4096x2048, 3 frames)"), 1);
}

// The damaged file is stored as a string, since it may contain zero bytes, and the name labels the
// test.
struct BrokenGifCase
{
    const char* name;
    std::string file;
};

std::string cutInsideTheLastImage()
{
    // The last image's data is left without its end, so a reader that trusts the stated block
    // length would run past the data.
    const std::string file = gif::write(twoFrameGif(0));
    // Drop the trailer, the chain's terminator and one data byte.
    return file.substr(0, file.size() - 3);
}

// Overwrites the logical screen size that follows the six signature bytes: width, then height,
// each with its low byte first. A width of 4097 (0x1001) is stored as 0x01, 0x10.
std::string withScreenSize(std::string file, uint16_t width, uint16_t height)
{
    file[6] = static_cast<char>(width & 0xFF);
    file[7] = static_cast<char>(width >> 8);
    file[8] = static_cast<char>(height & 0xFF);
    file[9] = static_cast<char>(height >> 8);
    return file;
}

class ImageGifBroken : public testing::TestWithParam<BrokenGifCase>
{};

// The GIF decoder called directly and the general entry point must both refuse, so no other codec
// may accept the file either.
TEST_P(ImageGifBroken, GivesNothing)
{
    const std::string& file = GetParam().file;
    EXPECT_FALSE(Image::decodeGif(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_FALSE(decode(file));
}

// The cases break the file at different depths: signature, screen size, block structure and image
// data. In noImages the trailer follows the head at once, which is well formed but leaves nothing
// to show. A screen of 4097x4096 has 16,781,312 pixels, too many for even one frame.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageGifBroken,
    testing::Values(BrokenGifCase{"cutSubBlock", cutInsideTheLastImage()},
                    BrokenGifCase{"unknownBlock", gif::head(twoFrameGif(0)) + "\x99"},
                    BrokenGifCase{"noImages", gif::head(twoFrameGif(0)) + ";"},
                    BrokenGifCase{"badSignature", "GIF90a" + gif::write(twoFrameGif(0)).substr(6)},
                    BrokenGifCase{"emptyScreen", withScreenSize(gif::write(twoFrameGif(0)), 0, 1)},
                    // 4,097 x 4,096 is one row past the pixel limit.
                    BrokenGifCase{"screenPastThePixelLimit", withScreenSize(gif::write(twoFrameGif(0)), 4097, 4096)},
                    BrokenGifCase{"headerOnly", "GIF89a"}),
    [](const testing::TestParamInfo<BrokenGifCase>& info) { return info.param.name; });

TEST(GifScanner, CountsImagesUpToTheTrailerOrTheEndOfTheData)
{
    // Four repeats, so the scan should report five plays.
    const std::string complete = gif::write(twoFrameGif(4));
    // The span only points into the text. Temporaries passed below live until the end of the full
    // expression, which is long enough for the scan.
    const auto span = [](const std::string& text) {
        return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    const auto scan = scanGifAnimation(span(complete));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->frameCount, 2);
    EXPECT_EQ(scan->loopCount, 5);

    // Without its trailer the data still counts as far as it goes.
    const auto untrailed = scanGifAnimation(span(complete.substr(0, complete.size() - 1)));
    ASSERT_TRUE(untrailed);
    EXPECT_EQ(untrailed->frameCount, 2);

    std::string animexts = complete;
    // Both identifiers have eleven characters, as the replaced one does, so the rest of the file
    // keeps its layout. This second identifier is accepted for looping as well.
    animexts.replace(animexts.find("NETSCAPE2.0"), 11, "ANIMEXTS1.0");
    EXPECT_EQ(scanGifAnimation(span(animexts))->loopCount, 5);
    std::string otherApplication = complete;
    otherApplication.replace(otherApplication.find("NETSCAPE2.0"), 11, "XMPDataXMP0");
    // An extension of any other application is skipped, so the count is 1, as if there were no
    // looping extension.
    EXPECT_EQ(scanGifAnimation(span(otherApplication))->loopCount, 1);

    // Twelve bytes end inside the 13-byte header: six of signature and seven of screen
    // description.
    EXPECT_FALSE(scanGifAnimation(span(complete.substr(0, 12))));
    // An extension cut after its introducer.
    EXPECT_FALSE(scanGifAnimation(span(gif::head(twoFrameGif(std::nullopt)) + "\x21")));
}

// JPEG

TEST(ImageJpeg, DecodesToOpaqueRgba)
{
    // A uniform grey survives the lossy coding almost unchanged, so a tolerance of 2 is enough for
    // colour. JPEG has no alpha, so each pixel must come out with exactly 255.
    const std::vector<uint8_t> rgb(8 * 8 * 3, 128);
    const std::string file = jpegOf(8, 8, rgb);
    ASSERT_TRUE(file.starts_with("\xFF\xD8\xFF"));
    const ImagePtr image = decode(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(8, 8));
    EXPECT_EQ(image->getBpp(), 4);
    for (size_t i = 0; i < image->getPixels().size(); i += 4) {
        EXPECT_NEAR(image->getPixels()[i], 128, 2);
        EXPECT_EQ(image->getPixels()[i + 3], 255);
    }
    EXPECT_FALSE(image->hasTransparency());
}

// Changing only the third byte of a valid file is enough for a refusal. Two correct bytes alone
// are too few to be recognised.
TEST(ImageJpeg, OnlyDataStartingWithFFD8FFIsTried)
{
    std::string file = jpegOf(2, 2, std::vector<uint8_t>(12, 50));
    file[2] = static_cast<char>(0xFE);
    EXPECT_FALSE(Image::decodeJpeg(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_FALSE(decode(file));
    EXPECT_FALSE(decode("\xFF\xD8"));
}

// The size in the frame header is refused before any pixel is decoded.
TEST(ImageJpeg, APicturePastThePixelLimitGivesNothing)
{
    std::string file = jpegOf(16, 16, std::vector<uint8_t>(16 * 16 * 3, 90));
    // Finds the baseline frame header. The four bytes written below are 0x1001 and 0x1000; their
    // length is given explicitly because the last one is zero, and a plain C string would end
    // before it.
    const size_t frame = file.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Height then width, big-endian, after the marker, length and precision: 4,097 x 4,096.
    file.replace(frame + 5, 4, std::string("\x10\x01\x10\x00", 4));
    EXPECT_FALSE(decode(file));
}

// A file that cannot be opened gives an empty string, not an error, so a missing test image has to
// be caught by the caller.
std::string testImage(const std::string& name)
{
    std::ifstream in(std::string(ZRC_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Progressive scans, restart markers and subsampled colour decode too.
TEST(ImageJpeg, ProgressiveAndRestartFilesDecode)
{
    for (const char* name : {"progressive.jpg", "restarts.jpg"}) {
        SCOPED_TRACE(name);
        const std::string file = testImage(name);
        // Tells a missing test file apart from one that fails to decode.
        ASSERT_FALSE(file.empty());
        const ImagePtr image = decode(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getSize(), Size(16, 8));
    }
}

// The result only points into the text, so the string has to outlive its use.
std::span<const uint8_t> spanOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The first DHT segment of a file, its table classes and code counts.
size_t firstHuffmanSegment(const std::string& file)
{
    // Throws when there is no such segment, because callers add to the offset, and npos plus 4
    // would wrap round to a small, plausible index.
    const size_t at = file.find("\xFF\xC4");
    if (at == std::string::npos)
        throw std::runtime_error("no DHT segment");
    return at;
}

// Damaged tables that stb_image would overrun are refused before it sees
// them; every intact file passes.
TEST(JpegScanner, RefusesTablesStbImageWouldOverrun)
{
    const std::string intact = jpegOf(8, 8, std::vector<uint8_t>(8 * 8 * 3, 77));
    EXPECT_TRUE(jpegHuffmanTablesUsable(spanOf(intact)));
    EXPECT_TRUE(jpegHuffmanTablesUsable(spanOf(testImage("progressive.jpg"))));
    EXPECT_TRUE(jpegHuffmanTablesUsable(spanOf(testImage("restarts.jpg"))));

    // Two code counts of 255: 510 codes in one table.
    std::string tooManyCodes = intact;
    // Skips the two marker bytes and the two length bytes, landing on the byte with the table's
    // class and number. The sixteen code counts, one for each code length, start right after it.
    const size_t table = firstHuffmanSegment(intact) + 4;
    tooManyCodes[table + 1] = static_cast<char>(0xFF);
    tooManyCodes[table + 2] = static_cast<char>(0xFF);
    EXPECT_FALSE(jpegHuffmanTablesUsable(spanOf(tooManyCodes)));
    EXPECT_FALSE(decode(tooManyCodes));

    // The same counts at the very end of the data, the rest read as zeros.
    const std::string cut = tooManyCodes.substr(0, table + 3);
    EXPECT_FALSE(jpegHuffmanTablesUsable(spanOf(cut)));

    // A scan whose components name DC table 3, which no segment defines.
    std::string undefinedTable = intact;
    // From the start of the scan marker, two bytes of marker, two of length, one component count
    // and one component id lead to offset 6. That byte names the tables of the first component: DC
    // in the high four bits, AC in the low four, which are kept.
    const size_t scan = undefinedTable.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    undefinedTable[scan + 6] = static_cast<char>(0x30 | (undefinedTable[scan + 6] & 0x0F));
    EXPECT_FALSE(jpegHuffmanTablesUsable(spanOf(undefinedTable)));
    EXPECT_FALSE(decode(undefinedTable));
}

// QR codes

TEST(ImageQrCode, OnePixelPerModuleInsideALightBorder)
{
    // The border of 2 is counted in modules, and each module is one pixel, so the side is 21 + 2 *
    // 2 = 25.
    const ImagePtr image = Image::fromQRCode("talvuren", 2);
    ASSERT_TRUE(image);
    // Eight bytes at level medium fit the smallest symbol, 21 modules a side.
    ASSERT_EQ(image->getSize(), Size(25, 25));
    const auto at = [&](int x, int y) {
        const uint8_t* p = image->getPixelData() + (y * 25 + x) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    };
    // Checks the two outermost rows and columns on all four sides: 0 and 1, and 23 and 24.
    for (int i = 0; i < 25; ++i) {
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(at(i, b), White);
            EXPECT_EQ(at(i, 24 - b), White);
            EXPECT_EQ(at(b, i), White);
            EXPECT_EQ(at(24 - b, i), White);
        }
    }
    // The finder patterns in three corners: a dark ring, a light ring, a dark core.
    for (const auto& [cx, cy] : {std::pair{5, 5}, std::pair{19, 5}, std::pair{5, 19}}) {
        EXPECT_EQ(at(cx - 3, cy - 3), Black);
        EXPECT_EQ(at(cx - 2, cy - 2), White);
        EXPECT_EQ(at(cx, cy), Black);
    }
}

// The two failures differ: the first text is too long for any QR symbol, while the second encodes
// but asks for too large a picture. Both return null and log the text.
TEST(ImageQrCode, WhatCannotBeEncodedIsLoggedAndGivesNothing)
{
    LogCapture log;
    EXPECT_FALSE(Image::fromQRCode(std::string(3000, 'x'), 2));
    EXPECT_EQ(log.count(Fw::LogError, "Failed to encode qr-code: 'xxx"), 1);
    // Two borders of 4,000,000,000 plus 21 modules make a side of 8,000,000,021, which no longer
    // fits 32 bits. The size has to be refused before it can wrap round to a small one.
    EXPECT_FALSE(Image::fromQRCode("talvuren", 4'000'000'000u));
    EXPECT_EQ(log.count(Fw::LogError, "Failed to encode qr-code: 'talvuren': image too large"), 1);
}

}
