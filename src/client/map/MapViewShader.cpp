/*
 * Switches the map's shader, with optional fades, and feeds it its uniforms. setShader queues the
 * change on the main dispatcher; registerEvents takes a snapshot of the frame and hangs two
 * callbacks on the MAP pool. The first advances the fade through stepShaderFade, computes the
 * uniforms and sets shader and opacity, and the second puts the painter back. m_shaderMutex guards
 * the current shader, the pending one and the state of the fade between them.
 */
#include "client/map/MapView.h"

#include "framework/core/EventDispatcher.h"
#include "framework/graphics/DrawPool.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/GLFunctions.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/ShaderManager.h"

#include <algorithm>

namespace {

// Queued work holds only a weak pointer, so it does not keep a closed view alive; it locks the
// pointer when it runs and gives up if the view is gone.
std::weak_ptr<MapView> weakView(MapView& view)
{
    return std::static_pointer_cast<MapView>(view.weak_from_this().lock());
}

}

// The switch runs on the main thread, which also draws with the shader; the
// logic thread reads the state under the same lock.
void MapView::setShader(const std::string& name, float fadeIn, float fadeOut)
{
    const PainterShaderProgramPtr shader = g_shaders.getShader(name);
    const Position camera = getCameraPosition();
    g_mainDispatcher.addEvent([weak = weakView(*this), shader, fadeIn, fadeOut, camera] {
        const std::shared_ptr<MapView> view = weak.lock();
        if (!view)
            return;
        std::lock_guard lock(view->m_shaderMutex);
        if (shader == view->m_shader)
            return;
        // With no current shader there is nothing to fade out, so the new one goes in at once. A
        // null shader is valid here: the current one then fades away to none.
        if (fadeOut > 0.0f && view->m_shader) {
            // The current shader fades out first.
            view->m_nextShader = shader;
            view->m_shaderSwitchDone = false;
        } else {
            view->m_shader = shader;
            view->m_nextShader = nullptr;
            view->m_shaderSwitchDone = true;
        }
        view->m_shaderFadeTimer.restart();
        view->m_fadeInTime = fadeIn;
        view->m_fadeOutTime = fadeOut;
        // A switch to no shader leaves the position alone, so the shader that is fading out keeps
        // its walk offset.
        if (shader)
            view->m_shaderSwitchCameraPosition = camera;
    });
}

PainterShaderProgramPtr MapView::getShader() const
{
    std::lock_guard lock(m_shaderMutex);
    return m_shader;
}

PainterShaderProgramPtr MapView::getNextShader() const
{
    std::lock_guard lock(m_shaderMutex);
    return m_nextShader;
}

// Turns false when the new shader takes over, not when its fade-in ends. It also tells a fade to
// no shader from an idle state, as getNextShader gives null for both.
bool MapView::isSwitchingShader() const
{
    std::lock_guard lock(m_shaderMutex);
    return !m_shaderSwitchDone;
}

float MapView::stepShaderFade(PainterShaderProgramPtr& shader, Position& cameraAtSwitch)
{
    std::lock_guard lock(m_shaderMutex);
    float opacity = 1.0f;
    if (!m_shaderSwitchDone && m_fadeOutTime > 0.0f) {
        // With a fade-out of 2 seconds, 0.5 seconds in gives 0.75; at 2.1 seconds the value is
        // below zero and the pending shader takes over.
        opacity = 1.0f - m_shaderFadeTimer.elapsedSeconds() / m_fadeOutTime;
        if (opacity < 0.0f) {
            m_shader = m_nextShader;
            m_nextShader = nullptr;
            m_shaderSwitchDone = true;
            // The fade-in below counts from this restart, in the same call, so a shader with a
            // fade-in begins near 0.
            m_shaderFadeTimer.restart();
            // Never a negative opacity: without a fade-in the new shader shows at once.
            opacity = 1.0f;
        }
    }
    if (m_shaderSwitchDone && m_shader && m_fadeInTime > 0.0f)
        opacity = std::min(m_shaderFadeTimer.elapsedSeconds() / m_fadeInTime, 1.0f);
    shader = m_shader;
    cameraAtSwitch = m_shaderSwitchCameraPosition;
    return opacity;
}

MapView::ShaderUniforms MapView::computeShaderUniforms(const ShaderFrame& frame, const Position& cameraAtSwitch)
{
    const auto width = static_cast<float>(frame.frameSize.width());
    const auto height = static_cast<float>(frame.frameSize.height());
    const Point centre = frame.srcRect.getCenter();
    const Position& camera = frame.camera;

    ShaderUniforms uniforms;
    uniforms.mapZoom = frame.scaleFactor;
    // In a 400 x 400 frame a centre at (100, 100) gives (0.25, 0.75), as y runs upwards in the
    // result.
    uniforms.centerCoord = {static_cast<float>(centre.x) / width, 1.0f - static_cast<float>(centre.y) / height};
    const int64_t globalX = (int64_t{camera.x} - frame.drawDimension.width() / 2) * frame.tileSize;
    const int64_t globalY = (frame.drawDimension.height() / 2 - int64_t{camera.y}) * frame.tileSize;
    uniforms.globalCoord = {static_cast<float>(globalX) / height, static_cast<float>(globalY) / height};

    // The camera's way since the switch, in frame pixels, y upwards.
    const int floors = static_cast<int>(cameraAtSwitch.z) - static_cast<int>(camera.z);
    // Each floor of difference counts as one square on both axes. From x 100 on floor 7 to x 105
    // on floor 6, with no centre offset, that is 5 - 1 = 4 squares; at 32 pixels a square in a
    // frame 640 wide, 128 / 640 = 0.2.
    const int64_t walkX =
        (int64_t{camera.x} - cameraAtSwitch.x + frame.virtualCenterOffset.x - floors) * frame.tileSize;
    const int64_t walkY =
        (int64_t{camera.y} - cameraAtSwitch.y + frame.virtualCenterOffset.y - floors) * frame.tileSize;
    uniforms.walkOffset = {static_cast<float>(walkX) / width, static_cast<float>(-walkY) / height};
    return uniforms;
}

void MapView::registerEvents()
{
    DrawPool* pool = g_drawPool.get(MAP);
    // The map shader's clock and a fade change the picture at every frame.
    if (pool && (getShader() || isSwitchingShader()))
        pool->setMovesWithTime();
    // Copied by value because the callbacks run later, when the view's members may already
    // describe another frame.
    const ShaderFrame frame{m_drawInfo.camera, m_drawInfo.srcRect, m_frameRect.getSize(), m_drawDimension,
                            m_tileSize,        m_virtualCenterOffset, pool ? pool->getScaleFactor() : 1.0f};
    // The uniforms the frame's picture is drawn with come from these.
    uint64_t frameHash = DrawStateHash::rectHash(frame.srcRect);
    // The fade's opacity is not part of the hash; setMovesWithTime above accounts for it.
    for (const int value : {int(frame.camera.x), int(frame.camera.y), int(frame.camera.z), frame.frameSize.width(),
                            frame.frameSize.height(), frame.drawDimension.width(), frame.drawDimension.height(),
                            int(frame.tileSize), frame.virtualCenterOffset.x, frame.virtualCenterOffset.y})
        stdext::hashCombine(frameHash, value);
    stdext::hashCombine(frameHash, frame.scaleFactor);
    g_drawPool.addAction(
        [weak = weakView(*this), frame] {
            DrawPool* map = g_drawPool.get(MAP);
            if (!map)
                return;
            map->setBeforeDraw([weak, frame] {
                const std::shared_ptr<MapView> view = weak.lock();
                if (!view)
                    return;
                PainterShaderProgramPtr shader;
                Position cameraAtSwitch;
                const float opacity = view->stepShaderFade(shader, cameraAtSwitch);
                if (shader) {
                    const ShaderUniforms uniforms = computeShaderUniforms(frame, cameraAtSwitch);
                    // OpenGL sets uniforms on the program in use, so the bind comes before them.
                    shader->bind();
                    g_gl.uniform2f(shader->getUniformLocation(PainterShaderProgram::MAP_CENTER_COORD),
                                   uniforms.centerCoord.x, uniforms.centerCoord.y);
                    g_gl.uniform2f(shader->getUniformLocation(PainterShaderProgram::MAP_GLOBAL_COORD),
                                   uniforms.globalCoord.x, uniforms.globalCoord.y);
                    g_gl.uniform1f(shader->getUniformLocation(PainterShaderProgram::MAP_ZOOM), uniforms.mapZoom);
                    g_gl.uniform2f(shader->getUniformLocation(PainterShaderProgram::MAP_WALKOFFSET),
                                   uniforms.walkOffset.x, uniforms.walkOffset.y);
                    g_painter->setShaderProgram(shader);
                }
                g_painter->setOpacity(opacity);
            });
            // Without this reset, later drawing would go on with the map's shader and opacity. It
            // needs no view, so it also works when the view is gone.
            map->setAfterDraw([] {
                g_painter->resetShaderProgram();
                g_painter->setOpacity(1.0f);
            });
        },
        frameHash);
}
