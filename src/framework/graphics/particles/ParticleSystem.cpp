/*
 * Runs one system of an effect. load fills the emitter and affector lists, update turns clock time
 * into fixed steps, and step runs emitters, affectors and particles in that order. Particles enter
 * through addParticle and are uncounted through release, which together keep the live counts that
 * the emitters hold against their caps.
 */
#include "framework/graphics/particles/ParticleSystem.h"

#include "framework/core/Clock.h"
#include "framework/graphics/DrawPoolManager.h"
#include "framework/graphics/particles/ParticleDrawTarget.h"
#include "framework/graphics/particles/ParticleValueLists.h"
#include "framework/markup/ZRMLNode.h"

#include <cmath>

// Starting from the present keeps the first update from catching up on time before the system
// existed.
ParticleSystem::ParticleSystem() : m_lastUpdateTime(g_clock.seconds())
{}

ParticleSystem::~ParticleSystem()
{
    // The counts outlive the system when its effect or an emitter holds them.
    for (const ParticlePtr& particle : m_particles)
        release(*particle);
}

// Does not check the caps; the emitter limits its bursts before calling.
void ParticleSystem::addParticle(ParticlePtr particle)
{
    ++m_effectCount->live;
    if (const ParticleCountPtr& count = particle->getEmitterCount())
        ++count->live;
    m_particles.push_back(std::move(particle));
}

// Must run exactly once for each added particle, since the counts are unsigned and would wrap.
void ParticleSystem::release(const Particle& particle)
{
    --m_effectCount->live;
    if (const ParticleCountPtr& count = particle.getEmitterCount())
        --count->live;
}

void ParticleSystem::setEffectCount(ParticleCountPtr count)
{
    // Carries the particles already alive over to the new count, which must not be null. The old
    // count is lowered before its pointer is replaced.
    count->live += m_particles.size();
    m_effectCount->live -= m_particles.size();
    m_effectCount = std::move(count);
}

void ParticleSystem::load(const ZRMLNodePtr& node)
{
    forEachChild(*node, [&](const std::string& tag, const ZRMLNodePtr& child) {
        if (tag == "Emitter") {
            auto emitter = std::make_shared<ParticleEmitter>();
            emitter->load(child);
            m_emitters.push_back(std::move(emitter));
        } else if (tag.find("Affector") != std::string::npos) {
            ParticleAffectorPtr affector;
            if (tag == "GravityAffector")
                affector = std::make_shared<GravityAffector>();
            else if (tag == "AttractionAffector")
                affector = std::make_shared<AttractionAffector>();
            // Other tags containing "Affector" leave the pointer null and are ignored.
            if (affector) {
                affector->load(child);
                m_affectors.push_back(std::move(affector));
            }
        }
    });
}

void ParticleSystem::update()
{
    const float now = g_clock.seconds();
    const float elapsed = now - m_lastUpdateTime;
    // m_lastUpdateTime stays as it is, so short intervals add up until a step is due.
    if (elapsed < Step)
        return;
    // Affectors alone do not keep a system running. The time is not moved on here, so the system
    // stays due and the effect's next update drops it.
    if (m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    // An elapsed time of 0.05 runs 3 steps of 0.0166 and leaves about 0.0002, which counts towards
    // the next update.
    m_lastUpdateTime = now - std::fmod(elapsed, Step);
    // No upper bound: a system not polled for a while catches up every step.
    const auto steps = static_cast<int64_t>(std::floor(elapsed / Step));
    for (int64_t i = 0; i < steps; ++i)
        step();
    g_drawPool.repaint(FOREGROUND_UI);
}

// Emitters go first so that new particles are affected and advanced in the same step. Affectors
// are timed before the particle walk, so their active state is current when updateParticle tests
// it.
void ParticleSystem::step()
{
    for (auto it = m_emitters.begin(); it != m_emitters.end();) {
        if ((*it)->hasFinished()) {
            it = m_emitters.erase(it);
            continue;
        }
        (*it)->update(Step, *this);
        ++it;
    }
    for (auto it = m_affectors.begin(); it != m_affectors.end();) {
        if ((*it)->hasFinished()) {
            it = m_affectors.erase(it);
            continue;
        }
        (*it)->update(Step);
        ++it;
    }
    // Particles the emitters appended in this step are walked too.
    for (auto it = m_particles.begin(); it != m_particles.end();) {
        Particle& particle = **it;
        // A particle that finishes in its update below stays listed and counted against the caps
        // until the next step.
        if (particle.hasFinished()) {
            // Must come before the erase, which may destroy the particle this reference points to.
            release(particle);
            it = m_particles.erase(it);
            continue;
        }
        for (const ParticleAffectorPtr& affector : m_affectors)
            affector->updateParticle(particle, Step);
        particle.update(Step);
        ++it;
    }
}

void ParticleSystem::draw() const
{
    ParticleDrawTarget& target = ParticleDrawTarget::get();
    for (const ParticlePtr& particle : m_particles)
        particle->draw(target);
}
