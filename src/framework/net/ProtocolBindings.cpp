/*
 * Registers the connection and protocol classes with the Lua engine, so that scripts can open a
 * protocol, set its keys and framing, and send and receive through it. Both are registered as
 * children of LuaObject.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/net/Connection.h"
#include "framework/net/Protocol.h"

namespace bindings {

void registerConnection()
{
    // No create function is bound for this class; a script gets a connection from a protocol's
    // getConnection and can hand it to another with setConnection.
    g_lua.registerClass<Connection, LuaObject>();
    g_lua.bindClassMemberFunction<Connection>("getIp", &Connection::getIp);
}

void registerProtocol()
{
    g_lua.registerClass<Protocol, LuaObject>();
    // Made as a shared pointer because the callbacks that connect sets up hold the protocol
    // through asProtocol.
    g_lua.bindClassStaticFunction<Protocol>("create", [] { return std::make_shared<Protocol>(); });
    g_lua.bindClassMemberFunction<Protocol>("connect", &Protocol::connect);
    g_lua.bindClassMemberFunction<Protocol>("disconnect", &Protocol::disconnect);
    g_lua.bindClassMemberFunction<Protocol>("isConnected", &Protocol::isConnected);
    g_lua.bindClassMemberFunction<Protocol>("isConnecting", &Protocol::isConnecting);
    g_lua.bindClassMemberFunction<Protocol>("getConnection", &Protocol::getConnection);
    g_lua.bindClassMemberFunction<Protocol>("setConnection", &Protocol::setConnection);
    // A member pointer carries no default argument, so the false that the declaration gives raw
    // does not come from here.
    g_lua.bindClassMemberFunction<Protocol>("send", &Protocol::send);
    g_lua.bindClassMemberFunction<Protocol>("recv", &Protocol::recv);
    g_lua.bindClassMemberFunction<Protocol>("setXteaKey", &Protocol::setXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("getXteaKey", &Protocol::getXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("generateXteaKey", &Protocol::generateXteaKey);
    g_lua.bindClassMemberFunction<Protocol>("enableXteaEncryption", &Protocol::enableXteaEncryption);
    g_lua.bindClassMemberFunction<Protocol>("enabledSequencedPackets", &Protocol::enabledSequencedPackets);
    g_lua.bindClassMemberFunction<Protocol>("enableChecksum", &Protocol::enableChecksum);
}

}
