#pragma once

#include "framework/graphics/Texture.h"
#include "framework/ui/UIDrawTarget.h"
#include "support/CoordsQuads.h"

#include <GL/glew.h>

#include <vector>

// Draws the filled rectangles and textured quads a widget tree records
// straight into the current GL context with fixed-function GL, in the pixel
// projection a GraphicsTest sets up: enough to see on screen what widgets
// draw, before the program's own draw pools exist. Other states are dropped.
class GlDrawTarget : public UIDrawTarget
{
public:
    GlDrawTarget()
    {
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        UIDrawTarget::install(this);
    }
    ~GlDrawTarget() override
    {
        UIDrawTarget::install(nullptr);
        glEnable(GL_BLEND);
    }
    GlDrawTarget(const GlDrawTarget&) = delete;
    GlDrawTarget& operator=(const GlDrawTarget&) = delete;

    void addFilledRect(const Rect& rect, const Color& color) override
    {
        glColor4ub(static_cast<GLubyte>(color.getRed()), static_cast<GLubyte>(color.getGreen()),
                   static_cast<GLubyte>(color.getBlue()), static_cast<GLubyte>(color.getAlpha()));
        // Corners are inclusive: the far edge is one pixel on.
        glRecti(rect.x1, rect.y1, rect.x2 + 1, rect.y2 + 1);
    }

    void pushTransformMatrix() override { glPushMatrix(); }
    void popTransformMatrix() override { glPopMatrix(); }
    void scale(float factor) override { glScalef(factor, factor, 1.0f); }

    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color) override
    {
        if (dest.isValid())
            addTexturedQuads(texture, {{dest, src}}, color);
    }
    // Sources in texture pixels, blended over what is there.
    void addTexturedQuads(const TexturePtr& texture, const std::vector<TexturedQuad>& quads,
                          const Color& color) override
    {
        if (!texture || quads.empty())
            return;
        texture->upload();
        const Size size = texture->getSize();
        if (texture->getId() == 0 || size.width() <= 0 || size.height() <= 0)
            return;
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, texture->getId());
        glColor4ub(static_cast<GLubyte>(color.getRed()), static_cast<GLubyte>(color.getGreen()),
                   static_cast<GLubyte>(color.getBlue()), static_cast<GLubyte>(color.getAlpha()));
        const float w = static_cast<float>(size.width());
        const float h = static_cast<float>(size.height());
        glBegin(GL_QUADS);
        for (const TexturedQuad& quad : quads) {
            const float u1 = static_cast<float>(quad.src.x1) / w;
            const float v1 = static_cast<float>(quad.src.y1) / h;
            const float u2 = static_cast<float>(quad.src.x2 + 1) / w;
            const float v2 = static_cast<float>(quad.src.y2 + 1) / h;
            glTexCoord2f(u1, v1);
            glVertex2i(quad.dest.x1, quad.dest.y1);
            glTexCoord2f(u2, v1);
            glVertex2i(quad.dest.x2 + 1, quad.dest.y1);
            glTexCoord2f(u2, v2);
            glVertex2i(quad.dest.x2 + 1, quad.dest.y2 + 1);
            glTexCoord2f(u1, v2);
            glVertex2i(quad.dest.x1, quad.dest.y2 + 1);
        }
        glEnd();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    }
    // A font's buffer: no pool, so its sources are in the texture's own pixels.
    void addTexturedCoordsBuffer(const TexturePtr& texture, const AtlasRegion*, const CoordsBuffer& coords,
                                 const Color& color) override
    {
        std::vector<TexturedQuad> quads;
        for (const auto& [dest, src] : quadsOf(coords))
            quads.push_back({dest, src});
        addTexturedQuads(texture, quads, color);
    }
};
