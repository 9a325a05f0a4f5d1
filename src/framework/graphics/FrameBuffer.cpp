/*
 * Draws into a texture instead of the window, and later draws that texture onto whatever target is
 * bound then. resize has to come first, as it makes the texture, its projection and the
 * attachment. After that, bind redirects the painter and fills the buffer, release puts the
 * earlier target back, and prepare followed by draw places the result. Each object remembers the
 * name it replaced and all share the current one, so binds must be released in reverse order.
 * Screenshots go through the main thread, which reads the pixels and hands them to Image for
 * saving.
 */
#include "framework/graphics/FrameBuffer.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include <vector>

namespace {

// Main thread only, as every bind is.
uint32_t s_currentBoundFbo = 0;

// An opaque colour blended normally over the whole buffer leaves exactly that
// colour: a clear then gives the same pixels, and a software renderer clears
// a tile for far less than it shades and blends one.
bool fillEqualsClear(const Color& color)
{
    return color.getAlphaF() == 1.0f && g_painter->getCompositionMode() == Painter::CompositionMode_Normal &&
        g_painter->getBlendEquation() == Painter::GL_FUNC_ADD_VALUE && g_painter->getOpacity() == 1.0f &&
        !g_painter->getShaderProgram() && g_painter->getTransformMatrix() == Matrix3();
}
}

// The GL object is made at the first bind, on the main thread: a frame buffer
// may be made on any thread.
FrameBuffer::FrameBuffer() = default;

FrameBuffer::~FrameBuffer()
{
    // Without a bind there is no GL name to delete, and once Graphics::terminate has run no GL
    // work is posted. The task takes the name by value because it does not keep this object alive.
    if (m_fbo == 0 || !g_graphics.isOk())
        return;
    g_mainDispatcher.addEventEx("FrameBufferDelete", [fbo = m_fbo] { glDeleteFramebuffers(1, &fbo); });
}

uint32_t FrameBuffer::getCurrentBoundFbo()
{
    return s_currentBoundFbo;
}

Size FrameBuffer::getSize() const
{
    return m_texture ? m_texture->getSize() : Size();
}

bool FrameBuffer::resize(const Size& size)
{
    if (m_texture && m_texture->getSize() == size)
        return false;

    m_texture = std::make_shared<Texture>(size);
    m_texture->setSmooth(m_smooth);
    // GL counts rows from the bottom, so a rendered texture is marked as upside down.
    m_texture->setUpsideDown(true);

    m_projection = Painter::computeProjectionMatrix(size);
    m_screenCoords.clear();
    m_screenCoords.addRect(Rect(0, 0, size));

    // The attachment is made on the bound frame buffer. Its GL name stays the same over later
    // resizes; only the texture behind it changes.
    internalBind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        g_logger.warning("Unable to setup framebuffer object");
    internalRelease();
    return true;
}

void FrameBuffer::setSmooth(bool enabled)
{
    m_smooth = enabled;
    // Until the next resize, isValid is false and getSize gives Size().
    m_texture.reset();
}

void FrameBuffer::bind()
{
    internalBind();
    if (m_resetPainterOnBind)
        g_painter->resetState();

    // Saved before setResolution replaces them. There is one slot per object, so binding the same
    // frame buffer again before its release would overwrite them.
    m_oldResolution = g_painter->getResolution();
    m_oldProjection = g_painter->getProjectionMatrix();
    g_painter->setResolution(getSize(), m_projection);
    g_painter->setAlphaWriting(m_alphaWriting);

    if (!m_clearOnBind)
        return;
    if (m_color != Color::alpha) {
        // Filled under the painter's current state (composition, blending).
        g_painter->resetTexture();
        g_painter->setColor(m_color);
        // Opaque red at full painter opacity can be cleared; at an opacity of 0.5 it must mix with
        // the old pixels, so it is drawn.
        if (fillEqualsClear(m_color))
            g_painter->clear(m_color);
        else
            g_painter->drawCoords(m_screenCoords, GL_TRIANGLE_STRIP);
    } else {
        g_painter->clear(Color::alpha);
    }
}

void FrameBuffer::release()
{
    internalRelease();
    g_painter->setResolution(m_oldResolution, m_oldProjection);
}

void FrameBuffer::prepare(const Rect& dest, const Rect& src, const Color& colour, int flip, const Rect& showThrough)
{
    const Rect whole(0, 0, getSize());
    if (colour != m_color)
        m_color = colour;
    m_drawCoords.clear();
    const Rect target = dest.isValid() ? dest : whole;
    const Rect source = src.isValid() ? src : whole;
    const Rect hole = showThrough.isValid() ? showThrough.intersection(source) : Rect();
    if (!hole.isValid() || flip != 0 || target.getSize() != source.getSize()) {
        m_drawCoords.addQuad(target, source, flip);
        return;
    }
    // The bands above and below the hole, and beside it: a software renderer
    // pays for every pixel it blends, also the transparent ones.
    const Point offset = target.getTopLeft() - source.getTopLeft();
    // Corners are inclusive, hence the steps of 1. A source from (0, 0) to (99, 99) with a hole
    // from (20, 30) to (59, 69) gives rows 0-29 and 70-99 at full width, then columns 0-19 and
    // 60-99 for rows 30-69. A hole touching an edge makes an invalid band, which the loop skips.
    const Rect bands[] = {
        Rect(Point(source.x1, source.y1), Point(source.x2, hole.y1 - 1)),
        Rect(Point(source.x1, hole.y2 + 1), Point(source.x2, source.y2)),
        Rect(Point(source.x1, hole.y1), Point(hole.x1 - 1, hole.y2)),
        Rect(Point(hole.x2 + 1, hole.y1), Point(source.x2, hole.y2)),
    };
    for (const Rect& band : bands) {
        if (!band.isValid())
            continue;
        Rect placed = band;
        placed.translate(offset);
        m_drawCoords.addQuad(placed, band, 0);
    }
}

void FrameBuffer::draw()
{
    if (m_disableBlend)
        g_gl.disable(GL_BLEND);
    g_painter->setCompositionMode(Painter::CompositionMode_Normal);
    g_painter->setTexture(m_texture);
    // Separate rectangles when composed around a hole.
    g_painter->drawCoords(m_drawCoords, GL_TRIANGLES);
    g_painter->resetCompositionMode();
    // Graphics::init turns blending on for the whole context, so it is switched back on here
    // without asking for its earlier state.
    if (m_disableBlend)
        g_gl.enable(GL_BLEND);
}

void FrameBuffer::draw(const Rect& dest, int flip)
{
    // This also sets the fill of the next bind back to Color::alpha.
    prepare(dest, Rect(), Color::alpha, flip);
    draw();
}

void FrameBuffer::internalBind()
{
    if (m_fbo == 0) {
        glGenFramebuffers(1, &m_fbo);
        if (m_fbo == 0)
            g_logger.warning("Unable to create framebuffer object");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    // Kept before it is overwritten, since internalRelease binds this name again.
    m_prevBoundFbo = s_currentBoundFbo;
    s_currentBoundFbo = m_fbo;
}

void FrameBuffer::internalRelease()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_prevBoundFbo);
    s_currentBoundFbo = m_prevBoundFbo;
}

void FrameBuffer::doScreenshot(std::string fileName, uint16_t x, uint16_t y)
{
    if (fileName.empty())
        return;
    // The task holds the frame buffer: the caller may drop it before the task runs.
    g_mainDispatcher.addEventEx("MapScreenshot", [self = shared_from_this(), fileName = std::move(fileName), x, y] {
        self->readScreenshot(fileName, x, y);
    });
}

void FrameBuffer::readScreenshot(const std::string& fileName, uint16_t x, uint16_t y)
{
    const Size textureSize = getSize();
    // An offset equal to the width or height is refused too, so the size below is at least 1 each
    // way.
    if (x >= textureSize.width() || y >= textureSize.height()) {
        g_logger.error("Can't do map screenshot: offset {}, {} is outside the {}x{} frame buffer", x, y,
                       textureSize.width(), textureSize.height());
        return;
    }
    const Size size(textureSize.width() - x, textureSize.height() - y);
    auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size.width()) *
                                                         static_cast<size_t>(size.height()) * 4);
    internalBind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x / 3, static_cast<int>(y / 1.5), size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels->data());
    internalRelease();

    Image::saveReadPixels(size, std::move(pixels), fileName, "Can't do map screenshot: ");
}
