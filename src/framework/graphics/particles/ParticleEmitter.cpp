/*
 * Turns elapsed time into bursts of particles. At each step update works out how many bursts
 * should have started, emits the new ones as far as the caps on live particles allow, and moves
 * m_currentBurst on. emitBurst draws the random values and hands each particle to the system,
 * whose addParticle raises the live counts that the next update reads. The counts fall again when
 * the system releases a particle.
 */
#include "framework/graphics/particles/ParticleEmitter.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/Random.h"
#include "framework/core/stdext/Saturate.h"
#include "framework/graphics/particles/Particle.h"
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/graphics/particles/ParticleSystem.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

void ParticleEmitter::load(const ZRMLNodePtr& node)
{
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "position")
            position = child->value<Point>();
        else if (tag == "duration")
            duration = child->value<float>();
        else if (tag == "delay")
            delay = child->value<float>();
        else if (tag == "burst-rate")
            burstRate = child->value<float>();
        else if (tag == "burst-count")
            burstCount = child->value<int>();
        else if (tag == "particle-type")
            particleType = g_particles.getParticleType(child->value());
    });
    // getParticleType returns null for an unknown name, and update and emitBurst dereference the
    // type unchecked. The lookup happens when an effect is created, not on import, so an Effect
    // node may precede the Particle node it names.
    if (!particleType)
        throw stdext::exception("emitter didn't provide a valid particle type");
}

void ParticleEmitter::update(float elapsedTime, ParticleSystem& system)
{
    // Added before the tests, unlike in the affectors, so an emitter without a delay already emits
    // in its first step.
    m_elapsed += elapsedTime;
    // A duration of 0 or below never ends the emitter, and its system then never runs out by
    // itself.
    if (duration > 0 && m_elapsed >= duration + delay) {
        m_finished = true;
        return;
    }
    if (!m_active && m_elapsed > delay)
        m_active = true;
    if (!m_active)
        return;

    // Saturating: a huge or NaN product would be undefined as a plain conversion.
    const int64_t due =
        std::min<int64_t>(int64_t{stdext::saturatingTruncate<int>(std::floor((m_elapsed - delay) * burstRate))} + 1,
                          std::numeric_limits<int>::max());
    // What the caps leave room for: the emitter's own live particles and its
    // effect's, whichever is the nearer to its cap.
    const size_t ownRoom = MaxLiveParticles - std::min(m_liveParticles->live, MaxLiveParticles);
    // Shared with the effect's other systems, so their particles also reduce the room left here.
    ParticleCount& effect = *system.getEffectCount();
    const size_t effectRoom =
        ParticleSystem::MaxLiveParticlesPerEffect - std::min(effect.live, ParticleSystem::MaxLiveParticlesPerEffect);
    // Taken once per step: addParticle raises the counts during the loop, and the budget is
    // lowered by hand to match.
    int64_t budget = static_cast<int64_t>(std::min(ownRoom, effectRoom));
    bool cut = false;
    // due counts the bursts started so far, the first at time zero after the delay. At a burstRate
    // of 2 it is 1 up to half a second and 2 from there, so the loop runs once for each new burst.
    for (int64_t burst = m_currentBurst; burst < due; ++burst) {
        // Ends the loop early even if a huge burstRate makes due enormous: with a positive
        // burstCount each burst uses up some of the budget.
        if (budget <= 0 && burstCount > 0) {
            cut = true;
            break;
        }
        // With room for 20 and a burstCount of 32, this burst emits 20 and sets cut, and a further
        // due burst stops at the test above. A negative burstCount emits nothing and is not
        // reported as cut.
        const int64_t count = std::min<int64_t>(std::max(burstCount, 0), budget);
        cut |= count < burstCount;
        emitBurst(system, count);
        budget -= count;
    }
    // Bursts the caps held back are skipped, not owed; said once for the
    // emitter or for its effect.
    if (cut) {
        // On a tie the emitter's own cap is blamed. Each count carries its own warned flag, so the
        // effect's warning appears once for all its emitters.
        const bool ownCap = ownRoom <= effectRoom;
        if (ownCap && !std::exchange(m_liveParticles->warned, true))
            g_logger.warning("Particle emitter of type '{}' holds its cap of {} live particles: bursts are skipped",
                             particleType->getName(), MaxLiveParticles);
        else if (!ownCap && !std::exchange(effect.warned, true))
            g_logger.warning("Particle effect holds its cap of {} live particles: bursts of type '{}' are skipped",
                             ParticleSystem::MaxLiveParticlesPerEffect, particleType->getName());
    }
    // Moving on to due is what drops the skipped bursts. The maximum keeps the counter from going
    // back when due shrinks, as it does with a negative burstRate. The cast fits because due is
    // capped at the largest int.
    m_currentBurst = static_cast<int>(std::max<int64_t>(due, m_currentBurst));
}

void ParticleEmitter::emitBurst(ParticleSystem& system, int64_t count) const
{
    const ParticleType& type = *particleType;
    // Radius and angle form an offset from position: radius 10 at angle 0 starts the burst 10
    // pixels to the right. The sum below is done in 64 bits because a saturated offset plus
    // position could overflow an int.
    const float radius = stdext::randomFloat(type.minPositionRadius, type.maxPositionRadius);
    const float angle = stdext::randomFloat(type.minPositionAngle, type.maxPositionAngle);
    // Every particle of a burst starts at the same whole-pixel point.
    const PointF origin(
        static_cast<float>(int64_t{position.x} + stdext::saturatingTruncate<int>(radius * std::cos(angle))),
        static_cast<float>(int64_t{position.y} + stdext::saturatingTruncate<int>(radius * std::sin(angle))));

    for (int64_t i = 0; i < count; ++i) {
        const float life = stdext::randomFloat(type.minDuration, type.maxDuration);
        const float speed = stdext::randomFloat(type.minVelocity, type.maxVelocity);
        const float direction = stdext::randomFloat(type.minVelocityAngle, type.maxVelocityAngle);
        const PointF velocity(speed * std::cos(direction), speed * std::sin(direction));
        const float accelerationMagnitude = stdext::randomFloat(type.minAcceleration, type.maxAcceleration);
        const float accelerationAngle = stdext::randomFloat(type.minAccelerationAngle, type.maxAccelerationAngle);
        const PointF acceleration(accelerationMagnitude * std::cos(accelerationAngle),
                                  accelerationMagnitude * std::sin(accelerationAngle));
        // One multiplier serves both sizes, so the particle keeps its growth ratio: 10 to 20
        // pixels becomes 15 to 30 at 1.5.
        const float multiplier = stdext::randomFloat(type.randomSizeMultiplier.x, type.randomSizeMultiplier.y);
        const Size startSize(stdext::saturatingTruncate<int>(static_cast<float>(type.startSize.width()) * multiplier),
                             stdext::saturatingTruncate<int>(static_cast<float>(type.startSize.height()) * multiplier));
        const Size finalSize(stdext::saturatingTruncate<int>(static_cast<float>(type.finalSize.width()) * multiplier),
                             stdext::saturatingTruncate<int>(static_cast<float>(type.finalSize.height()) * multiplier));
        auto particle = std::make_shared<Particle>(origin, startSize, finalSize, velocity, acceleration, life,
                                                   type.ignorePhysicsAfter, type.colors, type.colorsStops,
                                                   type.compositionMode, type.texture, type.animatedTexture);
        // Must come before addParticle, which raises this count if the particle has one. Set
        // afterwards, the count would only be lowered on release and would wrap below zero.
        particle->setEmitterCount(m_liveParticles);
        system.addParticle(std::move(particle));
    }
}
