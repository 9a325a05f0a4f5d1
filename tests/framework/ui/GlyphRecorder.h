#pragma once

#include "support/CoordsQuads.h"
#include "support/WidgetTest.h"

#include <vector>

// A recording draw target that also lists textured rectangles and the
// rectangles of a font's buffers as "glyph" draws, and prepared quads as
// "quad" draws.
class GlyphRecorder : public DrawRecorder
{
public:
    void addTexturedRect(const Rect& dest, const TexturePtr&, const Rect&, const Color& color) override
    {
        draws.push_back({"glyph", dest, color, clip, opacity, order, transforms, shader});
    }
    void addTexturedQuads(const TexturePtr&, const std::vector<TexturedQuad>& quads, const Color& color) override
    {
        for (const TexturedQuad& quad : quads)
            draws.push_back({"quad", quad.dest, color, clip, opacity, order, transforms, shader});
    }
    void addTexturedCoordsBuffer(const TexturePtr&, const AtlasRegion*, const CoordsBuffer& coords,
                                 const Color& color) override
    {
        for (const auto& [dest, src] : quadsOf(coords))
            draws.push_back({"glyph", dest, color, clip, opacity, order, transforms, shader});
    }
};
