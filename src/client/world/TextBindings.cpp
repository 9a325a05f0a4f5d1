/*
 * Exposes the floating texts to Lua. Scripts can create, fill and restyle a StaticText, while for
 * an AnimatedText only getters are bound; each class is registered before its members are bound to
 * it.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/world/AnimatedText.h"
#include "client/world/StaticText.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerStaticText()
{
    g_lua.registerClass<StaticText, LuaObject>();
    // The timer started by addMessage takes a shared pointer to the bubble, so the bubble must
    // have a shared owner from the start.
    g_lua.bindClassStaticFunction<StaticText>("create", [] { return std::make_shared<StaticText>(); });
    g_lua.bindClassMemberFunction<StaticText>("addMessage", &StaticText::addMessage);
    g_lua.bindClassMemberFunction<StaticText>("setText", &StaticText::setText);
    g_lua.bindClassMemberFunction<StaticText>("setFont", &StaticText::setFont);
    g_lua.bindClassMemberFunction<StaticText>("setColor", &StaticText::setColor);
    g_lua.bindClassMemberFunction<StaticText>("getColor", &StaticText::getColor);
}

void registerAnimatedText()
{
    g_lua.registerClass<AnimatedText, LuaObject>();
    g_lua.bindClassMemberFunction<AnimatedText>("getText", &AnimatedText::getText);
    g_lua.bindClassMemberFunction<AnimatedText>("getOffset", &AnimatedText::getOffset);
    g_lua.bindClassMemberFunction<AnimatedText>("getColor", &AnimatedText::getColor);
}

}
