/*
 * Hands a recorded state to g_painter right before its draw. The texture comes last: either a bare
 * GL name, or a Texture object that is uploaded, bound and, where the pool has an atlas, offered
 * to it for later frames.
 */
#include "framework/graphics/DrawState.h"

#include "framework/graphics/DrawPool.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"

void DrawState::execute(DrawPool& pool) const
{
    g_painter->setColor(color);
    g_painter->setOpacity(opacity);
    g_painter->setCompositionMode(static_cast<Painter::CompositionMode>(compositionMode));
    g_painter->setBlendEquation(blendEquation);
    g_painter->setClipRect(clipRect);
    g_painter->setShaderProgram(shaderProgram);
    g_painter->setTransformMatrix(transform);
    if (shaderAction)
        shaderAction();

    if (!texture) {
        g_painter->setTexture(textureId, textureMatrixId);
        return;
    }
    texture->upload();
    g_painter->setTexture(texture);
    const TextureAtlasPtr& atlas = pool.getAtlas();
    if (!atlas || !texture->canCacheInAtlas())
        return;
    // A region naming another GL texture than the current one does not count as a place, so the
    // texture is added again.
    const AtlasRegion* region = texture->getAtlasRegion(static_cast<Texture::AtlasKind>(atlas->getType()));
    // Drawn from its own texture this time, from the atlas from the next preparation on.
    if (!region || region->textureId != texture->getId())
        atlas->addTexture(texture);
}
