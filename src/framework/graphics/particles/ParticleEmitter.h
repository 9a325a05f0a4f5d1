#pragma once

#include "framework/core/Point.h"
#include "framework/graphics/particles/Particle.h"
#include "framework/graphics/particles/ParticleType.h"

#include <cstddef>
#include <memory>

class ParticleSystem;
class ZRMLNode;
using ZRMLNodePtr = std::shared_ptr<ZRMLNode>;

class ParticleEmitter;
using ParticleEmitterPtr = std::shared_ptr<ParticleEmitter>;

// Emits bursts of particles of one type into its system, by time since it
// was made: waiting for its delay, then active, finished only when its
// duration is above 0.
class ParticleEmitter
{
public:
    // The most live particles one emitter keeps; bursts due while it holds
    // them are cut or skipped, so that a fast emitter of long-lived particles
    // cannot exhaust memory or the loop's time.
    static constexpr size_t MaxLiveParticles = 5'000;

    // Throws when a value does not read or the particle type is unknown.
    void load(const ZRMLNodePtr& node);
    // One fixed step: emits the due bursts into the system.
    void update(float elapsedTime, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    int getCurrentBurst() const { return m_currentBurst; }
    // The particles it emitted that are still alive.
    size_t getLiveParticles() const { return m_liveParticles->live; }

    Point position;
    float duration = -1.0f; // above 0: the emitter's life after its delay
    float delay = 0.0f;
    float burstRate = 1.0f;
    int burstCount = 32;
    ParticleTypePtr particleType;

private:
    void emitBurst(ParticleSystem& system, int64_t count) const;

    float m_elapsed = 0.0f;
    int m_currentBurst = 0;
    bool m_finished = false;
    bool m_active = false;
    ParticleCountPtr m_liveParticles = std::make_shared<ParticleCount>();
};
