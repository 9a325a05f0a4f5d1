#pragma once

#include "framework/graphics/particles/ParticleEffect.h"
#include "framework/graphics/particles/ParticleEffectType.h"
#include "framework/graphics/particles/ParticleType.h"
#include "framework/markup/ZRMLNode.h"

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>

using ParticleEffectTypeMap = absl::flat_hash_map<std::string, ParticleEffectTypePtr>;

// The particle effects (g_particles): the effect and particle types of the
// imported documents by name, and the running effects, advanced from the
// logic loop's poll until they run out or are removed. Everything runs on the
// thread that runs scripts.
class ParticleManager
{
public:
    // Reads a particle document (".zrps" added when missing) and registers its
    // types, replacing those of the same names. False, logged, when the
    // document does not read to its end; the types read before stay.
    bool importParticle(std::string file);
    // The types of a document already read, in order; throws where a node
    // does not read, keeping the types registered before it.
    void loadDocument(const ZRMLNodePtr& root);
    // A new running effect of that type, also advanced by poll from now on;
    // null, logged, when it cannot be made.
    ParticleEffectPtr createEffect(const std::string& effectName);
    // True when the effect was among the running ones.
    bool removeEffect(const ParticleEffectPtr& effect);
    // Advances the running effects; drops those without systems.
    void poll();
    // The frame-clock millisecond at which poll has work next, none while no
    // effect runs.
    std::optional<int64_t> nextPollTime() const;
    // Drops every running effect and every type. Effects held by their hosts
    // live on, no longer advanced.
    void terminate();

    const ParticleEffectTypeMap& getEffectsTypes() const { return m_effectsTypes; }
    ParticleTypePtr getParticleType(const std::string& name) const;
    const std::list<ParticleEffectPtr>& getEffects() const { return m_effects; }

private:
    std::list<ParticleEffectPtr> m_effects;
    ParticleEffectTypeMap m_effectsTypes;
    absl::flat_hash_map<std::string, ParticleTypePtr> m_particlesTypes;
};

extern ParticleManager g_particles;
