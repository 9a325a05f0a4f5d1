// The pool's draw state: the stack of states, the values set for one draw
// only, and the transform. Kept apart from the recording, whose hot path
// reads the state but never changes it.

#include "framework/core/Logger.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"

#include <cmath>
#include <utility>

namespace {

// Shaders other than the replace-colour program animate with time.
constexpr uint16_t ShaderRefreshDelay = 50;

// Compares addresses with the painter's own program, so it is false for a null shader and while no
// painter exists; setShaderProgram relies on that when nothing is set yet.
bool isReplaceColorProgram(const PainterShaderProgram* shader)
{
    return shader && g_painter && shader == g_painter->getReplaceColorProgram().get();
}

}

// State

bool DrawPool::pushState()
{
    // Tested before the index moves, so the index never exceeds StateStackSize - 1. After a false
    // result the caller must skip its popState, which would otherwise drop an outer state.
    if (m_stateIndex + 1 >= StateStackSize) {
        g_logger.error("Draw state stack of {} entries is full: push refused", StateStackSize);
        return false;
    }
    ++m_stateIndex;
    // The new level starts from the defaults and inherits nothing from the one below: opacity is 1
    // again, with no clipping and no shader.
    getCurrentState() = DrawState();
    return true;
}

void DrawPool::popState()
{
    invalidateStateHash();
    // Index 0 is the base state and stays, so a surplus pop changes no level.
    if (m_stateIndex > 0)
        --m_stateIndex;
}

void DrawPool::setOpacity(float opacity, bool onlyOnce)
{
    // Only the first temporary value saves the old one. With opacity 1.0, temporary calls with 0.5
    // and then 0.2 still save 1.0, which restoreOnlyOnceValues puts back; saving again would make
    // 0.5 permanent.
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceOpacity)) {
        m_savedOpacity = getCurrentState().opacity;
        m_onlyOnceFlags |= OnlyOnceOpacity;
    }
    getCurrentState().opacity = opacity;
}

void DrawPool::setCompositionMode(uint32_t mode, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceCompositionMode)) {
        m_savedCompositionMode = getCurrentState().compositionMode;
        m_onlyOnceFlags |= OnlyOnceCompositionMode;
    }
    getCurrentState().compositionMode = mode;
}

void DrawPool::setBlendEquation(uint32_t equation, bool onlyOnce)
{
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceBlendEquation)) {
        m_savedBlendEquation = getCurrentState().blendEquation;
        m_onlyOnceFlags |= OnlyOnceBlendEquation;
    }
    getCurrentState().blendEquation = equation;
}

void DrawPool::setClipRect(const Rect& clipRect, bool onlyOnce)
{
    // The flag, not the saved rectangle, tells that a restore is due, because an invalid rectangle
    // is itself a legitimate saved value: no clipping.
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceClipRect)) {
        m_savedClipRect = getCurrentState().clipRect;
        m_onlyOnceFlags |= OnlyOnceClipRect;
    }
    getCurrentState().clipRect = clipRect;
}

void DrawPool::setShaderProgram(PainterShaderProgram* shader, bool onlyOnce, std::function<void()> action)
{
    DrawState& state = getCurrentState();
    // The replace-colour program, once set, outlives later shaders.
    if (isReplaceColorProgram(state.shaderProgram))
        return;
    // Program and action are saved as a pair, since the action sets uniforms for that program.
    if (onlyOnce && !(m_onlyOnceFlags & OnlyOnceShader)) {
        m_savedShaderProgram = state.shaderProgram;
        m_savedShaderAction = state.shaderAction;
        m_onlyOnceFlags |= OnlyOnceShader;
    }
    if (shader) {
        if (!isReplaceColorProgram(shader))
            m_shaderRefreshDelay = ShaderRefreshDelay;
        state.shaderProgram = shader;
        state.shaderAction = std::move(action);
    } else {
        // Without a program there is nothing to run an action for, so one passed along with null
        // is dropped.
        state.shaderProgram = nullptr;
        state.shaderAction = nullptr;
    }
}

void DrawPool::clearShaderProgram()
{
    // Takes off even the replace-colour program, which setShaderProgram(nullptr) leaves in place
    // by returning early.
    DrawState& state = getCurrentState();
    state.shaderProgram = nullptr;
    state.shaderAction = nullptr;
}

void DrawPool::restoreOnlyOnceValues()
{
    if (m_onlyOnceFlags == 0)
        return;
    // The saved values go into whichever state is current now, so this has to run before a push or
    // pop selects another one.
    DrawState& state = getCurrentState();
    if (m_onlyOnceFlags & OnlyOnceOpacity)
        state.opacity = m_savedOpacity;
    if (m_onlyOnceFlags & OnlyOnceBlendEquation)
        state.blendEquation = m_savedBlendEquation;
    if (m_onlyOnceFlags & OnlyOnceClipRect)
        state.clipRect = m_savedClipRect;
    if (m_onlyOnceFlags & OnlyOnceCompositionMode)
        state.compositionMode = m_savedCompositionMode;
    if (m_onlyOnceFlags & OnlyOnceShader) {
        state.shaderProgram = m_savedShaderProgram;
        state.shaderAction = std::move(m_savedShaderAction);
        // A moved-from std::function has an unspecified content, so it is emptied explicitly.
        m_savedShaderAction = nullptr;
    }
    m_onlyOnceFlags = 0;
}

// Transforms: T becomes T x transpose(M), M written row by row.

void DrawPool::translate(float x, float y)
{
    DrawState& state = getCurrentState();
    // The transposed matrix carries x and y in its bottom row and multiplies from the right, so
    // successive calls act on a point in the order they are made: from the identity, translate(5,
    // 3) takes (1, 1) to (6, 4).
    state.transform = state.transform * Matrix3(1, 0, x, 0, 1, y, 0, 0, 1).transposed();
}

void DrawPool::rotate(float angle)
{
    DrawState& state = getCurrentState();
    // The angle is in radians, as std::cos and std::sin expect.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    state.transform = state.transform * Matrix3(c, -s, 0, s, c, 0, 0, 0, 1).transposed();
}

void DrawPool::rotate(float x, float y, float angle)
{
    // Moves the centre to the origin, turns, and moves back. For centre (10, 10) and a quarter
    // turn, (12, 10) becomes (2, 0), then (0, 2), then (10, 12).
    translate(-x, -y);
    rotate(angle);
    translate(x, y);
}

void DrawPool::scale(float factor)
{
    // An unchanged factor keeps the transform as it stands, including translations and rotations
    // added since.
    if (factor == m_currentScale)
        return;
    m_currentScale = factor;
    // Replaces any translation or rotation.
    getCurrentState().transform = Matrix3(factor, 0, 0, 0, factor, 0, 0, 0, 1);
}

void DrawPool::pushTransformMatrix()
{
    m_transformMatrixStack.push_back(getCurrentState().transform);
}

void DrawPool::popTransformMatrix()
{
    // A pop without a matching push keeps the current transform.
    if (m_transformMatrixStack.empty())
        return;
    getCurrentState().transform = m_transformMatrixStack.back();
    m_transformMatrixStack.pop_back();
}
