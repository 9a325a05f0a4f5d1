#include "client/assets/ThingType.h"
#include "client/assets/LightAdder.h"
#include "client/core/GameConfig.h"
#include "framework/core/Clock.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/PainterShaderProgram.h"

#include <algorithm>
#include <utility>

namespace {

// Constant-initialized: the map installs its adder during static
// initialization, before anything is drawn.
constinit LightAdder s_lightAdder = nullptr;

void restoreOnlyOnceValues()
{
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->restoreOnlyOnceValues();
}

}

void installLightAdder(LightAdder adder)
{
    s_lightAdder = adder;
}

void ThingType::draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int phase,
                     const Color& color, bool drawThings, LightView* lightView)
{
    // Over every frame group: the walking phases of an outfit follow its idle ones.
    const int phases = m_animationPhases;
    if (m_null || phases <= 0)
        return;
    if (phase < 0 || phase >= phases)
        phase = (phase % phases + phases) % phases;
    // A built phase is drawn with the texture its entry holds; otherwise the
    // texture is asked for, which builds it, and held for the draw.
    TexturePtr requested;
    const TexturePtr* texture = &requested;
    const std::vector<ThingTextureFrame>* frames = nullptr;
    if (m_phaseTextureCount > 0) {
        const int slot = phase < m_phaseTextureCount ? phase : phase % m_phaseTextureCount;
        ThingPhaseTexture& entry = m_phaseTextures[static_cast<size_t>(slot)];
        if (entry.drawnReady.load(std::memory_order_acquire)) {
            m_textureLastUse.store(g_clock.millis(), std::memory_order_relaxed);
            texture = &entry.drawn;
        } else {
            requested = getTexture(phase);
        }
        // The texture read is the proof that its frames are complete: they are
        // written before it is published, so they are read without a second load.
        if (*texture)
            frames = &entry.frames;
    }
    const int index = getTextureIndex(layer, xPattern, yPattern, zPattern);
    if (!frames || index < 0 || static_cast<size_t>(index) >= frames->size()) {
        restoreOnlyOnceValues();
        return;
    }
    const ThingTextureFrame& frame = (*frames)[static_cast<size_t>(index)];
    const int spriteSize = g_gameConfig.getSpriteSize();
    // The calling thread's pool, looked up once for the whole draw.
    DrawPool* pool = g_drawPool.getCurrentPool();
    const float scale = pool ? pool->getScaleFactor() : 1.0f;
    // The frame's bottom-right tile lands on dest, its visible part shifted by
    // its offset, and the displacement moves it up and left.
    const Point bottomRightTile((m_size.width() - 1) * spriteSize, (m_size.height() - 1) * spriteSize);
    const Point shift = frame.offset - m_displacement - bottomRightTile;
    // Unscaled, the most common case, the rectangle needs no float round trip.
    const Rect destRect = scale == 1.0f ? Rect(dest + shift, frame.opaqueBounds.getSize())
                                        : Rect(dest + shift * scale, frame.opaqueBounds.getSize() * scale);

    if (drawThings) {
        Color drawColor = color;
        if (m_opacity < 1.0f)
            drawColor.setAlphaF(m_opacity);
        const PainterShaderProgram* shader = pool ? std::as_const(*pool).getCurrentState().shaderProgram : nullptr;
        if (shader && shader->useFramebuffer())
            drawWithFrameBuffer(*texture, destRect, frame.opaqueBounds, drawColor);
        else if (pool && (destRect.isEmpty() || frame.opaqueBounds.isEmpty()))
            pool->restoreOnlyOnceValues();
        else if (pool)
            pool->addTexturedRect(drawColor, *texture, destRect, frame.opaqueBounds);
    } else if (pool) {
        pool->restoreOnlyOnceValues();
    }

    if (lightView && hasLight() && s_lightAdder)
        s_lightAdder(*lightView, destRect.getCenter(), m_light);
}

void ThingType::drawWithFrameBuffer(const TexturePtr& texture, const Rect& dest, const Rect& src, const Color& color)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int side =
        static_cast<int>(static_cast<float>(spriteSize * std::max(m_size.width() * m_size.height(), 2)) *
                         g_drawPool.getScaleFactor());
    const Point centered((side - dest.getWidth()) / 2, (side - dest.getHeight()) / 2);
    g_drawPool.bindFrameBuffer(Size(side, side));
    g_drawPool.addTexturedRect(Rect(centered, dest.getSize()), texture, src, color);
    g_drawPool.releaseFrameBuffer(Rect(dest.getTopLeft() - centered, side, side));
    g_drawPool.resetShaderProgram();
}
