#pragma once

#include "framework/graphics/DrawPoolType.h"

#include <cstdint>
#include <memory>

class PainterShaderProgram;
using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;

// The single entry point of all drawing (g_drawPool). It owns the draw pools
// and their texture atlases; until they exist, what textures ask of it has
// nothing to act on.
class DrawPoolManager
{
public:
    // Asks the pool of that type to be prepared anew at the next opportunity.
    void repaint(DrawPoolType type);
    // Every pool with an atlas forgets the place of the texture with this GL
    // name in its group of linear (or nearest) layers. Main thread.
    void removeTextureFromAtlas(uint32_t textureId, bool linear);

    // The program the whole screen is drawn through; null for none. Main thread.
    void setScreenShader(const PainterShaderProgramPtr& shader) { m_screenShader = shader; }
    const PainterShaderProgramPtr& getScreenShader() const { return m_screenShader; }

private:
    PainterShaderProgramPtr m_screenShader;
};

extern DrawPoolManager g_drawPool;
