/*
 * Turns recorded drawing state into GL calls. Setters either store a value for the next draw or,
 * when it differs from the stored copy, push it to GL at once through the apply functions here; a
 * draw then picks a program, copies the stored transform, projection and colour into it and issues
 * the call. The stored copies must match what GL holds, since an equal value is skipped. Between
 * draws both vertex attribute arrays stay enabled, which each draw relies on and restores.
 */
#include "framework/graphics/Painter.h"

#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/PainterShaderSources.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/platform/PlatformWindow.h"

// The header spells this value out as a number; a mismatch with GL's own constant stops the build
// here.
static_assert(Painter::GL_FUNC_ADD_VALUE == GL_FUNC_ADD);

std::unique_ptr<Painter> g_painter;

Painter::Painter()
{
    setResolution(g_window.getSize());

    using namespace PainterShaderSources;
    const std::string texturedVertexSource = texturedVertex();
    const std::string plainVertexSource = std::string(plainMainVertex) + std::string(positionVertex);
    const std::string opacityMain(opacityMainFragment);
    m_drawTexturedProgram = createProgram(texturedVertexSource, opacityMain + std::string(texturePixelFragment));
    m_drawSolidColorProgram = createProgram(plainVertexSource, opacityMain + std::string(colorPixelFragment));
    m_drawReplaceColorProgram =
        createProgram(texturedVertexSource, opacityMain + std::string(replaceColorPixelFragment));
    m_drawLineProgram = createProgram(std::string(lineVertex), std::string(lineFragment));

    // The setters skip values equal to the stored defaults, so those defaults would never reach GL
    // without this full push.
    ShaderProgram::release();
    refreshState();
    g_gl.enableVertexAttribArray(PainterShaderProgram::VERTEX_ATTR);
    g_gl.enableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

PainterShaderProgramPtr Painter::createProgram(const std::string& vertexSource, const std::string& fragmentSource)
{
    // A built-in program that fails logs why and draws nothing.
    auto program = std::make_shared<PainterShaderProgram>();
    program->addShaderFromSourceCode(GL_VERTEX_SHADER, vertexSource);
    program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, fragmentSource);
    program->link();
    return program;
}

void Painter::applyCompositionMode(CompositionMode compositionMode)
{
    m_compositionMode = compositionMode;
    updateCompositionMode();
}

void Painter::updateCompositionMode()
{
    // Factors are for source, then target. Normal blends colour by source alpha but adds the
    // alphas: 0.25 drawn over 0.5 stores 0.75 when alpha writing is on and the blend equation is
    // addition. Under weights the source by what the target's alpha leaves free, so a target alpha
    // of 1 keeps the target's colour unchanged.
    switch (m_compositionMode) {
        case CompositionMode_Normal:
            g_gl.blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
            break;
        case CompositionMode_Multiply: g_gl.blendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
        case CompositionMode_Addition: g_gl.blendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR); break;
        case CompositionMode_Replace: g_gl.blendFunc(GL_ONE, GL_ZERO); break;
        case CompositionMode_Under: g_gl.blendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA); break;
        case CompositionMode_Modulate: g_gl.blendFunc(GL_ZERO, GL_SRC_COLOR); break;
    }
}

void Painter::applyBlendEquation(uint32_t blendEquation)
{
    m_blendEquation = blendEquation;
    g_gl.blendEquation(blendEquation);
}

void Painter::applyClipRect(const Rect& clipRect)
{
    m_clipRect = clipRect;
    updateClipRect();
}

// The flip uses the resolution in force at this moment, so a new resolution has to be set before
// the clip rectangle that belongs to it. With a height of 600 and a bottom row of 29, the scissor
// box starts at 600 - 29 - 1 = 570.
void Painter::updateClipRect()
{
    if (m_clipRect.isValid()) {
        g_gl.enable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom.
        g_gl.scissor(m_clipRect.getLeft(), m_resolution.height() - m_clipRect.getBottom() - 1, m_clipRect.getWidth(),
                     m_clipRect.getHeight());
    } else {
        g_gl.scissor(0, 0, m_resolution.width(), m_resolution.height());
        g_gl.disable(GL_SCISSOR_TEST);
    }
}

void Painter::applyAlphaWriting(bool enable)
{
    m_alphaWriting = enable;
    g_gl.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, enable ? GL_TRUE : GL_FALSE);
}

// Name 0 leaves GL's binding and the stored matrix as they were; drawCoords checks for 0 before a
// textured draw. The matrix is held by pointer and read again at each draw, so it must outlive the
// draws that use it.
void Painter::applyTexture(uint32_t textureId, uint16_t textureMatrixId)
{
    m_texture = textureId;
    if (textureId == 0)
        return;
    m_textureMatrix = g_textures.getMatrixById(textureMatrixId);
    g_gl.bindTexture(GL_TEXTURE_2D, textureId);
}

void Painter::setTexture(const TexturePtr& texture)
{
    if (texture)
        setTexture(texture->getId(), texture->getTransformMatrixId());
    else
        setTexture(0, 0);
}

// An unchanged size returns before the projection is looked at; a different projection at the same
// size goes through setProjectionMatrix.
void Painter::setResolution(const Size& resolution, const Matrix3& projectionMatrix)
{
    if (resolution == m_resolution)
        return;
    m_projectionMatrix = projectionMatrix == Matrix3() ? computeProjectionMatrix(resolution) : projectionMatrix;
    m_resolution = resolution;
    g_gl.viewport(0, 0, resolution.width(), resolution.height());
}

// For 800 x 600, pixel (400, 300) lands on (0, 0) and (800, 600) on (1, -1). Both sides must be
// non-zero, as they are divisors.
Matrix3 Painter::computeProjectionMatrix(const Size& size)
{
    // Pixel (x, y) from the top left to clip space (2x / w - 1, 1 - 2y / h);
    // each row of three is a column of the shader's matrix.
    const float w = static_cast<float>(size.width());
    const float h = static_cast<float>(size.height());
    return {2.0f / w, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, -1.0f, 1.0f, 1.0f};
}

void Painter::resetState()
{
    resetColor();
    resetOpacity();
    resetCompositionMode();
    resetBlendEquation();
    resetClipRect();
    resetShaderProgram();
    resetAlphaWriting();
    resetTransformMatrix();
}

// Needed after other code has changed GL behind the stored copies, because the setters would then
// skip values that GL no longer holds.
void Painter::refreshState()
{
    g_gl.viewport(0, 0, m_resolution.width(), m_resolution.height());
    updateCompositionMode();
    g_gl.blendEquation(m_blendEquation);
    updateClipRect();
    if (m_texture != 0)
        g_gl.bindTexture(GL_TEXTURE_2D, m_texture);
    g_gl.colorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_alphaWriting ? GL_TRUE : GL_FALSE);
}

void Painter::clear(const Color& color)
{
    g_gl.clearColor(color.getRedF(), color.getGreenF(), color.getBlueF(), color.getAlphaF());
    g_gl.clear(GL_COLOR_BUFFER_BIT);
}

// A GL clear obeys the scissor box, so the clip rectangle is swapped for the duration. An invalid
// rect switches the scissor test off and clears the whole target. The colour mask applies too:
// alpha is cleared only while alpha writing is on.
void Painter::clearRect(const Color& color, const Rect& rect)
{
    const Rect oldClipRect = m_clipRect;
    setClipRect(rect);
    clear(color);
    setClipRect(oldClipRect);
}

void Painter::drawCoords(const CoordsBuffer& coordsBuffer, uint32_t drawMode)
{
    const int vertexCount = coordsBuffer.getVertexCount();
    if (vertexCount == 0)
        return;
    const bool hasTextureCoords = coordsBuffer.getTextureVertexCount() > 0;
    // Coordinates for a texture with none set: nothing is drawn, rather than sampling whatever GL
    // still has bound.
    if (hasTextureCoords && m_texture == 0)
        return;
    const bool textured = hasTextureCoords;

    // A program set by the caller wins over the built-in ones, whether or not the buffer has
    // texture coordinates.
    PainterShaderProgram* program = m_shaderProgram;
    if (!program)
        program = textured ? m_drawTexturedProgram.get() : m_drawSolidColorProgram.get();
    m_drawingProgram = program;
    // Bound before the uniforms are set, as GL applies uniform calls to the program in use.
    program->bind();
    if (!program->isLinked())
        return;
    program->setTransformMatrix(m_transformMatrix);
    program->setProjectionMatrix(m_projectionMatrix);
    program->setOpacity(m_opacity);
    program->setColor(m_color);
    program->setResolution(m_resolution);
    program->updateTime();

    if (textured) {
        program->setTextureMatrix(m_textureMatrix);
        program->bindMultiTextures();
        g_gl.vertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                                 coordsBuffer.getTextureCoordArray());
    } else {
        // Left enabled, this array would make GL fetch from the pointer of an earlier textured
        // draw, whose memory may be gone.
        g_gl.disableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    }
    g_gl.vertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                             coordsBuffer.getVertexArray());
    g_gl.drawArrays(drawMode, 0, vertexCount);
    if (!textured)
        g_gl.enableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
}

// The vertices are count pairs of floats, joined in order without closing the line: 3 points give
// 2 segments. It uses its own program whatever the caller has set, and the stored opacity is not
// passed on.
void Painter::drawLine(const float* vertices, int count, int width)
{
    m_drawLineProgram->bind();
    if (!m_drawLineProgram->isLinked())
        return;
    m_drawLineProgram->setTransformMatrix(m_transformMatrix);
    m_drawLineProgram->setProjectionMatrix(m_projectionMatrix);
    m_drawLineProgram->setTextureMatrix(m_textureMatrix);
    m_drawLineProgram->setColor(m_color);

    g_gl.enable(GL_LINE_SMOOTH);
    g_gl.lineWidth(static_cast<float>(width));
    g_gl.disableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    g_gl.vertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    g_gl.drawArrays(GL_LINE_STRIP, 0, count);
    g_gl.enableVertexAttribArray(PainterShaderProgram::TEXCOORD_ATTR);
    g_gl.disable(GL_LINE_SMOOTH);
}
