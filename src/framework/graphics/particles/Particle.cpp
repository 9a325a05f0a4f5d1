/*
 * Ages one particle step by step and draws the state the last step left. Each update derives
 * colour and size from the age before the step, centres the rectangle with that new size, and only
 * then adds the step to the age. Drawing changes none of this and picks between a plain rectangle,
 * an animation frame and a still texture.
 */
#include "framework/graphics/particles/Particle.h"

#include "framework/core/stdext/Saturate.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/particles/ParticleDrawTarget.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

int clampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// start + (rate x elapsed) truncated, with the rate itself truncated to whole
// pixels per second: 32 to 0 over 10 s shrinks by 3 a second, not 3.2.
int sizeAt(int start, int final, float duration, float elapsed)
{
    // In that example an elapsed time of 10 gives 32 - 30 = 2, so the final size need not be
    // reached exactly.
    const int rate =
        stdext::saturatingTruncate<int>((static_cast<float>(final) - static_cast<float>(start)) / duration);
    return clampToInt(int64_t{start} + stdext::saturatingTruncate<int64_t>(static_cast<float>(rate) * elapsed));
}

}

Particle::Particle(const PointF& position, const Size& startSize, const Size& finalSize, const PointF& velocity,
                   const PointF& acceleration, float duration, float ignorePhysicsAfter, std::vector<Color> colors,
                   std::vector<float> colorsStops, int compositionMode, TexturePtr texture,
                   AnimatedTexturePtr animatedTexture)
    : m_compositionMode(compositionMode), m_texture(std::move(texture)), m_animatedTexture(std::move(animatedTexture)),
      m_position(position), m_velocity(velocity), m_acceleration(acceleration), m_startSize(startSize),
      m_finalSize(finalSize), m_duration(duration), m_ignorePhysicsAfter(ignorePhysicsAfter),
      m_colors(std::move(colors)), m_colorsStops(std::move(colorsStops))
{}

void Particle::update(float elapsedTime)
{
    // Tested before ageing: with a duration of 1 and steps of 0.5, two calls update and the third
    // finishes. A duration of 0 finishes at once, before anything divides by it, and a negative
    // one never expires.
    if (m_duration >= 0 && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }
    if (m_animatedTexture)
        m_animatedTexture->updateAnimation();
    updateColor();
    updateSize();
    updatePosition(elapsedTime);
    m_elapsedTime += elapsedTime;
}

void Particle::updateColor()
{
    if (m_colors.empty())
        return;
    // With no pair left to blend between, the first remaining colour stays for good.
    if (m_colors.size() < 2 || m_colorsStops.size() < 2) {
        m_color = m_colors.front();
        return;
    }
    const float t = m_elapsedTime / m_duration;
    if (m_colorsStops[1] > t) {
        // Not clamped: before the first stop the colour extrapolates.
        const float f = (t - m_colorsStops[0]) / (m_colorsStops[1] - m_colorsStops[0]);
        // With stops 0 and 0.5, t = 0.25 gives f = 0.5, an even mix of both colours.
        m_color = m_colors[1] * f + m_colors[0] * (1.0f - f);
    } else {
        // One pair leaves per step; the colour holds until the next one.
        m_colors.erase(m_colors.begin());
        m_colorsStops.erase(m_colorsStops.begin());
    }
}

void Particle::updateSize()
{
    m_size = Size(sizeAt(m_startSize.width(), m_finalSize.width(), m_duration, m_elapsedTime),
                  sizeAt(m_startSize.height(), m_finalSize.height(), m_duration, m_elapsedTime));
    m_rect.setSize(m_size);
}

void Particle::updatePosition(float elapsedTime)
{
    // A negative limit keeps physics on for life, and 0 means the particle never moves. The
    // rectangle below is rebuilt either way, so a resizing particle stays centred on its position.
    if (m_ignorePhysicsAfter < 0 || m_ignorePhysicsAfter > m_elapsedTime) {
        // Moves by the velocity from before this step's acceleration.
        m_position += PointF(m_velocity.x * elapsedTime, -m_velocity.y * elapsedTime);
        m_velocity += m_acceleration * elapsedTime;
    }
    // Far-off positions and sizes saturate where a plain conversion would be undefined.
    const int64_t left = int64_t{stdext::saturatingTruncate<int>(m_position.x)} - m_size.width() / 2;
    // Subtracted in 64 bits so that a saturated position cannot overflow; clampToInt brings the
    // result back into range.
    const int64_t top = int64_t{stdext::saturatingTruncate<int>(m_position.y)} - m_size.height() / 2;
    m_rect = Rect(clampToInt(left), clampToInt(top), m_size);
}

void Particle::draw() const
{
    draw(ParticleDrawTarget::get());
}

void Particle::draw(ParticleDrawTarget& target) const
{
    if (!m_texture) {
        target.addFilledRect(m_rect, m_color);
        return;
    }
    // Documents give only normal, multiply and addition (0 to 2).
    target.setCompositionModeOnce(static_cast<Painter::CompositionMode>(m_compositionMode));
    if (m_animatedTexture) {
        // Without a current frame nothing is added, and the still texture is not used instead.
        if (const TexturePtr frame = m_animatedTexture->getCurrentFrame())
            target.addTexture(m_rect, frame, m_color);
        return;
    }
    target.addTexture(m_rect, m_texture, m_color);
}
