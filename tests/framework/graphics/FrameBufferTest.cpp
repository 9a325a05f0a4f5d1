// Frame buffers on the window's GL context: their texture, nested binds, the
// fill at bind, drawing their picture, and the map screenshot they read back.
#include "PainterFixture.h"
#include "TextureTestSupport.h"

#include "framework/core/WorkerPool.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/Texture.h"
#include "framework/resources/ResourceManager.h"
#include "support/DecodedPng.h"
#include "support/GLCallCounter.h"
#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace texture_test;

// Tests call glPixel between bind and release, because it reads whatever frame buffer GL has bound
// at that moment. They compare boundFbo with getCurrentBoundFbo so that the driver's binding and
// the one FrameBuffer reports are checked against each other.
class FrameBufferTest : public PainterFixture
{
protected:
    // Gives shared ownership, which the screenshot tests depend on: a posted read keeps the frame
    // buffer alive after the caller has let go.
    static FrameBufferPtr sized(const Size& size)
    {
        auto frameBuffer = std::make_shared<FrameBuffer>();
        frameBuffer->resize(size);
        return frameBuffer;
    }

    static GLint boundFbo()
    {
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }

    // Read from the frame buffer bound now, rows counted from the bottom.
    static Rgba glPixel(int x, int y)
    {
        // GL writes four bytes straight into this object, so Rgba has to stay four consecutive
        // bytes in the order r, g, b, a.
        Rgba pixel;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }

    static Color colorOf(const Rgba& c) { return Color(c.r, c.g, c.b, c.a); }
};

// The return value of resize tells whether a texture was made: true for the first size, false for
// the same size again, true once the filter or the size differs.
TEST_F(FrameBufferTest, ResizeMakesATextureOnlyForANewSizeOrFilter)
{
    FrameBuffer frameBuffer;
    EXPECT_FALSE(frameBuffer.isValid());
    ASSERT_TRUE(frameBuffer.resize(Size(16, 8)));
    // Holding the old texture keeps its address in use, so the pointer comparisons below cannot be
    // fooled by a new texture allocated at the same place.
    const TexturePtr first = frameBuffer.getTexture();
    EXPECT_EQ(frameBuffer.getSize(), Size(16, 8));
    EXPECT_TRUE(first->isSmooth());
    EXPECT_TRUE(first->hasFlag(Texture::UpsideDown));

    EXPECT_FALSE(frameBuffer.resize(Size(16, 8)));
    EXPECT_EQ(frameBuffer.getTexture(), first);

    // Changing the filter makes the frame buffer invalid at once. It becomes usable again only
    // with the next resize, even one to the same 16x8.
    frameBuffer.setSmooth(false);
    EXPECT_FALSE(frameBuffer.isValid());
    EXPECT_TRUE(frameBuffer.resize(Size(16, 8)));
    EXPECT_NE(frameBuffer.getTexture(), first);
    EXPECT_FALSE(frameBuffer.getTexture()->isSmooth());

    const TexturePtr second = frameBuffer.getTexture();
    EXPECT_TRUE(frameBuffer.resize(Size(4, 4)));
    EXPECT_NE(frameBuffer.getTexture(), second);
    EXPECT_EQ(frameBuffer.getSize(), Size(4, 4));
    // Resizing rebinds what was bound before.
    EXPECT_EQ(boundFbo(), 0);
}

// Binds behave like a stack: each release gives back the frame buffer and resolution that were
// current at the matching bind, so releases must run in the reverse order of the binds.
TEST_F(FrameBufferTest, NestedBindsRestoreTheFrameBufferAndResolutionBoundBefore)
{
    const auto a = sized(Size(20, 10));
    const auto b = sized(Size(8, 6));
    const uint32_t before = FrameBuffer::getCurrentBoundFbo();

    a->bind();
    EXPECT_EQ(g_painter->getResolution(), Size(20, 10));
    b->bind();
    EXPECT_EQ(FrameBuffer::getCurrentBoundFbo(), b->getFramebufferId());
    EXPECT_EQ(g_painter->getResolution(), Size(8, 6));
    // Releasing b has to bring back a's 20x10, not the window's size, since a is still bound
    // underneath.
    b->release();
    EXPECT_EQ(FrameBuffer::getCurrentBoundFbo(), a->getFramebufferId());
    EXPECT_EQ(boundFbo(), static_cast<GLint>(a->getFramebufferId()));
    EXPECT_EQ(g_painter->getResolution(), Size(20, 10));
    a->release();
    EXPECT_EQ(FrameBuffer::getCurrentBoundFbo(), before);
    EXPECT_EQ(boundFbo(), static_cast<GLint>(before));
    EXPECT_EQ(g_painter->getResolution(), DefaultViewport);
    // The projection is derived from the resolution, so restoring the size alone would leave later
    // drawing scaled for 20x10.
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::computeProjectionMatrix(DefaultViewport));
}

// An empty destination and an empty source both fall back to the full 20x10 texture, giving the
// same coordinates as one quad mapped onto itself.
TEST_F(FrameBufferTest, PrepareWithoutValidRectanglesCoversTheWholeTexture)
{
    const auto frameBuffer = sized(Size(20, 10));
    frameBuffer->prepare(Rect(), Rect(), Color::red);

    CoordsBuffer whole;
    whole.addQuad(Rect(0, 0, 20, 10), Rect(0, 0, 20, 10), 0);
    const CoordsBuffer& prepared = frameBuffer->getDrawCoords();
    // The counts are asserted first because std::equal, given only a start for its second range,
    // reads as many values there as the first range holds. Each vertex is two values, hence the
    // factor 2 below.
    ASSERT_EQ(prepared.getVertexCount(), whole.getVertexCount());
    ASSERT_EQ(prepared.getTextureVertexCount(), whole.getTextureVertexCount());
    EXPECT_TRUE(std::equal(whole.getVertexArray(), whole.getVertexArray() + 2 * whole.getVertexCount(),
                           prepared.getVertexArray()));
    EXPECT_TRUE(std::equal(whole.getTextureCoordArray(),
                           whole.getTextureCoordArray() + 2 * whole.getTextureVertexCount(),
                           prepared.getTextureCoordArray()));
    EXPECT_EQ(frameBuffer->getColor(), Color::red);
}

// Opposite corners show that the fill reaches the whole buffer.
TEST_F(FrameBufferTest, BindFillsWithThePreparedColourOrClearsToTransparent)
{
    const auto frameBuffer = sized(Size(8, 8));
    frameBuffer->prepare(Rect(), Rect(), colorOf(Blue));
    frameBuffer->bind();
    EXPECT_EQ(glPixel(0, 0), Blue);
    EXPECT_EQ(glPixel(7, 7), Blue);
    frameBuffer->release();

    // The buffer still holds blue here. Blending a transparent colour over it would leave the
    // blue, so reading Clear proves that the content was replaced.
    frameBuffer->prepare(Rect(), Rect(), Color::alpha);
    frameBuffer->bind();
    EXPECT_EQ(glPixel(3, 4), Clear);
    frameBuffer->release();
}

// The fill takes one of two paths: a plain GL clear when the result cannot depend on what was
// there, or a drawn quad when blending is needed. Both the call counts and the resulting pixels
// are checked.
TEST_F(FrameBufferTest, AnOpaqueFillUnderTheNormalStateClearsAndAnyOtherFillBlendsOverTheContent)
{
    // Each fill lands on a buffer cleared to transparent black, alpha written.
    struct Case
    {
        const char* name;
        Color colour;
        Painter::CompositionMode mode;
        float opacity;
        bool cleared;
        Rgba expected;
    };
    const Case cases[] = {
        {"opaque", colorOf(Blue), Painter::CompositionMode_Normal, 1.0f, true, Blue},
        // Half of each channel over black; the alpha adds up.
        {"translucent", Color(200, 100, 50, 128), Painter::CompositionMode_Normal, 1.0f, false, {100, 50, 25, 128}},
        {"half opacity", colorOf(Blue), Painter::CompositionMode_Normal, 0.5f, false, {15, 20, 115, 128}},
        // Multiplying by black leaves black.
        {"multiply", colorOf(Blue), Painter::CompositionMode_Multiply, 1.0f, false, Clear},
    };
    // One step of tolerance absorbs rounding: 200 * 128 / 255 is 100.4, and half opacity of 255 is
    // 127.5, which may land on 127 or 128.
    const auto close = [](const Rgba& a, const Rgba& b) {
        const auto near = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) <= 1; };
        return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frameBuffer = sized(Size(8, 8));
        // A bind with nothing prepared clears. It runs before the mode and opacity are set, so
        // neither can influence the starting content.
        frameBuffer->bind();
        frameBuffer->release();

        // The fill happens inside bind and uses the painter's state at that time, so the mode and
        // opacity must be set before it and reset afterwards, or they would leak into the next
        // case.
        g_painter->setCompositionMode(c.mode);
        g_painter->setOpacity(c.opacity);
        frameBuffer->prepare(Rect(), Rect(), c.colour);
        // Created after the first bind so that it counts only the calls of the bind under test.
        // The counts are taken before any pixel is read.
        GLCallCounter calls;
        frameBuffer->bind();
        const int draws = calls.count("drawArrays");
        const int clears = calls.count("clear");
        const Rgba corner = glPixel(0, 0);
        const Rgba other = glPixel(7, 7);
        frameBuffer->release();
        g_painter->resetCompositionMode();
        g_painter->resetOpacity();

        EXPECT_EQ(draws, c.cleared ? 0 : 1);
        EXPECT_EQ(clears, c.cleared ? 1 : 0);
        EXPECT_TRUE(close(corner, c.expected))
            << int(corner.r) << "," << int(corner.g) << "," << int(corner.b) << "," << int(corner.a);
        EXPECT_EQ(other, corner);
    }
}

// With alpha writing off the fill still changes red, green and blue, while alpha stays at the 0
// left by the first clear.
TEST_F(FrameBufferTest, AlphaWritingOffKeepsTheAlphaAlreadyThere)
{
    for (const bool alphaWriting : {true, false}) {
        SCOPED_TRACE(alphaWriting);
        const auto frameBuffer = sized(Size(8, 8));
        frameBuffer->bind(); // clears to transparent
        frameBuffer->release();

        // Switched after the clearing bind, so both passes start from alpha 0.
        frameBuffer->setAlphaWriting(alphaWriting);
        frameBuffer->prepare(Rect(), Rect(), colorOf(Red));
        frameBuffer->bind();
        const Rgba pixel = glPixel(2, 2);
        frameBuffer->release();
        EXPECT_EQ(pixel, (Rgba{Red.r, Red.g, Red.b, alphaWriting ? uint8_t{255} : uint8_t{0}}));
    }
}

// The 8x8 picture is drawn at twice its size into pixels 4 to 19. Window row 10 comes from picture
// row (10 - 4) / 2 = 3, still red, and row 14 from row 5, green. An upside-down picture would swap
// them; the probes at 2 and 21 lie outside.
TEST_F(FrameBufferTest, DrawPutsThePictureUprightIntoTheDestination)
{
    const auto frameBuffer = sized(Size(8, 8));
    frameBuffer->prepare(Rect(), Rect(), colorOf(Green));
    frameBuffer->bind();
    g_painter->clearRect(colorOf(Red), Rect(0, 0, 8, 4)); // the top half
    frameBuffer->release();

    // The fill left its colour in the painter; a pool applies its own state.
    g_painter->resetColor();
    frameBuffer->draw(Rect(4, 4, 16, 16));
    EXPECT_TRUE(pixelsMatch(
        {{{5, 5}, Red}, {{18, 10}, Red}, {{5, 14}, Green}, {{18, 19}, Green}, {{2, 2}, Clear}, {{21, 21}, Clear}}));
}

// The hole is given in picture pixels and is honoured only when the destination has the picture's
// own size and no flip is asked for. Otherwise the whole picture is drawn.
TEST_F(FrameBufferTest, AShowThroughRectangleIsLeftOutOfTheDrawingUnlessScaledOrFlipped)
{
    const auto frameBuffer = sized(Size(8, 8));
    frameBuffer->prepare(Rect(), Rect(), colorOf(Green));
    frameBuffer->bind();
    frameBuffer->release();
    // Columns 2 to 5, rows 2 to 4 of the picture.
    const Rect hole(2, 2, 4, 3);
    struct Case
    {
        const char* name;
        Rect dest;
        int flip;
        // Picture pixels (at dest's scale 1) with what shows there.
        std::vector<std::pair<Point, Rgba>> seen;
    };
    // In place, picture pixel (2, 2) lands on window pixel (6, 6) and stays red, while the probes
    // around the hole are green. At double size the hole would span columns 4 to 11 and rows 4 to
    // 9, so green at (6, 6) and (10, 8) shows it was ignored.
    const Case cases[] = {
        {"in place", Rect(4, 4, 8, 8), 0,
         {{{2, 2}, Red}, {{5, 4}, Red}, {{3, 1}, Green}, {{3, 5}, Green}, {{1, 3}, Green}, {{6, 3}, Green},
          {{0, 0}, Green}, {{7, 7}, Green}}},
        {"scaled", Rect(4, 4, 16, 16), 0, {{{6, 6}, Green}, {{10, 8}, Green}}},
        {"flipped", Rect(4, 4, 8, 8), 1, {{{2, 2}, Green}, {{5, 4}, Green}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Red is the window's background here: a red probe means the picture was not drawn there.
        clear(Red);
        // Only the coordinates are renewed. The frame buffer is not bound again, so its picture
        // remains the green filled above.
        frameBuffer->prepare(c.dest, Rect(), colorOf(Green), c.flip, hole);
        g_painter->resetColor();
        frameBuffer->draw();
        std::vector<Probe> probes;
        for (const auto& [point, colour] : c.seen)
            probes.push_back({c.dest.getTopLeft() + point, colour});
        EXPECT_TRUE(pixelsMatch(probes));
    }
}

// The map screenshot, its frame buffer filled with a pattern whose every pixel
// tells where it came from: red and blue the column, green the GL row.
class FrameBufferScreenshotTest : public FrameBufferTest
{
protected:
    // Wider than 256 so that a column needs two channels, and lower than 256 so that a row fits
    // into one.
    static constexpr Size PictureSize{300, 200};

    void SetUp() override
    {
        FrameBufferTest::SetUp();
        // The base set-up may skip the test, in which case nothing below may touch GL or the
        // resources.
        if (IsSkipped())
            return;
        g_resources.init("test_graphics_framebuffers");
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string()));
        frameBuffer = sized(PictureSize);
        std::vector<uint8_t> pixels;
        for (int row = 0; row < PictureSize.height(); ++row) {
            for (int column = 0; column < PictureSize.width(); ++column) {
                const Rgba p = glRowPixel(column, row);
                // Alpha 100 differs from the 255 that glRowPixel expects, so the comparison shows
                // that the screenshot makes its pixels opaque.
                pixels.insert(pixels.end(), {p.r, p.g, p.b, 100});
            }
        }
        frameBuffer->getTexture()->updatePixels(pixels.data(), 0, 4, false);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // Pool tasks write the files through the resource manager, so they must finish before
            // it is terminated.
            g_threadPool->waitForTasks();
            g_resources.terminate();
        }
        FrameBufferTest::TearDown();
    }

    // Column 299 gives red 43 and blue 1, since 299 = 256 + 43; column 43 would give the same red
    // with blue 0.
    static Rgba glRowPixel(int column, int glRow)
    {
        return {static_cast<uint8_t>(column & 0xff), static_cast<uint8_t>(glRow), static_cast<uint8_t>(column >> 8),
                255};
    }

    TemporaryDirectory dir{"zrc-map-screenshot"};
    FrameBufferPtr frameBuffer;
};

TEST_F(FrameBufferScreenshotTest, WritesThePictureFromTheOffsetReadPosition)
{
    struct Case
    {
        uint16_t offset;
        Point readAt; // where GL reading starts
    };
    // An odd offset of 3 is split into 1 column on the left and 2 GL rows at the bottom, leaving
    // 297x197. The file's top left pixel then comes from column 1 and GL row 2 + 197 - 1 = 198.
    for (const Case& c : {Case{0, {0, 0}}, Case{3, {1, 2}}}) {
        SCOPED_TRACE(c.offset);
        frameBuffer->doScreenshot("map.png", c.offset, c.offset);
        g_threadPool->waitForTasks();
        const auto png = decodePng(dir.read("map.png"));
        ASSERT_TRUE(png);
        const int width = PictureSize.width() - c.offset;
        const int height = PictureSize.height() - c.offset;
        ASSERT_EQ(png->width, static_cast<uint32_t>(width));
        ASSERT_EQ(png->height, static_cast<uint32_t>(height));
        ASSERT_EQ(png->channels, 4);
        // The file's rows run top to bottom, GL's bottom to top; alpha is opaque.
        for (const auto& [x, y] :
             {std::pair{0, 0}, {width - 1, 0}, {100, 50}, {0, height - 1}, {width - 1, height - 1}}) {
            const uint8_t* p = png->pixels.data() + (static_cast<size_t>(y) * png->width + x) * 4;
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), glRowPixel(c.readAt.x + x, c.readAt.y + height - 1 - y))
                << x << ", " << y;
        }
        // Without this, a second screenshot that wrote nothing would be judged by the first one's
        // file.
        std::filesystem::remove(dir.path() / "map.png");
    }
}

// An offset equal to the width or height is already refused, since no column or row would remain.
TEST_F(FrameBufferScreenshotTest, WritesNothingForAnEmptyNameOrAnOffsetPastTheEdge)
{
    LogCapture log;
    frameBuffer->doScreenshot("", 0, 0);
    frameBuffer->doScreenshot("wide.png", 300, 0);
    frameBuffer->doScreenshot("tall.png", 0, 200);
    // Waiting gives a wrongly queued write the time to show up before the directory is checked.
    g_threadPool->waitForTasks();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(log.count("Can't do map screenshot: offset 300, 0 is outside the 300x200 frame buffer"), 1);
    EXPECT_EQ(log.count("Can't do map screenshot: offset 0, 200 is outside"), 1);
}

TEST_F(FrameBufferScreenshotTest, ThePostedReadHoldsTheFrameBuffer)
{
    // Asked for from another thread, the read waits for the main thread's
    // poll, and outlives the caller's reference.
    std::weak_ptr<FrameBuffer> watched = frameBuffer;
    // The reference moves into the thread and is gone after join, so only the posted read can
    // still hold the frame buffer.
    std::thread([taken = std::move(frameBuffer)] { taken->doScreenshot("later.png", 0, 0); }).join();
    EXPECT_FALSE(watched.expired());
    // Runs the posted read on this thread, where the GL context is current; the pool then writes
    // the file, and the last reference goes.
    g_mainDispatcher.poll();
    g_threadPool->waitForTasks();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(decodePng(dir.read("later.png")));
}

}
