#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/DrawPoolType.h"

class ShaderProgram;
class Texture;
struct AtlasRegion;
using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;
using TexturePtr = std::shared_ptr<Texture>;

// One textured rectangle: the part src of a texture stretched over dest.
struct TexturedQuad
{
    Rect dest;
    Rect src;
    bool operator==(const TexturedQuad&) const = default;
};

// What the widget tree needs of the draw pools: the state of the pool the
// calling thread records into, the draws it adds, the repaint request and the
// shader lookup. The pools install the one target at start-up, before any
// thread draws; until then every call lands in a target that records nothing.
class UIDrawTarget
{
public:
    virtual ~UIDrawTarget() = default;

    // The target widgets draw into; never null.
    static UIDrawTarget& get();
    // Null restores the target that records nothing.
    static void install(UIDrawTarget* target);

    virtual Rect getClipRect() const { return {}; }
    virtual void setClipRect(const Rect&) {}
    virtual float getOpacity() const { return 1.0f; }
    virtual void setOpacity(float) {}
    virtual void pushTransformMatrix() {}
    virtual void popTransformMatrix() {}
    virtual void rotate(const Point& /*center*/, float /*radians*/) {}
    // Scales what follows about the origin, until the matrix is popped.
    virtual void scale(float /*factor*/) {}
    // Moves the origin of the current transform.
    virtual void translate(float /*x*/, float /*y*/) {}
    virtual void setDrawOrder(DrawOrder) {}
    virtual void resetDrawOrder() {}
    virtual void setShaderProgram(const ShaderProgramPtr&) {}
    virtual void resetShaderProgram() {}
    virtual void addFilledRect(const Rect&, const Color&) {}
    virtual void addBoundingRect(const Rect&, const Color&, int /*lineWidth*/) {}
    // An empty dest adds nothing.
    virtual void addTexturedRect(const Rect& /*dest*/, const TexturePtr&, const Rect& /*src*/, const Color&) {}
    // Quads prepared ahead, in texture pixels; the pool moves the sources to
    // where the texture sits in its atlas.
    virtual void addTexturedQuads(const TexturePtr&, const std::vector<TexturedQuad>&, const Color&) {}
    // Quads a font laid into a buffer (BitmapFont::fillTextCoords) for the
    // texture's place region (getAtlasRegion, looked up once for both): the
    // buffer is taken as it is and drawn from there.
    virtual void addTexturedCoordsBuffer(const TexturePtr&, const AtlasRegion* /*region*/, const CoordsBuffer&,
                                         const Color&)
    {
    }
    // The texture's place in the atlas of the pool being prepared; null when
    // it has none.
    virtual const AtlasRegion* getAtlasRegion(const TexturePtr&) const { return nullptr; }

    // Marks the pool for preparation at the next opportunity; draws nothing.
    virtual void repaint(DrawPoolType) {}
    // The loaded shader of that name, or null.
    virtual ShaderProgramPtr getShader(std::string_view /*name*/) const { return nullptr; }
};
