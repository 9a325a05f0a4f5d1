/*
 * Keeps the effect and particle types by name and the list of running effects. Importing fills the
 * type maps, createEffect builds an effect from a type and both lists and returns it, and poll
 * advances the list. nextPollTime tells the caller when poll next has something to do.
 */
#include "framework/graphics/particles/ParticleManager.h"

#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLDocument.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

ParticleManager g_particles;

bool ParticleManager::importParticle(std::string file)
{
    // The resolved path replaces the argument, so the error below names the file that was tried.
    file = g_resources.guessFilePath(file, "zrps");
    try {
        loadDocument(ZRMLDocument::parse(file, {}));
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Could not load particles file {}: {}", file, e.what());
        return false;
    }
}

void ParticleManager::loadDocument(const ZRMLNodePtr& root)
{
    forEachChild(*root, [&](const std::string& tag, const ZRMLNodePtr& node) {
        if (tag == "Effect") {
            auto effectType = std::make_shared<ParticleEffectType>();
            effectType->load(node);
            // The move is only a cast until the assignment runs, so getName can still supply the
            // key. Running effects keep a replaced type alive through their own pointers.
            m_effectsTypes[effectType->getName()] = std::move(effectType);
        } else if (tag == "Particle") {
            auto particleType = std::make_shared<ParticleType>();
            particleType->load(node);
            m_particlesTypes[particleType->getName()] = std::move(particleType);
        }
    });
}

ParticleEffectPtr ParticleManager::createEffect(const std::string& effectName)
{
    try {
        const auto it = m_effectsTypes.find(effectName);
        auto effect = std::make_shared<ParticleEffect>();
        // An unknown name is passed on as null, so load throws and the failure is logged in the
        // same place as a bad node.
        effect->load(it == m_effectsTypes.end() ? nullptr : it->second);
        // Listed only after load has succeeded, so poll never sees a half-built effect.
        m_effects.push_back(effect);
        return effect;
    } catch (const std::exception& e) {
        g_logger.error("Failed to create effect '{}': {}", effectName, e.what());
        return nullptr;
    }
}

bool ParticleManager::removeEffect(const ParticleEffectPtr& effect)
{
    return std::erase(m_effects, effect) > 0;
}

void ParticleManager::poll()
{
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // An effect whose last system goes in this poll is dropped in the next one, which
        // nextPollTime reports as due at once.
        if ((*it)->hasFinished()) {
            it = m_effects.erase(it);
            continue;
        }
        (*it)->update();
        ++it;
    }
}

std::optional<int64_t> ParticleManager::nextPollTime() const
{
    if (m_effects.empty())
        return std::nullopt;
    // The earliest step due; an effect without systems leaves at once.
    std::optional<float> next;
    for (const ParticleEffectPtr& effect : m_effects) {
        if (effect->getSystems().empty())
            return g_clock.millis();
        for (const ParticleSystemPtr& system : effect->getSystems()) {
            const float due = system->getLastUpdateTime() + ParticleSystem::Step;
            if (!next || due < *next)
                next = due;
        }
    }
    // Rounded up so that poll is not called too early. A step due at 12.0166 seconds gives 12017;
    // at 12016 only 0.016 seconds would have passed, and update would return without stepping.
    return static_cast<int64_t>(std::ceil(static_cast<double>(*next) * 1000.0));
}

void ParticleManager::terminate()
{
    m_effects.clear();
    m_effectsTypes.clear();
    m_particlesTypes.clear();
}

ParticleTypePtr ParticleManager::getParticleType(const std::string& name) const
{
    // Null for an unknown name, which makes the emitter's load throw.
    const auto it = m_particlesTypes.find(name);
    return it == m_particlesTypes.end() ? nullptr : it->second;
}
