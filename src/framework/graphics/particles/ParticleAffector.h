#pragma once

#include "framework/core/Point.h"

#include <memory>

class Particle;
class ZRMLNode;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class ParticleAffector;
using ParticleAffectorPtr = std::shared_ptr<ParticleAffector>;

// Changes the velocities of a system's live particles while it is active:
// after its delay, until its duration (when 0 or above) has run.
class ParticleAffector
{
public:
    virtual ~ParticleAffector() = default;

    // Draws this affector's own delay and duration from the node's ranges.
    virtual void load(const ZRMLNodePtr& node);
    virtual void updateParticle(Particle& particle, float elapsedTime) = 0;

    // One fixed step of the affector's own timing.
    void update(float elapsedTime);

    bool hasFinished() const { return m_finished; }
    bool isActive() const { return m_active; }
    float getDelay() const { return m_delay; }
    float getDuration() const { return m_duration; }

protected:
    bool m_finished = false;
    bool m_active = false;
    float m_delay = 0.0f;
    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
};

// Pulls particles along one direction.
class GravityAffector : public ParticleAffector
{
public:
    void load(const ZRMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) override;

    float angle = 0.0f; // radians, y up
    float gravity = 0.0f;
};

// Pulls particles towards a point, or pushes them away, and slows them.
class AttractionAffector : public ParticleAffector
{
public:
    void load(const ZRMLNodePtr& node) override;
    void updateParticle(Particle& particle, float elapsedTime) override;

    Point position;
    float acceleration = 0.0f;
    float reduction = 0.0f; // percent of the velocity lost per second
    bool repelish = false;
};
