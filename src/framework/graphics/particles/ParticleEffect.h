#pragma once

#include "framework/graphics/particles/ParticleEffectType.h"
#include "framework/graphics/particles/ParticleSystem.h"

#include <memory>
#include <vector>

class ParticleEffect;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;

// One running effect: a system per "System" node of its type, shared by the
// particle manager's live list and the host that draws it.
class ParticleEffect
{
public:
    // Builds the systems afresh from the type's node; throws "effect type not
    // found" for a null type and whatever a system's node throws.
    void load(const ParticleEffectTypePtr& effectType);
    // Drops finished systems and advances the others.
    void update();
    // Draws every system in order into the current draw pool; the host has
    // moved the pool's origin to the effect's anchor.
    void draw() const;

    bool hasFinished() const { return m_systems.empty(); }
    const ParticleEffectTypePtr& getEffectType() const { return m_effectType; }
    const std::vector<ParticleSystemPtr>& getSystems() const { return m_systems; }

private:
    std::vector<ParticleSystemPtr> m_systems;
    // The live particles of all the systems, held against their cap.
    ParticleCountPtr m_liveParticles = std::make_shared<ParticleCount>();
    ParticleEffectTypePtr m_effectType;
};
