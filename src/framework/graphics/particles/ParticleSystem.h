#pragma once

#include "framework/graphics/particles/Particle.h"
#include "framework/graphics/particles/ParticleAffector.h"
#include "framework/graphics/particles/ParticleEmitter.h"

#include <list>
#include <memory>

class ZRMLNode;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class ParticleSystem;
using ParticleSystemPtr = std::shared_ptr<ParticleSystem>;

// One "System" of a running effect: its emitters, affectors and live
// particles, advanced in fixed steps of the frame clock. Finished entries are
// unlinked during the walk that advances the others.
class ParticleSystem
{
public:
    // The fixed step, in seconds.
    static constexpr float Step = 0.0166f;

    ParticleSystem();

    // Builds the emitters and affectors of a "System" node; throws as they do.
    void load(const ZRMLNodePtr& node);
    // Runs every step due since the last update, carrying the remainder over.
    void update();
    // One fixed step of emitters, affectors and particles, whatever the clock says.
    void step();
    void draw() const;

    void addParticle(ParticlePtr particle) { m_particles.push_back(std::move(particle)); }

    bool hasFinished() const { return m_finished; }
    float getLastUpdateTime() const { return m_lastUpdateTime; }
    const std::list<ParticlePtr>& getParticles() const { return m_particles; }
    const std::list<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::list<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    bool m_finished = false;
    float m_lastUpdateTime;
    std::list<ParticlePtr> m_particles;
    std::list<ParticleEmitterPtr> m_emitters;
    std::list<ParticleAffectorPtr> m_affectors;
};
