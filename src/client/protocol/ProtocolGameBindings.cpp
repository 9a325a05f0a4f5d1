/*
 * Makes the game protocol available to Lua as a class derived from Protocol, with a shared-pointer
 * factory and one sending method.
 */
#include "client/protocol/ProtocolGame.h"
#include "client/core/ClientLuaFunctions.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerProtocolGame()
{
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.bindClassStaticFunction<ProtocolGame>("create", [] { return std::make_shared<ProtocolGame>(); });
    g_lua.bindClassMemberFunction<ProtocolGame>("sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode);
}

}
