#pragma once

#include <memory>
#include <string_view>

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/graphics/DrawPoolType.h"

class ShaderProgram;
using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;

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
    virtual void setDrawOrder(DrawOrder) {}
    virtual void resetDrawOrder() {}
    virtual void setShaderProgram(const ShaderProgramPtr&) {}
    virtual void resetShaderProgram() {}
    virtual void addFilledRect(const Rect&, const Color&) {}
    virtual void addBoundingRect(const Rect&, const Color&, int /*lineWidth*/) {}

    // Marks the pool for preparation at the next opportunity; draws nothing.
    virtual void repaint(DrawPoolType) {}
    // The loaded shader of that name, or null.
    virtual ShaderProgramPtr getShader(std::string_view /*name*/) const { return nullptr; }
};
