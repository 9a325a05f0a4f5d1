#pragma once

#include "framework/core/Color.h"
#include "framework/core/Matrix3.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"
#include "framework/graphics/PainterShaderProgram.h"

#include <cstdint>
#include <memory>

class CoordsBuffer;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The only code that issues OpenGL draw calls (g_painter, main thread). It
// mirrors the fixed-function state it sets and touches GL only when a value
// changes; shader state is copied into the drawing program's cached uniforms
// at each draw.
class Painter
{
public:
    enum CompositionMode : uint8_t {
        CompositionMode_Normal = 0,
        CompositionMode_Multiply = 1,
        CompositionMode_Addition = 2,
        CompositionMode_Replace = 3,
        CompositionMode_Under = 4,
        CompositionMode_Modulate = 5,
    };

    // Main thread, with the window's GL context current.
    Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Applied to GL at once, each only when the value changes: the comparison
    // is inline, as draw pools apply mostly unchanged states.
    void setCompositionMode(CompositionMode compositionMode)
    {
        if (compositionMode != m_compositionMode)
            applyCompositionMode(compositionMode);
    }
    void setBlendEquation(uint32_t blendEquation)
    {
        if (blendEquation != m_blendEquation)
            applyBlendEquation(blendEquation);
    }
    void setClipRect(const Rect& clipRect)
    {
        if (clipRect != m_clipRect)
            applyClipRect(clipRect);
    }
    void setAlphaWriting(bool enable)
    {
        if (enable != m_alphaWriting)
            applyAlphaWriting(enable);
    }
    // The same name with another matrix id changes nothing; 0 only records.
    void setTexture(uint32_t textureId, uint16_t textureMatrixId)
    {
        if (textureId != m_texture)
            applyTexture(textureId, textureMatrixId);
    }
    void setTexture(const TexturePtr& texture);
    // The identity as projection means: the one computed for the size.
    void setResolution(const Size& resolution, const Matrix3& projectionMatrix = Matrix3());

    // Recorded only; sent to the drawing program at the next draw.
    void setColor(const Color& color)
    {
        if (color != m_color)
            m_color = color;
    }
    void setOpacity(float opacity) { m_opacity = opacity; }
    void setShaderProgram(PainterShaderProgram* shaderProgram) { m_shaderProgram = shaderProgram; }
    void setShaderProgram(const PainterShaderProgramPtr& shaderProgram) { m_shaderProgram = shaderProgram.get(); }
    void setTransformMatrix(const Matrix3& transformMatrix)
    {
        if (transformMatrix != m_transformMatrix)
            m_transformMatrix = transformMatrix;
    }
    void setProjectionMatrix(const Matrix3& projectionMatrix) { m_projectionMatrix = projectionMatrix; }
    void setTextureMatrix(const Matrix3* textureMatrix) { m_textureMatrix = textureMatrix; }

    void resetColor() { setColor(Color::white); }
    void resetOpacity() { setOpacity(1.0f); }
    void resetShaderProgram() { setShaderProgram(nullptr); }
    void resetTransformMatrix() { setTransformMatrix(Matrix3()); }
    void resetCompositionMode() { setCompositionMode(CompositionMode_Normal); }
    void resetBlendEquation() { setBlendEquation(GL_FUNC_ADD_VALUE); }
    void resetClipRect() { setClipRect(Rect()); }
    void resetAlphaWriting() { setAlphaWriting(false); }
    void resetTexture() { setTexture(0, 0); }
    // The texture and the projection stay.
    void resetState();
    // Applies the whole fixed-function state to GL, changed or not.
    void refreshState();

    static Matrix3 computeProjectionMatrix(const Size& size);

    void clear(const Color& color);
    // Clears only the rectangle; the clip rectangle in force stays.
    void clearRect(const Color& color, const Rect& rect);
    // mode: a GL primitive (GL_TRIANGLES for draw states, GL_TRIANGLE_STRIP
    // for frame-buffer quads). The buffer is read in place by the draw call.
    void drawCoords(const CoordsBuffer& coordsBuffer, uint32_t drawMode);
    void drawLine(const float* vertices, int count, int width);

    const Matrix3& getTransformMatrix() const { return m_transformMatrix; }
    const Matrix3& getProjectionMatrix() const { return m_projectionMatrix; }
    const Matrix3* getTextureMatrix() const { return m_textureMatrix; }
    uint32_t getBlendEquation() const { return m_blendEquation; }
    bool getAlphaWriting() const { return m_alphaWriting; }
    uint32_t getTexture() const { return m_texture; }
    float getOpacity() const { return m_opacity; }
    PainterShaderProgram* getShaderProgram() const { return m_shaderProgram; }
    CompositionMode getCompositionMode() const { return m_compositionMode; }
    const Color& getColor() const { return m_color; }
    const Size& getResolution() const { return m_resolution; }
    const Rect& getClipRect() const { return m_clipRect; }
    PainterShaderProgram* getDrawingProgram() const { return m_drawingProgram; }
    // Paints every texel whose alpha exceeds 0.01 in the state colour.
    const PainterShaderProgramPtr& getReplaceColorProgram() const { return m_drawReplaceColorProgram; }

    static constexpr uint32_t GL_FUNC_ADD_VALUE = 0x8006;

private:
    void applyCompositionMode(CompositionMode compositionMode);
    void applyBlendEquation(uint32_t blendEquation);
    void applyClipRect(const Rect& clipRect);
    void applyAlphaWriting(bool enable);
    void applyTexture(uint32_t textureId, uint16_t textureMatrixId);
    void updateCompositionMode();
    void updateClipRect();
    static PainterShaderProgramPtr createProgram(const std::string& vertexSource, const std::string& fragmentSource);

    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix = nullptr;
    uint32_t m_blendEquation = GL_FUNC_ADD_VALUE;
    bool m_alphaWriting = false;
    uint32_t m_texture = 0;
    float m_opacity = 1.0f;
    PainterShaderProgram* m_shaderProgram = nullptr;
    CompositionMode m_compositionMode = CompositionMode_Normal;
    Color m_color;
    Size m_resolution;
    Rect m_clipRect;
    PainterShaderProgram* m_drawingProgram = nullptr;

    PainterShaderProgramPtr m_drawTexturedProgram;
    PainterShaderProgramPtr m_drawSolidColorProgram;
    PainterShaderProgramPtr m_drawReplaceColorProgram;
    PainterShaderProgramPtr m_drawLineProgram;
};

extern std::unique_ptr<Painter> g_painter;
