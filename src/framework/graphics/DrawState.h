#pragma once

#include "framework/core/Color.h"
#include "framework/core/Matrix3.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/graphics/CoordsBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class DrawPool;
class PainterShaderProgram;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The GL state one recorded draw needs; copied into every draw object and
// applied by the main thread before the draw.
struct DrawState
{
    static constexpr uint32_t DefaultBlendEquation = 0x8006; // GL_FUNC_ADD

    Matrix3 transform;
    float opacity = 1.0f;
    uint32_t compositionMode = 0;
    uint32_t blendEquation = DefaultBlendEquation;
    // Invalid: no clipping.
    Rect clipRect;
    // Null: the painter's own programs.
    PainterShaderProgram* shaderProgram = nullptr;
    // Run on the main thread right after the shader is applied (its extra uniforms).
    std::function<void()> shaderAction;
    Color color = Color::white;
    // Resolved on the main thread (uploaded, placed in the pool's atlas); null
    // when the draw names a GL texture already.
    TexturePtr texture;
    uint32_t textureId = 0;
    uint16_t textureMatrixId = 0;
    // Of the fields that differ from their defaults; equal states hash alike.
    uint64_t hash = 0;

    // Main thread: applies the state to the painter, and offers the texture
    // to the pool's atlas.
    void execute(DrawPool& pool) const;
};

enum class DrawMethodType : uint32_t {
    RECT = 0,
    TRIANGLE = 1,
    REPEATED_RECT = 2,
    BOUNDING_RECT = 3,
    UPSIDEDOWN_RECT = 4,
};

// One draw request.
struct DrawMethod
{
    DrawMethodType type = DrawMethodType::RECT;
    Rect dest;
    // In texels; invalid: no texture coordinates.
    Rect src;
    Point a, b, c;
    // The line width of a BOUNDING_RECT.
    uint16_t intValue = 0;
};

// Returns a coordinate buffer to the free list of the pool that handed it out.
struct CoordsBufferReturn
{
    DrawPool* pool = nullptr;
    void operator()(CoordsBuffer* buffer) const;
};
// A pool's coordinate buffer: back on its free list when let go. The pool
// hands each buffer to one object at a time, so it is owned alone and moving
// it never counts references.
using CoordsBufferHandle = std::unique_ptr<CoordsBuffer, CoordsBufferReturn>;

// One entry of a pool's object lists: an action, which alone runs when
// replayed, or a coordinate buffer with the state to draw it with.
struct DrawObject
{
    // Made in place in the pools' lists, without zeroing them first.
    DrawObject() {}
    explicit DrawObject(std::function<void()> drawAction) : action(std::move(drawAction)) {}
    DrawObject(CoordsBufferHandle buffer, const DrawState& drawState) : coords(std::move(buffer)), state(drawState) {}

    std::function<void()> action;
    CoordsBufferHandle coords;
    DrawState state;
};
