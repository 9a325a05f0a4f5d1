#pragma once

#include "framework/core/Point.h"
#include "framework/graphics/particles/ParticleType.h"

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
    // One step never adds more particles than this; later due bursts are
    // skipped, so a huge burst rate cannot exhaust memory.
    static constexpr int64_t MaxParticlesPerStep = 100'000;

    // Throws when a value does not read or the particle type is unknown.
    void load(const ZRMLNodePtr& node);
    // One fixed step: emits the due bursts into the system.
    void update(float elapsedTime, ParticleSystem& system);

    bool hasFinished() const { return m_finished; }
    int getCurrentBurst() const { return m_currentBurst; }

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
    bool m_warnedOfSkippedBursts = false;
};
