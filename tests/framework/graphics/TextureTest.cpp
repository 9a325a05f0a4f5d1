// Textures on the window's GL context: uploads, sizes, filters, mipmaps,
// matrices, the graphics start-up they depend on, and where GL objects die.
#include "TextureTestSupport.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Stats.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <fmt/format.h>

#include <fstream>
#include <thread>

namespace {

using namespace texture_test;

// Fixture for tests that look at a texture through GL itself, by its id, beside what the Texture
// object reports. GL calls keep working after g_graphics.terminate(), so a test can end the
// graphics and inspect what is left; the tests here that do so start them again before they
// finish.
class TextureTest : public GraphicsTest
{
protected:
    // Starts the graphics again as on a driver with these answers.
    static void restartGraphicsAs(GraphicsCapabilities capabilities)
    {
        // The query is swapped while the graphics are down, so that init() starts from the new
        // answers. Tests make their textures after this call, not before it.
        g_graphics.terminate();
        // The answers are captured by value because the query stays installed after this function
        // has returned.
        g_graphics.setCapabilityQuery([capabilities] { return capabilities; });
        g_graphics.init();
    }

    // A texture of the four colours, two by two, uploaded.
    static TexturePtr quadrants(bool smooth)
    {
        // Rows run from the top: red and green above, blue and white below.
        const std::string bytes = rgbaBytes({Red, Green, Blue, Rgba{255, 255, 255, 255}});
        auto texture = std::make_shared<Texture>(
            std::make_shared<Image>(Size(2, 2), 4, reinterpret_cast<const uint8_t*>(bytes.data())));
        // Before the upload smoothing is just a flag; upload() turns it into the GL filters.
        texture->setSmooth(smooth);
        texture->upload();
        return texture;
    }
};

// GL takes rows as padded to 4 bytes unless told otherwise. With one channel the second row starts
// at byte 3, value 40; at the default alignment GL would start it at byte 4 and read 50 there. The
// second row of expected pixels therefore shows whether the upload set the alignment. Rows of four
// channels take 12 bytes and would pass either way.
TEST_F(TextureTest, AnUploadedTextureReadsBackItsPixelsForEveryChannelCount)
{
    // Three pixels a row: rows of 3, 6 and 9 bytes are no multiple of 4.
    struct Case
    {
        int channels;
        std::vector<uint8_t> bytes;
        std::vector<Rgba> expected;
    };
    const Case cases[] = {
        // Luminance reads back as red; one channel is opaque, two keep their alpha.
        {1, {10, 20, 30, 40, 50, 60}, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}, {50, 0, 0, 255}, {60, 0, 0, 255}}},
        {2, {10, 1, 20, 2, 30, 3, 40, 4, 50, 5, 60, 6},
         {{10, 0, 0, 1}, {20, 0, 0, 2}, {30, 0, 0, 3}, {40, 0, 0, 4}, {50, 0, 0, 5}, {60, 0, 0, 6}}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}, {13, 14, 15, 255}, {16, 17, 18, 255}}},
        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
         {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}, {21, 22, 23, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        Texture texture(std::make_shared<Image>(Size(3, 2), c.channels, c.bytes.data()));
        EXPECT_EQ(texture.getId(), 0u) << "no GL object before the upload";
        // Kept from before the upload, because the hash has to change along with the id.
        const uint64_t pendingHash = texture.getHash();
        texture.upload();
        // Stops on id 0, since readTexture() would then bind GL's default texture and compare
        // pixels of something else.
        ASSERT_NE(texture.getId(), 0u);
        EXPECT_NE(texture.getHash(), pendingHash);
        EXPECT_EQ(texture.getSize(), Size(3, 2));
        EXPECT_EQ(readTexture(texture.getId()), c.expected);
        // The image went with the first upload: a second one changes nothing.
        const uint32_t id = texture.getId();
        texture.upload();
        EXPECT_EQ(texture.getId(), id);
    }
}

TEST_F(TextureTest, ADrawnTextureMatchesItsReferenceFrameWithEachFilter)
{
    const TexturePtr nearest = quadrants(false);
    drawTexture(nearest->getId(), Rect(0, 0, 32, 32));
    // Each texel covers 16 by 16 pixels, so 15 is the last pixel of the first texel and 16 the
    // first of the next. The probes take the corners and both sides of the seam, where a blending
    // filter would show.
    EXPECT_TRUE(pixelsMatch({{{0, 0}, Red}, {{31, 0}, Green}, {{0, 31}, Blue}, {{15, 15}, Red}, {{16, 16}, {255, 255, 255, 255}}}));
    EXPECT_TRUE(frameMatches("texture-quadrants-nearest"));

    // Wipes the first drawing, so that the second comparison sees the smooth one alone.
    clear({});
    const TexturePtr smooth = quadrants(true);
    drawTexture(smooth->getId(), Rect(0, 0, 32, 32));
    // Linear filtering blends colours between texel centres, so no single pixels are probed here:
    // the reference file is the whole check.
    EXPECT_TRUE(frameMatches("texture-quadrants-smooth"));
}

// The files go where the build keeps its output, whichever directory the test
// program was started in: never into the sources.
TEST_F(TextureTest, AFrameThatDiffersFromItsReferenceNamesTheActualAndTheDifference)
{
    // One directory holds the reference; the other stays empty and serves as the current
    // directory, so that a stray output file would show up there.
    const TemporaryDirectory dir("zrc-frames");
    const TemporaryDirectory current("zrc-frames-current");
    clear(Green);
    Frame reference = readFrame();
    // Pixel x 7, y 5 starts at byte (5 * width + 7) * 4. Changing it in the reference leaves the
    // frame itself plain green. The temporary string lives to the end of the statement, so its
    // iterator stays valid during the copy.
    std::copy_n(rgbaBytes({Red}).begin(), 4, reference.pixels.begin() + (5 * reference.width + 7) * 4);
    ASSERT_TRUE(writeFramePng(reference, dir / "reference.png"));

    // The current directory belongs to the whole process. Both comparisons return their result
    // instead of asserting, so nothing can leave the test early between the change and the way
    // back.
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    const testing::AssertionResult result = frameMatchesFile(readFrame(), dir / "reference.png", 2);
    const testing::AssertionResult missing = frameMatchesFile(readFrame(), dir / "missing.png", 2);
    std::filesystem::current_path(started);
    EXPECT_TRUE(std::filesystem::is_empty(current.path())) << "written into the current directory";

    ASSERT_FALSE(result);
    const std::string message = result.message();
    // Red and green differ by 200, 170 and 40 in their channels, far beyond the tolerance of 2,
    // and in this one pixel.
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    // Output names are built from the running test's full name and the reference file's stem, so
    // renaming this test means changing this string too.
    const std::string stem = "TextureTest.AFrameThatDiffersFromItsReferenceNamesTheActualAndTheDifference-";
    const std::filesystem::path actualFile = mismatchDirectory() / (stem + "reference-actual.png");
    const std::filesystem::path differenceFile = mismatchDirectory() / (stem + "reference-difference.png");
    const std::filesystem::path missingActualFile = mismatchDirectory() / (stem + "missing-actual.png");
    EXPECT_NE(message.find(actualFile.string()), std::string::npos) << message;
    EXPECT_NE(message.find(differenceFile.string()), std::string::npos) << message;
    const auto actual = readFramePng(actualFile);
    const auto difference = readFramePng(differenceFile);
    // Both files must have been read before they are dereferenced below.
    ASSERT_TRUE(actual && difference);
    // The actual file holds what was drawn, green, not the red of the reference.
    EXPECT_EQ(actual->at(7, 5), Green);
    // A differing pixel is marked in pure red; a matching one keeps the frame's colour at a
    // quarter of its strength, here 20, 200, 60 as 5, 50, 15.
    EXPECT_EQ(difference->at(7, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(difference->at(0, 0), (Rgba{Green.r / 4, Green.g / 4, Green.b / 4, 255}));
    EXPECT_FALSE(missing);
    // Without a reference there is nothing to subtract, but the drawn frame is still written and
    // named.
    EXPECT_NE(std::string(missing.message()).find(missingActualFile.string()), std::string::npos) << missing.message();
    // Within the tolerance the same frame matches.
    EXPECT_TRUE(frameMatchesFile(readFrame(), dir / "reference.png", 255));
    EXPECT_FALSE(pixelsMatch({{{7, 5}, Red}}, 2));
    // These mismatches were provoked, so their files are taken out of the directory where real
    // ones are collected. An assertion that stops the test earlier leaves them there to look at.
    for (const std::filesystem::path& file : {actualFile, differenceFile, missingActualFile})
        std::filesystem::remove(file);
}

// The maximum itself is still accepted, and each side is held to it separately: 16385 by 1 fails
// on the width, 1 by 16385 on the height.
TEST_F(TextureTest, SizesAboveTheGraphicsCardsMaximumAreRefusedWithTheirOwnNumbers)
{
    // Sizes only: no image that large is made.
    struct Case
    {
        int maximum;
        Size size;
        bool accepted;
    };
    const Case cases[] = {
        {8192, {4096, 8193}, false}, {8192, {8192, 8192}, true}, {16384, {16384, 16384}, true},
        {16384, {16385, 1}, false},  {16384, {1, 16385}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.maximum);
        restartGraphicsAs({true, true, c.maximum});
        EXPECT_EQ(g_graphics.getMaxTextureSize(), c.maximum);
        // Capturing begins after the restart, so whatever the start-up logs does not count among
        // the lines checked below.
        LogCapture log;
        Texture texture;
        EXPECT_EQ(texture.setupSize(c.size), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(texture.getSize(), c.size);
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        // A refusal leaves the texture without a size and with matrix id 0, so both must be read
        // as "none" by whoever uses it.
        EXPECT_EQ(texture.getSize(), Size(-1, -1));
        EXPECT_EQ(texture.getTransformMatrixId(), 0);
        // Compares the complete list of captured texts, so a second message of any level would
        // fail here as well.
        EXPECT_EQ(log.texts(), std::vector<std::string>{fmt::format(
            "Loading texture with size {}x{} failed, the maximum size allowed by the graphics card is {}x{}, to "
            "prevent crashes the texture will be displayed as a blank texture",
            c.size.width(), c.size.height(), c.maximum, c.maximum)});
        EXPECT_EQ(log.count(Fw::LogError), 1);
    }
}

TEST_F(TextureTest, AnImageTooLargeMakesAGlObjectWithoutPixels)
{
    // With a maximum of 4, an image of 5 by 1 pixels is already too large.
    restartGraphicsAs({true, true, 4});
    LogCapture log;
    Texture texture(solidImage({5, 1}, Red));
    texture.upload();
    EXPECT_NE(texture.getId(), 0u);
    // GL reports 0 by 0 for a level that was never given an image: the id exists, but there is
    // nothing behind it.
    EXPECT_EQ(levelSize(texture.getId(), 0), Size(0, 0));
    EXPECT_EQ(texture.getSize(), Size(-1, -1));
    // Refused when made and again when uploaded.
    EXPECT_EQ(log.count(Fw::LogError, "Loading texture with size 5x1 failed"), 2);
}

// Textures refer to their matrix by an id from g_textures. Equal size and orientation must give
// the same id, and a change of orientation must look the id up anew rather than alter the shared
// matrix, which would flip the other textures too.
TEST_F(TextureTest, TexturesOfOneSizeAndOrientationShareAMatrix)
{
    Texture normal(Size(32, 32));
    Texture upsideDown(Size(32, 32));
    upsideDown.setUpsideDown(true);
    Texture again(Size(32, 32));
    EXPECT_NE(normal.getTransformMatrixId(), upsideDown.getTransformMatrixId());
    EXPECT_EQ(again.getTransformMatrixId(), normal.getTransformMatrixId());
    const Matrix3* matrix = g_textures.getMatrixById(upsideDown.getTransformMatrixId());
    ASSERT_NE(matrix, nullptr);
    // Upside down, y becomes 1 - y / 32: row 0 maps to 1, row 8 to 0.75 and row 32 to 0. The
    // indices count from 1, with the offset in the third row.
    EXPECT_FLOAT_EQ((*matrix)(2, 2), -1.0f / 32);
    EXPECT_FLOAT_EQ((*matrix)(3, 2), 1.0f);
    // Turning it back finds the shared normal matrix again.
    upsideDown.setUpsideDown(false);
    EXPECT_EQ(upsideDown.getTransformMatrixId(), normal.getTransformMatrixId());
}

TEST_F(TextureTest, SmoothingChangesGlFiltersOnlyOfTexturesOutsideTheAtlas)
{
    struct Case
    {
        const char* name;
        bool upload;
        bool atlasCacheable;
        GLint minFilterAfter;
    };
    // The second case shows that flag and filter can disagree: isSmooth() is true while GL still
    // has the nearest filter from the upload.
    const Case cases[] = {
        {"plain", true, false, GL_LINEAR},
        // The atlas keeps its own filtering per group of layers.
        {"atlas-cacheable", true, true, GL_NEAREST},
        // Only the flag changes; the upload applies it.
        {"not uploaded", false, false, GL_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture texture(solidImage({2, 2}, Red));
        if (c.upload)
            texture.upload();
        // Comes after the upload and before setSmooth(), because setSmooth() decides by this flag
        // whether it touches the GL filters.
        if (c.atlasCacheable)
            texture.allowAtlasCache();
        EXPECT_EQ(texture.canCacheInAtlas(), c.atlasCacheable);
        texture.setSmooth(true);
        EXPECT_TRUE(texture.isSmooth());
        if (!c.upload) {
            EXPECT_EQ(texture.getId(), 0u);
            texture.upload();
        }
        EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), c.minFilterAfter);
        // Without mipmaps both filters take the same value, so one expectation serves for the two.
        EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MAG_FILTER), c.minFilterAfter);
    }
}

// The reverse of the atlas case above: smoothing comes first, and allowing the atlas must not
// clear it.
TEST_F(TextureTest, AllowingTheAtlasKeepsTheSmoothing)
{
    Texture texture(solidImage({2, 2}, Red));
    texture.setSmooth(true);
    texture.upload();
    texture.allowAtlasCache();
    EXPECT_TRUE(texture.isSmooth());
    EXPECT_TRUE(texture.canCacheInAtlas());
}

TEST_F(TextureTest, RepeatSetsTheWrapOfBothCoordinates)
{
    Texture texture(solidImage({2, 2}, Red));
    // Set before the upload, repeat is applied by it; the later switch back to clamping has to
    // reach the existing GL object directly.
    texture.setRepeat(true);
    texture.upload();
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_WRAP_T), GL_REPEAT);
    texture.setRepeat(false);
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
}

TEST_F(TextureTest, HardwareMipmapsAreBuiltOnceOnAnUploadedTexture)
{
    Texture texture(solidImage({4, 2}, Green));
    texture.setSmooth(true);
    // Nothing to build from yet: the upload must still give a complete texture.
    texture.buildHardwareMipmaps();
    EXPECT_FALSE(texture.hasFlag(Texture::HasMipmaps));
    texture.upload();
    // A mipmap filter over a texture with level 0 alone would make it incomplete, and GL would not
    // sample its colour. That is why the early call must leave no trace.
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // Drawn at half its size, so that the minifying filter is the one in use.
    drawTexture(texture.getId(), Rect(0, 0, 2, 1));
    EXPECT_TRUE(pixelsMatch({{{0, 0}, Green}}));

    texture.buildHardwareMipmaps();
    EXPECT_TRUE(texture.hasFlag(Texture::HasMipmaps));
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // The chain runs 4 by 2, 2 by 1, 1 by 1, so level 2 is the last.
    EXPECT_EQ(levelSize(texture.getId(), 2), Size(1, 1));
    EXPECT_EQ(readTexture(texture.getId(), 2), std::vector<Rgba>{Green});
    // With mipmaps present, smoothing chooses between the two mipmap filters, not the plain ones.
    texture.setSmooth(false);
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
}

TEST_F(TextureTest, BuildMipmapsUploadsTheImagesOwnChainWithoutAMipmapFilter)
{
    // Two equal rows of red, red, blue, blue: every 2 by 2 block has one colour, so level 1 is
    // exactly red and blue without rounding. Level 2 mixes them, and just its size is checked.
    const std::string bytes = rgbaBytes({Red, Red, Blue, Blue, Red, Red, Blue, Blue});
    Texture texture(std::make_shared<Image>(Size(4, 2), 4, reinterpret_cast<const uint8_t*>(bytes.data())), true);
    texture.upload();
    EXPECT_TRUE(texture.hasFlag(Texture::BuildMipmaps));
    EXPECT_FALSE(texture.hasFlag(Texture::HasMipmaps));
    EXPECT_EQ(levelSize(texture.getId(), 1), Size(2, 1));
    EXPECT_EQ(readTexture(texture.getId(), 1), (std::vector<Rgba>{Red, Blue}));
    EXPECT_EQ(levelSize(texture.getId(), 2), Size(1, 1));
    // The levels are there, but the plain filter samples level 0 alone; HasMipmaps stays unset to
    // match.
    EXPECT_EQ(textureParameter(texture.getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(TextureTest, AGlObjectDiesOnTheMainThreadAndNotAtAllAfterTheGraphicsEnded)
{
    // The counters are running totals, so the test compares differences.
    const Stats::Counters before = g_stats.getCounters();
    auto replaced = std::make_shared<Texture>(Size(4, 4));
    const uint32_t old = replaced->getId();
    replaced->createTexture();
    EXPECT_FALSE(glIsTexture(old)) << "a replaced GL object is deleted at once";

    // Destroyed on a worker: the deletion waits for the main thread's poll.
    auto texture = std::make_shared<Texture>(Size(4, 4));
    const uint32_t id = texture->getId();
    // The last reference moves into the thread, which makes the destructor run there. join()
    // guarantees that it has run before the GL object is looked at.
    std::thread([texture = std::move(texture)]() mutable { texture.reset(); }).join();
    EXPECT_TRUE(glIsTexture(id));
    // Runs the posted deletion here, on the thread that holds the GL context.
    g_mainDispatcher.poll();
    EXPECT_FALSE(glIsTexture(id));

    // On the main thread it goes at once.
    const uint32_t replacedId = replaced->getId();
    replaced.reset();
    EXPECT_FALSE(glIsTexture(replacedId));

    auto late = std::make_shared<Texture>(Size(4, 4));
    const uint32_t lateId = late->getId();
    g_graphics.terminate();
    std::thread([late = std::move(late)]() mutable { late.reset(); }).join();
    // Polled so that a deletion still posted by mistake would take effect before the check.
    g_mainDispatcher.poll();
    EXPECT_TRUE(glIsTexture(lateId)) << "nothing was posted after terminate";
    // No Texture owns this id any more, so the test frees it itself.
    glDeleteTextures(1, &lateId);
    g_graphics.init();

    const Stats::Counters after = g_stats.getCounters();
    // The three above, and an empty texture: the manager's old one destroyed,
    // its new one made.
    EXPECT_EQ(after.createdTextures - before.createdTextures, 4);
    // The counters follow Texture objects, not GL objects: createTexture() gave "replaced" a
    // second GL object without a count, and "late" counts as destroyed although its GL object
    // remained.
    EXPECT_EQ(after.destroyedTextures - before.destroyedTextures, 4);
}

TEST_F(TextureTest, ADriverWithOnlyTheExtFramebufferExtensionDrawsIntoFrameBuffers)
{
    // The driver lacks the core entry points; only their EXT forms exist.
    g_graphics.terminate();
    // GLEW's entry points are assignable pointers. The query runs within init(), so clearing them
    // here leaves init() to fill them from the EXT forms.
    g_graphics.setCapabilityQuery([] {
        glGenFramebuffers = nullptr;
        glDeleteFramebuffers = nullptr;
        glBindFramebuffer = nullptr;
        glFramebufferTexture2D = nullptr;
        glCheckFramebufferStatus = nullptr;
        glGenerateMipmap = nullptr;
        return GraphicsCapabilities{false, true, 8192};
    });
    g_graphics.init();
    // A null pointer here would crash the calls below, so the test stops first.
    ASSERT_NE(glGenFramebuffers, nullptr);
    ASSERT_NE(glGenerateMipmap, nullptr);

    Texture target(Size(8, 8));
    GLuint frameBuffer = 0;
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.getId(), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 8, 8);
    clear(Blue);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &frameBuffer);
    EXPECT_EQ(readTexture(target.getId()), std::vector<Rgba>(64, Blue));

    target.buildHardwareMipmaps();
    // Level 3 of 8 by 8 is the single pixel at the end of 8, 4, 2, 1; it is blue if
    // glGenerateMipmap works through its EXT form.
    EXPECT_EQ(readTexture(target.getId(), 3), std::vector<Rgba>{Blue});
}

TEST_F(TextureTest, StartUpRecordsTheDriversIdentity)
{
    EXPECT_TRUE(g_graphics.isOk());
    EXPECT_EQ(g_graphics.getVendor(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(g_graphics.getRenderer(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(g_graphics.getVersion(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_GE(g_graphics.getMaxTextureSize(), 1024);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_NE(g_textures.getEmptyTexture(), nullptr);
    // The empty texture is a real object that has no size; after terminate() the manager returns
    // null instead.
    EXPECT_EQ(g_textures.getEmptyTexture()->getSize(), Size(-1, -1));
    g_graphics.terminate();
    EXPECT_FALSE(g_graphics.isOk());
    EXPECT_EQ(g_textures.getEmptyTexture(), nullptr);
    g_graphics.init();
}

}
