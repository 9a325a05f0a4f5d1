/*
 * Makes the attachment methods callable from Lua by registering the class and binding its members
 * by name.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/world/AttachableObject.h"
#include "framework/lua/LuaBindings.h"
#include "framework/ui/UIWidget.h"

namespace bindings {

// Only part of the class is offered: clearing widgets, clearing temporary effects, turning effects
// and the draw passes have no binding here.
void registerAttachableObject()
{
    // The class is registered before its members are bound, with LuaObject named as its base.
    g_lua.registerClass<AttachableObject, LuaObject>();
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedEffects", &AttachableObject::getAttachedEffects);
    g_lua.bindClassMemberFunction<AttachableObject>("attachEffect", &AttachableObject::attachEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachEffect", &AttachableObject::detachEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachEffectById", &AttachableObject::detachEffectById);
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedEffectById", &AttachableObject::getAttachedEffectById);
    // A default argument is not part of a member function's type, so the binder sees a plain bool
    // parameter here, not the false declared in the header.
    g_lua.bindClassMemberFunction<AttachableObject>("clearAttachedEffects", &AttachableObject::clearAttachedEffects);
    g_lua.bindClassMemberFunction<AttachableObject>("attachParticleEffect", &AttachableObject::attachParticleEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("detachParticleEffectByName",
                                                    &AttachableObject::detachParticleEffectByName);
    g_lua.bindClassMemberFunction<AttachableObject>("clearAttachedParticlesEffect",
                                                    &AttachableObject::clearAttachedParticlesEffect);
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedWidgets", &AttachableObject::getAttachedWidgets);
    // Scripts get the same checks as C++ callers: a null or already attached widget is turned away
    // inside the method.
    g_lua.bindClassMemberFunction<AttachableObject>("attachWidget", &AttachableObject::attachWidget);
    g_lua.bindClassMemberFunction<AttachableObject>("detachWidget", &AttachableObject::detachWidget);
    g_lua.bindClassMemberFunction<AttachableObject>("detachWidgetById", &AttachableObject::detachWidgetById);
    g_lua.bindClassMemberFunction<AttachableObject>("getAttachedWidgetById", &AttachableObject::getAttachedWidgetById);
}

}
