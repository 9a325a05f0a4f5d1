/*
 * Passes drawing calls from widgets on to the draw pool selected on the calling thread. State such
 * as clip, opacity, transform, draw order and shader is set on that pool directly, while shapes
 * and textures are recorded through g_drawPool once a pool is known to be selected. Without a pool
 * the setters do nothing and the readers return neutral values. Asking for a repaint and looking
 * up a shader do not depend on the selection.
 */
#include "framework/ui/UIPoolDrawTarget.h"

#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureAtlas.h"

#include <algorithm>
#include <string>

namespace {

// Asked anew in every call and not stored, because the selection can change between calls and
// differs by thread. Callers must test the result for null.
DrawPool* selected()
{
    return g_drawPool.getCurrentPool();
}

// Null covers three cases alike: no pool, no texture, or no region that the pool reports as ready.
const AtlasRegion* readyRegion(const TexturePtr& texture)
{
    const DrawPool* pool = selected();
    return pool && texture ? pool->getReadyAtlasRegion(*texture) : nullptr;
}

}

Rect UIPoolDrawTarget::getClipRect() const
{
    const DrawPool* pool = selected();
    // Without a pool this is a default Rect; a caller that saves and restores it is unharmed,
    // since setClipRect then does nothing either.
    return pool ? pool->getClipRect() : Rect();
}

void UIPoolDrawTarget::setClipRect(const Rect& clipRect)
{
    if (DrawPool* pool = selected())
        pool->setClipRect(clipRect);
}

float UIPoolDrawTarget::getOpacity() const
{
    const DrawPool* pool = selected();
    // Full opacity is the neutral value, so a caller that multiplies by it changes nothing.
    return pool ? pool->getOpacity() : 1.0f;
}

void UIPoolDrawTarget::setOpacity(float opacity)
{
    if (DrawPool* pool = selected())
        pool->setOpacity(opacity);
}

void UIPoolDrawTarget::pushTransformMatrix()
{
    if (DrawPool* pool = selected())
        pool->pushTransformMatrix();
}

void UIPoolDrawTarget::popTransformMatrix()
{
    if (DrawPool* pool = selected())
        pool->popTransformMatrix();
}

void UIPoolDrawTarget::rotate(const Point& center, float radians)
{
    if (DrawPool* pool = selected())
        pool->rotate(static_cast<float>(center.x), static_cast<float>(center.y), radians);
}

void UIPoolDrawTarget::scale(float factor)
{
    if (DrawPool* pool = selected())
        pool->scale(factor);
}

void UIPoolDrawTarget::translate(float x, float y)
{
    if (DrawPool* pool = selected())
        pool->translate(x, y);
}

void UIPoolDrawTarget::setDrawOrder(DrawOrder order)
{
    if (DrawPool* pool = selected())
        pool->setDrawOrder(order);
}

void UIPoolDrawTarget::resetDrawOrder()
{
    if (DrawPool* pool = selected())
        pool->resetDrawOrder();
}

void UIPoolDrawTarget::setShaderProgram(const ShaderProgramPtr& shader)
{
    // Only painter programs can draw a pool's objects; another kind draws as none.
    if (DrawPool* pool = selected())
        pool->setShaderProgram(dynamic_cast<PainterShaderProgram*>(shader.get()));
}

void UIPoolDrawTarget::resetShaderProgram()
{
    if (DrawPool* pool = selected())
        pool->resetShaderProgram();
}

void UIPoolDrawTarget::addFilledRect(const Rect& dest, const Color& color)
{
    if (selected())
        g_drawPool.addFilledRect(dest, color);
}

void UIPoolDrawTarget::addBoundingRect(const Rect& dest, const Color& color, int lineWidth)
{
    // The width is capped before the cast to 16 bits, which would otherwise wrap: 65536 would
    // become 0. Zero and negative widths draw nothing.
    if (selected() && lineWidth > 0)
        g_drawPool.addBoundingRect(dest, color, static_cast<uint16_t>(std::min(lineWidth, 0xFFFF)));
}

void UIPoolDrawTarget::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src,
                                       const Color& color)
{
    if (selected() && dest.isValid())
        g_drawPool.addTexturedRect(dest, texture, src, color);
}

void UIPoolDrawTarget::addTexturedQuads(const TexturePtr& texture, const std::vector<TexturedQuad>& quads,
                                        const Color& color)
{
    const DrawPool* pool = selected();
    if (!pool || !texture || quads.empty())
        return;
    // The pool takes prepared coordinates as they are: from the atlas layer
    // the sources sit at the texture's place there, looked up once for both.
    // It copies them, so one buffer a preparing thread serves every call.
    thread_local CoordsBuffer coords(0);
    const AtlasRegion* region = pool->getReadyAtlasRegion(*texture);
    const Point offset = region ? Point(region->x, region->y) : Point();
    // The buffer outlives the call, so the quads of the previous call must be dropped first.
    coords.clear();
    for (const TexturedQuad& quad : quads) {
        Rect src = quad.src;
        // With a region at (512, 64), a source at (10, 5) is read from (522, 69); without a region
        // the offset is zero and the source stays put.
        src.translate(offset);
        coords.addRect(quad.dest, src);
    }
    // Region and coordinates must agree: sources shifted into the atlas are right only when the
    // same region is passed along with them.
    g_drawPool.addTexturedCoordsBuffer(texture, region, coords, color);
}

void UIPoolDrawTarget::addTexturedCoordsBuffer(const TexturePtr& texture, const AtlasRegion* region,
                                               const CoordsBuffer& coords, const Color& color)
{
    if (selected() && texture)
        g_drawPool.addTexturedCoordsBuffer(texture, region, coords, color);
}

const AtlasRegion* UIPoolDrawTarget::getAtlasRegion(const TexturePtr& texture) const
{
    return readyRegion(texture);
}

void UIPoolDrawTarget::repaint(DrawPoolType type)
{
    // The type names the pool to repaint, so no selection is needed here.
    g_drawPool.repaint(type);
}

ShaderProgramPtr UIPoolDrawTarget::getShader(std::string_view name) const
{
    return g_shaders.getShader(std::string(name));
}
