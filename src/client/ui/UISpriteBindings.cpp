/*
 * Registers UISprite with Lua on top of UIWidget and binds creation, the sprite id, the colour and
 * the test for a texture.
 */
#include "client/core/ClientLuaFunctions.h"
#include "client/ui/UISprite.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerUISprite()
{
    g_lua.registerClass<UISprite, UIWidget>();
    g_lua.bindClassStaticFunction<UISprite>("create", [] { return std::make_shared<UISprite>(); });
    g_lua.bindClassMemberFunction<UISprite>("setSpriteId", &UISprite::setSpriteId);
    g_lua.bindClassMemberFunction<UISprite>("clearSprite", &UISprite::clearSprite);
    g_lua.bindClassMemberFunction<UISprite>("getSpriteId", &UISprite::getSpriteId);
    g_lua.bindClassMemberFunction<UISprite>("setSpriteColor", &UISprite::setSpriteColor);
    // After setSpriteId this tells a script whether an image was found, which getSpriteId alone
    // does not.
    g_lua.bindClassMemberFunction<UISprite>("hasSprite", &UISprite::hasSprite);
}

}
