/*
 * Gives scripts the particle manager as the g_particles table, and effect types as a class with a
 * readable name and description.
 */
#include "framework/graphics/particles/ParticleManager.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerParticles()
{
    LuaSingletonTable table("g_particles", g_particles);
    table.bind("importParticle", &ParticleManager::importParticle);
    table.bind("getEffectsTypes", &ParticleManager::getEffectsTypes);
    table.bind("terminate", &ParticleManager::terminate);
}

void registerParticleEffectType()
{
    g_lua.registerClass<ParticleEffectType, LuaObject>();
    // Such a type is empty and has no node, so an effect loaded from it gets no systems.
    g_lua.bindClassStaticFunction<ParticleEffectType>("create", [] { return std::make_shared<ParticleEffectType>(); });
    g_lua.bindClassMemberFunction<ParticleEffectType>("getName", &ParticleEffectType::getName);
    g_lua.bindClassMemberFunction<ParticleEffectType>("getDescription", &ParticleEffectType::getDescription);
}

}
