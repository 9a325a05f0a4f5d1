// The painter's hot paths on a real GL context (skipped without a display):
// applying a draw state that did not change, against comparing the same fields
// in a plain loop; and drawing many buffers of one state, against the bare
// attribute and draw calls. Each reports its ratio and what it sent to GL.
#include "framework/graphics/GLFunctions.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ThreadRoles.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/platform/PlatformWindow.h"
#include "support/GLCallCounter.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/AlternatingRounds.h"
// Last: Xlib's macros would break the headers above.
#include "support/GraphicsSession.h"

namespace {

// Sums the five entry points listed here by name. A uniform sent through another GL function is
// not counted until its name is added.
int uniformCalls(const GLCallCounter& calls)
{
    int n = 0;
    for (const char* name : {"uniform1f", "uniform2f", "uniform4f", "uniform1i", "uniformMatrix3fv"})
        n += calls.count(name);
    return n;
}

// What a draw pool hands the painter for each recorded drawing.
struct DrawState
{
    Painter::CompositionMode compositionMode = Painter::CompositionMode_Normal;
    uint32_t blendEquation = Painter::GL_FUNC_ADD_VALUE;
    Rect clipRect;
    bool alphaWriting = false;
    uint32_t texture = 0;
    uint16_t textureMatrixId = 0;
    Color color;
    float opacity = 1.0f;
    PainterShaderProgram* shaderProgram = nullptr;
    Matrix3 transformMatrix;
};

// Calls all nine setters unconditionally, so it is up to the painter whether an unchanged value
// causes any GL work. The texture and its matrix id go in together through one setter.
void applyToPainter(const DrawState& state)
{
    g_painter->setCompositionMode(state.compositionMode);
    g_painter->setBlendEquation(state.blendEquation);
    g_painter->setClipRect(state.clipRect);
    g_painter->setAlphaWriting(state.alphaWriting);
    g_painter->setTexture(state.texture, state.textureMatrixId);
    g_painter->setColor(state.color);
    g_painter->setOpacity(state.opacity);
    g_painter->setShaderProgram(state.shaderProgram);
    g_painter->setTransformMatrix(state.transformMatrix);
}

// The reference: each field compared with the one in force, copied when it differs.
int compareFields(const DrawState& wanted, DrawState& current)
{
    int changed = 0;
    // The captured counter makes each differing field add one, and a field that matches is left
    // unwritten.
    auto update = [&changed](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            ++changed;
        }
    };
    update(current.compositionMode, wanted.compositionMode);
    update(current.blendEquation, wanted.blendEquation);
    update(current.clipRect, wanted.clipRect);
    update(current.alphaWriting, wanted.alphaWriting);
    // The matrix id is copied along with the texture id and is not compared by itself, so the pair
    // counts as one change, as it is one setter call in applyToPainter.
    if (current.texture != wanted.texture) {
        current.texture = wanted.texture;
        current.textureMatrixId = wanted.textureMatrixId;
        ++changed;
    }
    update(current.color, wanted.color);
    update(current.opacity, wanted.opacity);
    update(current.shaderProgram, wanted.shaderProgram);
    update(current.transformMatrix, wanted.transformMatrix);
    return changed;
}

// Both sides work on a state that is already in force: the painter received it once before the
// rounds, and the plain loop starts from an equal copy.
void BM_PainterUnchangedState(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    constexpr int Applications = 10'000;
    DrawState drawState;
    drawState.clipRect = Rect(0, 0, 200, 200);
    drawState.alphaWriting = true;
    drawState.texture = session.texture->getId();
    drawState.textureMatrixId = session.texture->getTransformMatrixId();
    drawState.color = Color(10, 20, 30, 255);
    drawState.opacity = 0.5f;
    // This first application has to come before the counter and the rounds, because it may really
    // change the painter's state and send GL calls.
    applyToPainter(drawState);
    DrawState current = drawState;

    // Created after the state was applied once, so gl_calls covers the repeated applications in
    // the rounds and leaves out the setup.
    GLCallCounter calls;
    bench::compareInRounds(
        state, "applying an unchanged draw state / comparing its fields", bench::NoLimit, 1,
        [&] {
            for (int i = 0; i < Applications; ++i) {
                // Makes the compiler assume the state may have been changed here, so its fields
                // are read again on each pass and the work cannot be moved out of the loop. The
                // reference loop does the same to stay comparable.
                benchmark::DoNotOptimize(drawState);
                applyToPainter(drawState);
            }
            return 0;
        },
        [&] {
            int changed = 0;
            for (int i = 0; i < Applications; ++i) {
                benchmark::DoNotOptimize(drawState);
                changed += compareFields(drawState, current);
            }
            // The result depends on each comparison, which keeps the loop from being discarded.
            return changed;
        });
    state.counters["gl_calls"] = calls.total();
}
BENCHMARK(BM_PainterUnchangedState)->Unit(benchmark::kMicrosecond);

// Each buffer holds one rectangle, so the cost per draw call dominates over the vertices. The GL
// calls are counted in a separate pass first, and the timed rounds run after that counter is gone.
void BM_PainterDrawBuffersOfOneState(benchmark::State& state)
{
    if (!haveDisplay(state))
        return;
    GraphicsSession session;
    constexpr int Buffers = 1000;
    std::vector<CoordsBuffer> buffers(Buffers);
    for (int i = 0; i < Buffers; ++i)
        buffers[i].addRect(Rect(i % 200, i % 150, 16, 16), Rect(0, 0, 4, 4));
    g_painter->setTexture(session.texture);
    g_painter->setColor(Color(200, 100, 50, 255));

    // One sequence counted: the first draw binds and sends, the others only draw.
    ShaderProgram::release();
    int binds = 0;
    int uniformsAfterFirst = 0;
    {
        GLCallCounter calls;
        g_painter->drawCoords(buffers[0], GL_TRIANGLES);
        binds = calls.count("useProgram");
        // The first draw's binds are saved before the reset and those of the loop are added after
        // it. So binds covers all 1,000 draws, while uniforms_after_first covers the last 999.
        calls.reset();
        for (int i = 1; i < Buffers; ++i)
            g_painter->drawCoords(buffers[i], GL_TRIANGLES);
        binds += calls.count("useProgram");
        uniformsAfterFirst = uniformCalls(calls);
    }

    bench::compareInRounds(
        state, "drawing buffers of one state / the bare GL calls", bench::NoLimit, 1,
        [&] {
            for (const CoordsBuffer& buffer : buffers)
                g_painter->drawCoords(buffer, GL_TRIANGLES);
            // Waits until GL has completed the draws, so that each side pays for its own work and
            // leaves none queued for the other side's turn.
            glFinish();
            return 0;
        },
        [&] {
            // Sets no program, texture or uniform, so it draws with whatever the painter's earlier
            // draws left bound. It must not run before them.
            for (const CoordsBuffer& buffer : buffers) {
                glVertexAttribPointer(PainterShaderProgram::TEXCOORD_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                                      buffer.getTextureCoordArray());
                glVertexAttribPointer(PainterShaderProgram::VERTEX_ATTR, 2, GL_FLOAT, GL_FALSE, 0,
                                      buffer.getVertexArray());
                glDrawArrays(GL_TRIANGLES, 0, buffer.getVertexCount());
            }
            glFinish();
            return 0;
        });
    state.counters["binds"] = binds;
    state.counters["uniforms_after_first"] = uniformsAfterFirst;
}
BENCHMARK(BM_PainterDrawBuffersOfOneState)->Unit(benchmark::kMillisecond);

}
