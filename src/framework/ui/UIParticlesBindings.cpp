/*
 * Exposes the particle widget to Lua under its UIWidget base, with a static create that returns a
 * shared instance and the calls that change its effects.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIParticles.h"

namespace bindings {

void registerUIParticles()
{
    g_lua.registerClass<UIParticles, UIWidget>();
    g_lua.bindClassStaticFunction<UIParticles>("create", [] { return std::make_shared<UIParticles>(); });
    g_lua.bindClassMemberFunction<UIParticles>("addEffect", &UIParticles::addEffect);
    g_lua.bindClassMemberFunction<UIParticles>("setEffect", &UIParticles::setEffect);
    g_lua.bindClassMemberFunction<UIParticles>("clearEffects", &UIParticles::clearEffects);
}

}
