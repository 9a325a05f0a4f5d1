#pragma once

#include "framework/core/Color.h"
#include "framework/core/Point.h"
#include "framework/core/Rect.h"
#include "framework/core/Size.h"

#include <cstddef>
#include <memory>
#include <vector>

class Texture;
class AnimatedTexture;
using TexturePtr = std::shared_ptr<Texture>;
using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;

class ParticleDrawTarget;
class Particle;
using ParticlePtr = std::shared_ptr<Particle>;

// The live particles of one source (an emitter, an effect), which its caps
// are held against; counted by the systems that hold the particles.
struct ParticleCount
{
    size_t live = 0;
    // The cap held once already: said once, not every step.
    bool warned = false;
};
using ParticleCountPtr = std::shared_ptr<ParticleCount>;

// One live particle. Its position is relative to the origin its host sets
// before drawing, y down the screen; velocity and acceleration point in a
// y-up frame. It owns copies of its type's colours and stops and consumes
// them from the front as it ages.
class Particle
{
public:
    Particle(const PointF& position, const Size& startSize, const Size& finalSize, const PointF& velocity,
             const PointF& acceleration, float duration, float ignorePhysicsAfter, std::vector<Color> colors,
             std::vector<float> colorsStops, int compositionMode, TexturePtr texture,
             AnimatedTexturePtr animatedTexture);

    // One fixed step: ages, recolours, resizes and moves the particle.
    void update(float elapsedTime);
    // Adds the particle to the current draw pool; changes nothing.
    void draw() const;
    // The same into a target the caller looked up once for many particles.
    void draw(ParticleDrawTarget& target) const;

    bool hasFinished() const { return m_finished; }
    const PointF& getPosition() const { return m_position; }
    const PointF& getVelocity() const { return m_velocity; }
    void setVelocity(const PointF& velocity) { m_velocity = velocity; }
    const Rect& getRect() const { return m_rect; }
    const Color& getColor() const { return m_color; }
    const Size& getSize() const { return m_size; }
    float getElapsedTime() const { return m_elapsedTime; }
    // The colours and stops not consumed yet.
    const std::vector<Color>& getColors() const { return m_colors; }
    const std::vector<float>& getColorsStops() const { return m_colorsStops; }
    // The count of the emitter the particle came from, if one counts it.
    void setEmitterCount(ParticleCountPtr count) { m_emitterCount = std::move(count); }
    const ParticleCountPtr& getEmitterCount() const { return m_emitterCount; }

private:
    void updateColor();
    void updateSize();
    void updatePosition(float elapsedTime);

    // What drawing reads comes first, within one cache line or two.
    Rect m_rect;
    Color m_color;
    int m_compositionMode;
    TexturePtr m_texture;
    AnimatedTexturePtr m_animatedTexture;
    PointF m_position;
    PointF m_velocity;
    PointF m_acceleration;
    Size m_size;
    Size m_startSize;
    Size m_finalSize;
    float m_duration;
    float m_ignorePhysicsAfter;
    float m_elapsedTime = 0.0f;
    bool m_finished = false;
    std::vector<Color> m_colors;
    std::vector<float> m_colorsStops;
    ParticleCountPtr m_emitterCount;
};
