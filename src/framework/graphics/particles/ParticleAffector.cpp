/*
 * Times the affectors and changes particle velocities. Each fixed step, ParticleSystem::step first
 * calls update, which moves an affector from waiting to active to finished, and then calls
 * updateParticle for each live particle. The derived classes read the same node twice, once for
 * the shared timing and once for their own values. Their updateParticle does nothing until
 * m_active is set.
 */
#include "framework/graphics/particles/ParticleAffector.h"

#include "framework/core/stdext/Random.h"
#include "framework/graphics/particles/Particle.h"
#include "framework/graphics/particles/ParticleType.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

#include <cmath>

void ParticleAffector::load(const ZRMLNodePtr& node)
{
    float minDelay = 0.0f;
    float maxDelay = 0.0f;
    // A negative duration means no end: update tests for the end only when m_duration is 0 or
    // above.
    float minDuration = -1.0f;
    float maxDuration = -1.0f;
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "delay")
            minDelay = maxDelay = child->value<float>();
        else if (tag == "min-delay")
            minDelay = child->value<float>();
        else if (tag == "max-delay")
            maxDelay = child->value<float>();
        else if (tag == "duration")
            minDuration = maxDuration = child->value<float>();
        else if (tag == "min-duration")
            minDuration = child->value<float>();
        else if (tag == "max-duration")
            maxDuration = child->value<float>();
    });
    // Drawn once per load, so two effects of the same type can get different timings from one
    // range.
    m_delay = stdext::randomFloat(minDelay, maxDelay);
    m_duration = stdext::randomFloat(minDuration, maxDuration);
}

void ParticleAffector::update(float elapsedTime)
{
    // Both spans count from the first step, so a delay of 1 and a duration of 2 end at 3 seconds.
    // m_active stays set here; the system unlinks the affector at its next step.
    if (m_duration >= 0 && m_elapsed >= m_duration + m_delay) {
        m_finished = true;
        return;
    }
    // Tested before the step is added: with no delay the affector acts from
    // its second step on.
    if (!m_active && m_elapsed > m_delay)
        m_active = true;
    m_elapsed += elapsedTime;
}

void GravityAffector::load(const ZRMLNodePtr& node)
{
    // Needed for the timing: with m_duration left at 0 the first update would finish the affector.
    ParticleAffector::load(node);
    // With y up, 270 degrees points down the screen.
    angle = particles::degreesToRadians(270.0f);
    gravity = 9.8f;
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "angle")
            angle = particles::degreesToRadians(child->value<float>());
        else if (tag == "gravity")
            gravity = child->value<float>();
    });
}

void GravityAffector::updateParticle(Particle& particle, float elapsedTime)
{
    if (!m_active)
        return;
    // With the defaults, a step of 0.0166 adds about 0.163 to the downward speed.
    particle.setVelocity(particle.getVelocity() +
                         PointF(gravity * elapsedTime * std::cos(angle), gravity * elapsedTime * std::sin(angle)));
}

void AttractionAffector::load(const ZRMLNodePtr& node)
{
    ParticleAffector::load(node);
    acceleration = 32.0f;
    reduction = 0.0f;
    repelish = false;
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "position")
            position = child->value<Point>();
        else if (tag == "acceleration")
            acceleration = child->value<float>();
        else if (tag == "velocity-reduction-percent")
            reduction = child->value<float>();
        else if (tag == "repelish")
            repelish = child->value<bool>();
    });
}

void AttractionAffector::updateParticle(Particle& particle, float elapsedTime)
{
    if (!m_active)
        return;
    // Towards the point, in the y-up frame of velocities.
    const PointF& at = particle.getPosition();
    // Positions grow downwards, so y is subtracted the other way round. For a point at (10, 20)
    // and a particle at (10, 50), d is (0, 30), which is upwards.
    const PointF d(static_cast<float>(position.x) - at.x, at.y - static_cast<float>(position.y));
    const float length = d.getLength();
    // On the point itself there is no direction, and the division below would be by zero.
    if (length == 0.0f)
        return;
    const PointF sign = repelish ? PointF(-1.0f) : PointF(1.0f);
    const PointF v = particle.getVelocity() + (d / length) * (acceleration * elapsedTime) * sign;
    // The reduction applies to the velocity after the pull. At 50 percent, a step of 0.0166 keeps
    // about 99.2 percent of it.
    particle.setVelocity(v - v * (reduction / 100.0f) * elapsedTime);
}
