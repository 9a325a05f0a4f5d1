#pragma once

#include "framework/ui/UIDrawTarget.h"

// The widget tree's target once the draw pools run: every call goes to the
// pool the calling thread selected (g_drawPool), and a thread with no pool
// selected records nothing. The application installs it after the pools
// started and removes it before they end.
class UIPoolDrawTarget : public UIDrawTarget
{
public:
    Rect getClipRect() const override;
    void setClipRect(const Rect& clipRect) override;
    float getOpacity() const override;
    void setOpacity(float opacity) override;
    void pushTransformMatrix() override;
    void popTransformMatrix() override;
    void rotate(const Point& center, float radians) override;
    void scale(float factor) override;
    void translate(float x, float y) override;
    void setDrawOrder(DrawOrder order) override;
    void resetDrawOrder() override;
    void setShaderProgram(const ShaderProgramPtr& shader) override;
    void resetShaderProgram() override;
    void addFilledRect(const Rect& dest, const Color& color) override;
    void addBoundingRect(const Rect& dest, const Color& color, int lineWidth) override;
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color) override;
    void addTexturedQuads(const TexturePtr& texture, const std::vector<TexturedQuad>& quads,
                          const Color& color) override;
    void addTexturedCoordsBuffer(const TexturePtr& texture, const AtlasRegion* region, const CoordsBuffer& coords,
                                 const Color& color) override;
    const AtlasRegion* getAtlasRegion(const TexturePtr& texture) const override;
    void repaint(DrawPoolType type) override;
    ShaderProgramPtr getShader(std::string_view name) const override;
};
