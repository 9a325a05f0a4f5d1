/*
 * Builds one running effect from its type's node, then advances and draws its systems until none
 * is left.
 */
#include "framework/graphics/particles/ParticleEffect.h"

#include "framework/core/stdext/Exception.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

void ParticleEffect::load(const ParticleEffectTypePtr& effectType)
{
    if (!effectType)
        throw stdext::exception("effect type not found");
    // A type made by a script and never loaded has no node, and no systems.
    if (const ZRMLNodePtr& node = effectType->getNode()) {
        forEachChild(*node, [this](const std::string& tag, const ZRMLNodePtr& child) {
            if (tag != "System")
                return;
            auto system = std::make_shared<ParticleSystem>();
            // Set before any particle exists, so the systems of one effect fill a single count and
            // share its cap.
            system->setEffectCount(m_liveParticles);
            system->load(child);
            m_systems.push_back(std::move(system));
        });
    }
    m_effectType = effectType;
}

void ParticleEffect::update()
{
    for (auto it = m_systems.begin(); it != m_systems.end();) {
        // A system that finishes during its update is still listed until the next call, so
        // hasFinished turns true one update later.
        if ((*it)->hasFinished()) {
            it = m_systems.erase(it);
            continue;
        }
        (*it)->update();
        ++it;
    }
}

void ParticleEffect::draw() const
{
    for (const ParticleSystemPtr& system : m_systems)
        system->draw();
}
