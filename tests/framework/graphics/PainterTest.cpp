// The painter on the window's GL context: fixed-function state applied only
// when it changes, what a draw sends, and the pixels it leaves.
#include "PainterFixture.h"
#include "TextureTestSupport.h"

#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Texture.h"
#include "support/FrameClock.h"
#include "support/GLCallCounter.h"

#include <array>
#include <string>

namespace {

using namespace texture_test;

// Opaque, with three different channel values, so a blend that mixes up channels shows.
constexpr Rgba Backdrop{200, 100, 50, 255};

class PainterTest : public PainterFixture
{
protected:
    // Adds positions without texture coordinates, which makes the painter draw in its plain colour
    // even while a texture is set.
    static void drawRect(const Rect& dest)
    {
        CoordsBuffer buffer;
        buffer.addRect(dest);
        g_painter->drawCoords(buffer, GL_TRIANGLES);
    }

    // src is in texels of the current texture, so a texture has to be set first or nothing is
    // drawn.
    static void drawTextured(const Rect& dest, const Rect& src)
    {
        CoordsBuffer buffer;
        buffer.addRect(dest, src);
        g_painter->drawCoords(buffer, GL_TRIANGLES);
    }

    // Sums only the entry points listed here; an upload through another glUniform call would go
    // unnoticed until its name is added.
    static int uniformCalls(const GLCallCounter& calls)
    {
        int n = 0;
        for (const char* name : {"uniform1f", "uniform2f", "uniform4f", "uniform1i", "uniformMatrix3fv"})
            n += calls.count(name);
        return n;
    }

    // GL's order is x, y, width, height, with y measured from the bottom edge.
    static std::array<GLint, 4> scissorBox()
    {
        std::array<GLint, 4> box{};
        glGetIntegerv(GL_SCISSOR_BOX, box.data());
        return box;
    }

    // Red and green side by side, uploaded.
    static TexturePtr redGreen()
    {
        const std::string bytes = rgbaBytes({Red, Green});
        auto texture = std::make_shared<Texture>(
            std::make_shared<Image>(Size(2, 1), 4, reinterpret_cast<const uint8_t*>(bytes.data())));
        texture->upload();
        return texture;
    }
};

TEST_F(PainterTest, ClipRectBecomesTheScissorBoxCountedFromTheBottomOnlyWhenItChanges)
{
    g_painter->setResolution(Size(800, 600));
    GLCallCounter calls;
    // Both corners belong to the rectangle: 10 to 109 is 100 wide and 20 to 69 is 50 high. Counted
    // from the bottom, its y is 600 - 20 - 50 = 530.
    const Rect clip(Point(10, 20), Point(109, 69));
    g_painter->setClipRect(clip);
    g_painter->setClipRect(clip);
    EXPECT_EQ(calls.count("scissor"), 1);
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{10, 530, 100, 50}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // An empty rectangle means no clipping: the test is switched off and the box goes back to the
    // whole resolution.
    g_painter->setClipRect(Rect(5, 5, 0, 0));
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{0, 0, 800, 600}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    g_painter->resetClipRect();
    EXPECT_EQ(g_painter->getClipRect(), Rect());
}

TEST_F(PainterTest, ClearRectClearsOnlyItsRectangleAndKeepsTheClip)
{
    const Rect clip(0, 0, 20, 20);
    g_painter->setClipRect(clip);
    g_painter->clear(Color(0, 0, 255, 255));
    // clearRect has to narrow the scissor box to its own rectangle and then put the clip back. The
    // box expected afterwards has y = 32 - 0 - 20 = 12.
    g_painter->clearRect(Color(255, 0, 0, 255), Rect(4, 4, 4, 4));

    EXPECT_EQ(g_painter->getClipRect(), clip);
    EXPECT_EQ(scissorBox(), (std::array<GLint, 4>{0, 12, 20, 20}));
    // The rectangle covers pixels 4 to 7 on both axes, so (7, 7) is red, while (8, 8) and (3, 4)
    // keep the blue of the first clear. (25, 25) lies outside the clip, and neither clear may
    // touch it.
    EXPECT_TRUE(pixelsMatch({{{4, 4}, {255, 0, 0, 255}},
                             {{7, 7}, {255, 0, 0, 255}},
                             {{8, 8}, {0, 0, 255, 255}},
                             {{3, 4}, {0, 0, 255, 255}},
                             {{25, 25}, {0, 0, 0, 0}}}));
}

TEST_F(PainterTest, SetTextureComparesTheNameOnly)
{
    const TexturePtr texture = redGreen();
    g_painter->setTexture(texture);
    const Matrix3* matrix = g_painter->getTextureMatrix();
    ASSERT_NE(matrix, nullptr);

    GLCallCounter calls;
    // The same texture name with another matrix id is taken as no change, so the matrix stays the
    // same object, compared here by pointer.
    g_painter->setTexture(texture->getId(), static_cast<uint16_t>(texture->getTransformMatrixId() + 1));
    EXPECT_EQ(calls.total(), 0);
    EXPECT_EQ(g_painter->getTextureMatrix(), matrix);

    // 0 only records: nothing unbound, the matrix kept.
    g_painter->resetTexture();
    EXPECT_EQ(calls.total(), 0);
    EXPECT_EQ(g_painter->getTexture(), 0u);
    EXPECT_EQ(g_painter->getTextureMatrix(), matrix);
}

TEST_F(PainterTest, TextureCoordinatesWithoutATextureDrawNothing)
{
    clear(Backdrop);
    GLCallCounter calls;
    // Two different reasons to skip: this buffer has texture coordinates but no texture is set,
    // and the next one has no vertices at all.
    drawTextured(Rect(0, 0, 8, 8), Rect(0, 0, 2, 1));
    g_painter->drawCoords(CoordsBuffer(), GL_TRIANGLES);
    EXPECT_EQ(calls.count("drawArrays"), 0);
    EXPECT_TRUE(pixelsMatch({{{2, 2}, Backdrop}}));
}

TEST_F(PainterTest, UntexturedBufferIsDrawnInTheColourAndOpacity)
{
    clear({0, 0, 0, 0});
    g_painter->setColor(Color(255, 0, 0, 255));
    g_painter->setOpacity(0.5f);
    drawRect(Rect(2, 2, 10, 10));
    // Opacity 0.5 halves the colour's alpha, and over clear pixels both red and alpha come to
    // 127.5, hence 128 with a tolerance of 1. The rectangle ends at 2 + 10 = 12, so 11 is its last
    // pixel.
    EXPECT_TRUE(pixelsMatch({{{2, 2}, {128, 0, 0, 128}}, {{11, 11}, {128, 0, 0, 128}}, {{12, 12}, {0, 0, 0, 0}}}, 1));

    // The attribute array of texture positions is back on for the next draw.
    GLint enabled = 0;
    glGetVertexAttribiv(PainterShaderProgram::TEXCOORD_ATTR, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
}

TEST_F(PainterTest, TexturedBufferSamplesTheTextureInPixels)
{
    clear({0, 0, 0, 0});
    const TexturePtr texture = redGreen();
    g_painter->setTexture(texture);
    // Two texels stretched over 16 pixels give 8 pixels each: x from 0 to 7 is red, and green
    // starts at 8.
    drawTextured(Rect(0, 0, 16, 8), Rect(0, 0, 2, 1));
    EXPECT_TRUE(
        pixelsMatch({{{0, 0}, Red}, {{7, 7}, Red}, {{8, 0}, Green}, {{15, 7}, Green}, {{16, 0}, {0, 0, 0, 0}}}));
}

TEST_F(PainterTest, CompositionModesBlendOverKnownPixels)
{
    struct Case
    {
        Painter::CompositionMode mode;
        Color source;
        Rgba expected;
    };
    const Color source(100, 200, 255, 255);
    // Multiply gives 100 x 200 / 255 = 78 in red, and white leaves the backdrop alone. The
    // Addition row fits (source + backdrop) x (1 - source): red is 300 x (1 - 100 / 255) = 182,
    // while blue and alpha, with a source of 255, fall to 0. Replace stores the alpha of 128 as
    // given, Under shows nothing of the source behind an opaque backdrop, and Modulate scales blue
    // to 50 x 128 / 255 = 25.
    const Case cases[] = {
        {Painter::CompositionMode_Normal, source, {100, 200, 255, 255}},
        {Painter::CompositionMode_Multiply, source, {78, 78, 50, 255}},
        {Painter::CompositionMode_Multiply, Color::white, {200, 100, 50, 255}},
        {Painter::CompositionMode_Addition, source, {182, 65, 0, 0}},
        {Painter::CompositionMode_Replace, Color(100, 200, 255, 128), {100, 200, 255, 128}},
        {Painter::CompositionMode_Under, source, {200, 100, 50, 255}},
        {Painter::CompositionMode_Modulate, Color(255, 0, 128, 255), {200, 0, 25, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Undoes the previous case's mode first, so every case starts from the same state and
        // backdrop.
        g_painter->resetCompositionMode();
        clear(Backdrop);
        g_painter->setCompositionMode(c.mode);
        g_painter->setColor(c.source);
        drawRect(Rect(0, 0, 4, 4));
        EXPECT_TRUE(pixelsMatch({{{1, 1}, c.expected}, {{6, 6}, Backdrop}}, 2));
    }
}

TEST_F(PainterTest, UniformsAreSentOnlyWhenTheirValuesChange)
{
    const TexturePtr texture = redGreen();
    // This draw fills the program's uniform cache and must come before the counter, or its first
    // uploads would be counted.
    drawRect(Rect(0, 0, 4, 4));

    GLCallCounter calls;
    drawRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(uniformCalls(calls), 0);
    EXPECT_EQ(calls.count("useProgram"), 0);
    EXPECT_EQ(calls.count("drawArrays"), 1);

    // Another program in between: each keeps its own cache.
    g_painter->setTexture(texture);
    drawTextured(Rect(0, 0, 4, 4), Rect(0, 0, 2, 1));
    // Drops the counts of the textured draw. What follows is the switch back to the first program,
    // which should cost one useProgram and no uniforms.
    calls.reset();
    drawRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(uniformCalls(calls), 0);
    EXPECT_EQ(calls.count("useProgram"), 1);

    // The colour is the only value that changed, so one uniform4f must be the only upload.
    g_painter->setColor(Color(1, 2, 3, 255));
    calls.reset();
    drawRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(calls.count("uniform4f"), 1);
    EXPECT_EQ(uniformCalls(calls), 1);
}

TEST_F(PainterTest, ShaderTimeCountsFromTheProgramsLink)
{
    // Far enough ahead that the clock, standing still, has not passed it.
    const int64_t start = g_clock.millis() + 60'000;
    // The clock has to be set before the shader is created, because its time counts from that
    // moment.
    advanceFrameClockTo(start);
    g_shaders.createFragmentShaderFromCode(
        "clock", "uniform float u_Time;\nvoid main() { gl_FragColor = vec4(u_Time / 10.0, 0.0, 0.0, 1.0); }\n", false);
    const PainterShaderProgramPtr program = g_shaders.getShader("clock");
    ASSERT_NE(program, nullptr);
    g_painter->setShaderProgram(program);

    // 2 seconds divided by 10 is 0.2, or 51 of 255; at 4 seconds it is 102. Time counted from any
    // earlier point would give a brighter red.
    advanceFrameClockTo(start + 2000);
    drawRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(pixelsMatch({{{1, 1}, {51, 0, 0, 255}}}, 1));
    advanceFrameClockTo(start + 4000);
    drawRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(pixelsMatch({{{1, 1}, {102, 0, 0, 255}}}, 1));
    // Lets go of the program before TearDown clears g_shaders.
    g_painter->resetShaderProgram();
}

TEST_F(PainterTest, ResetStateRestoresTheDefaultsButKeepsTextureAndProjection)
{
    const TexturePtr texture = redGreen();
    g_painter->setTexture(texture);
    const Matrix3 projection = g_painter->getProjectionMatrix();
    // Each value set from here on differs from its default, so a setting that resetState missed
    // would show. Alpha writing was already switched on by the fixture.
    g_painter->setColor(Color(1, 2, 3, 4));
    g_painter->setOpacity(0.25f);
    g_painter->setCompositionMode(Painter::CompositionMode_Addition);
    g_painter->setBlendEquation(GL_FUNC_SUBTRACT);
    g_painter->setClipRect(Rect(1, 1, 2, 2));
    g_painter->setShaderProgram(g_painter->getReplaceColorProgram());
    g_painter->setTransformMatrix(Matrix3(2, 0, 0, 0, 2, 0, 0, 0, 1));

    g_painter->resetState();
    EXPECT_EQ(g_painter->getColor(), Color::white);
    EXPECT_EQ(g_painter->getOpacity(), 1.0f);
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode_Normal);
    EXPECT_EQ(g_painter->getBlendEquation(), static_cast<uint32_t>(GL_FUNC_ADD));
    EXPECT_EQ(g_painter->getClipRect(), Rect());
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
    EXPECT_FALSE(g_painter->getAlphaWriting());
    EXPECT_EQ(g_painter->getTransformMatrix(), Matrix3());
    // These two are kept on purpose: a caller that needs another texture or projection must set it
    // itself after a reset.
    EXPECT_EQ(g_painter->getTexture(), texture->getId());
    EXPECT_EQ(g_painter->getProjectionMatrix(), projection);
}

TEST_F(PainterTest, ProjectionMapsPixelsFromTheTopLeft)
{
    g_painter->setResolution(Size(64, 32));
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::computeProjectionMatrix(Size(64, 32)));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);

    // A given projection replaces the computed one.
    const Matrix3 flipped(2.0f / 32, 0, 0, 0, 2.0f / 32, 0, -1, -1, 1);
    g_painter->setResolution(DefaultViewport, flipped);
    EXPECT_EQ(g_painter->getProjectionMatrix(), flipped);
    // Going to another size and back puts the computed projection in force again. With the flipped
    // one, the pixel drawn below would land in row 31 instead of row 0.
    g_painter->setResolution(Size(16, 16));
    g_painter->setResolution(DefaultViewport);

    clear({0, 0, 0, 0});
    g_painter->setColor(Color(0, 255, 0, 255));
    drawRect(Rect(0, 0, 1, 1));
    EXPECT_TRUE(pixelsMatch({{{0, 0}, {0, 255, 0, 255}}, {{0, 31}, {0, 0, 0, 0}}}));
}

TEST_F(PainterTest, LineStripIsDrawnInTheColour)
{
    clear({0, 0, 0, 0});
    g_painter->setColor(Color(0, 0, 255, 255));
    // Two points; y = 10.5 is the centre of pixel row 10, which keeps the line clear of the border
    // between two rows.
    const float vertices[] = {0.0f, 10.5f, 32.0f, 10.5f};
    GLCallCounter calls;
    g_painter->drawLine(vertices, 2, 1);
    EXPECT_EQ(calls.count("drawArrays"), 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    const Frame frame = readFrame();
    int blue = 0;
    for (int x = 0; x < 32; ++x)
        blue += frame.at(x, 10).b > 0;
    // Asks for more than half of the row rather than all 32 pixels, since GL leaves some freedom
    // in which end pixels a line covers.
    EXPECT_GT(blue, 16);
    EXPECT_EQ(frame.at(16, 20), (Rgba{0, 0, 0, 0}));
}

}
