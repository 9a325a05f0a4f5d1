/*
 * Makes LoginHttp available to Lua scripts, which obtain an object from create and call httpLogin
 * on it.
 */
#include "framework/http/LoginHttp.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerLoginHttp()
{
    g_lua.registerClass<LoginHttp, LuaObject>();
    g_lua.bindClassStaticFunction<LoginHttp>("create", [] { return std::make_shared<LoginHttp>(); });
    g_lua.bindClassMemberFunction<LoginHttp>("httpLogin", &LoginHttp::httpLogin);
}

}
