#pragma once

#include "framework/core/Size.h"
#include "framework/ui/UIDrawTarget.h"

#include <GL/glew.h>
#include <dlfcn.h>
#include <link.h>

#include <string_view>

// Draws the filled rectangles a widget tree records straight into the current
// GL context, in window pixels from the top-left, with the fixed-function
// pipeline: enough to see on screen where widgets were put, before the
// program's own draw pools exist. Other draws and states are dropped.
class GlDrawTarget : public UIDrawTarget
{
public:
    explicit GlDrawTarget(const Size& viewport)
    {
        glViewport(0, 0, viewport.width(), viewport.height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, viewport.width(), viewport.height(), 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_SCISSOR_TEST);
        keepGlDriverLoaded();
        UIDrawTarget::install(this);
    }
    ~GlDrawTarget() override { UIDrawTarget::install(nullptr); }
    GlDrawTarget(const GlDrawTarget&) = delete;
    GlDrawTarget& operator=(const GlDrawTarget&) = delete;

    void addFilledRect(const Rect& rect, const Color& color) override
    {
        glColor4ub(static_cast<GLubyte>(color.getRed()), static_cast<GLubyte>(color.getGreen()),
                   static_cast<GLubyte>(color.getBlue()), static_cast<GLubyte>(color.getAlpha()));
        // Corners are inclusive: the far edge is one pixel on.
        glRecti(rect.x1, rect.y1, rect.x2 + 1, rect.y2 + 1);
    }

private:
    // Drawing makes the software GL driver cache compiled state that only its
    // own globals point to; when the window closes the driver is unloaded and
    // the leak checker, no longer seeing those globals, reports the cache.
    // Holding the driver mapped until exit keeps it reachable.
    static void keepGlDriverLoaded()
    {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) {
                const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
                if (path.ends_with("_dri.so") || path.find("libgallium") != std::string_view::npos)
                    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    }
};
