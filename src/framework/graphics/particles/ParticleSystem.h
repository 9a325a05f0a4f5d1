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
    // The most particles one effect keeps alive, all its systems together
    // (a system outside an effect on its own): emitters emit no more until
    // some have finished.
    static constexpr size_t MaxLiveParticlesPerEffect = 10'000;

    ParticleSystem();
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Builds the emitters and affectors of a "System" node; throws as they do.
    void load(const ZRMLNodePtr& node);
    // Runs every step due since the last update, carrying the remainder over.
    void update();
    // One fixed step of emitters, affectors and particles, whatever the clock says.
    void step();
    void draw() const;

    // Counted against the effect's cap and, when it has one, its emitter's.
    void addParticle(ParticlePtr particle);
    // The effect's live particles; its systems share one count.
    const ParticleCountPtr& getEffectCount() const { return m_effectCount; }
    void setEffectCount(ParticleCountPtr count);

    bool hasFinished() const { return m_finished; }
    float getLastUpdateTime() const { return m_lastUpdateTime; }
    const std::list<ParticlePtr>& getParticles() const { return m_particles; }
    const std::list<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::list<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    void release(const Particle& particle);

    bool m_finished = false;
    float m_lastUpdateTime;
    std::list<ParticlePtr> m_particles;
    std::list<ParticleEmitterPtr> m_emitters;
    std::list<ParticleAffectorPtr> m_affectors;
    ParticleCountPtr m_effectCount = std::make_shared<ParticleCount>();
};
