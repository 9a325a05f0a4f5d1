/*
 * Registers Server with Lua: create is called on the class, the rest on an object; getLocalPort is
 * not offered to scripts.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/net/Server.h"

namespace bindings {

void registerServer()
{
    g_lua.registerClass<Server, LuaObject>();
    g_lua.bindClassStaticFunction<Server>("create", &Server::create);
    g_lua.bindClassMemberFunction<Server>("close", &Server::close);
    g_lua.bindClassMemberFunction<Server>("isOpen", &Server::isOpen);
    g_lua.bindClassMemberFunction<Server>("acceptNext", &Server::acceptNext);
}

}
