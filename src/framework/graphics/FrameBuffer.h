#pragma once

#include "framework/core/Color.h"
#include "framework/core/Matrix3.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/graphics/CoordsBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class FrameBuffer;
using FrameBufferPtr = std::shared_ptr<FrameBuffer>;

// An off-screen render target: a GL frame buffer object with one texture as its
// colour attachment. All GL work happens on the main thread; a frame buffer
// destroyed elsewhere posts the deletion of its GL name there.
class FrameBuffer : public std::enable_shared_from_this<FrameBuffer>
{
public:
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // False, keeping the texture, when the texture already has this size.
    bool resize(const Size& size);
    // Drops the texture so that the next resize makes one with the new filter.
    void setSmooth(bool enabled);

    // Nested binds restore the frame buffer bound before, and the painter's
    // resolution and projection.
    void bind();
    void release();

    // An invalid dest or src stands for the whole texture; flip: 0 none,
    // 1 horizontal, 2 vertical. The colour is the fill of the next bind. A
    // valid showThrough, in the texture's pixels, is left out of the drawing
    // when it is not flipped nor scaled: what lies beneath stays as it is
    // there.
    void prepare(const Rect& dest, const Rect& src, const Color& colour = Color::alpha, int flip = 0,
                 const Rect& showThrough = Rect());
    void draw();
    void draw(const Rect& dest, int flip = 0);

    void setAlphaWriting(bool enabled) { m_alphaWriting = enabled; }
    void disableBlend() { m_disableBlend = true; }
    void setAutoResetState(bool enabled) { m_resetPainterOnBind = enabled; }
    void setAutoClear(bool enabled) { m_clearOnBind = enabled; }

    // Reads the texture from (x, y) to its far corner back on the main thread
    // and writes it as a PNG file from a worker. Nothing for an empty name.
    void doScreenshot(std::string fileName, uint16_t x, uint16_t y);

    const TexturePtr& getTexture() const { return m_texture; }
    Size getSize() const;
    bool isValid() const { return m_texture != nullptr; }
    bool isSmooth() const { return m_smooth; }
    const Color& getColor() const { return m_color; }
    uint32_t getFramebufferId() const { return m_fbo; }
    const CoordsBuffer& getDrawCoords() const { return m_drawCoords; }

    // The frame buffer object the frame buffers last bound (0: the window's).
    static uint32_t getCurrentBoundFbo();

private:
    void internalBind();
    void internalRelease();
    void readScreenshot(const std::string& fileName, uint16_t x, uint16_t y);

    Color m_color = Color::alpha;
    Size m_oldResolution{-1, -1};
    Matrix3 m_projection;
    Matrix3 m_oldProjection;
    TexturePtr m_texture;
    uint32_t m_fbo = 0;
    uint32_t m_prevBoundFbo = 0;
    bool m_smooth = true;
    bool m_alphaWriting = true;
    bool m_disableBlend = false;
    bool m_resetPainterOnBind = false;
    bool m_clearOnBind = true;
    CoordsBuffer m_drawCoords;
    CoordsBuffer m_screenCoords;
};
