#pragma once

#include "framework/ui/UIDrawTarget.h"

#include <GL/glew.h>

// Draws the filled rectangles a widget tree records straight into the current
// GL context with fixed-function GL, in the pixel projection a GraphicsTest
// sets up: enough to see on screen where widgets were put, before the
// program's own draw pools exist. Other draws and states are dropped.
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
};
