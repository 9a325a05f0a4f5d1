/*
 * Gives scripts the proxy list and its ping figures as the Lua table g_proxy; start, stop and the
 * session operations are not bound here.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/net/ProxyManager.h"

namespace bindings {

void registerProxyManager()
{
    LuaSingletonTable table("g_proxy", g_proxy);
    table.bind("addProxy", &ProxyManager::addProxy);
    table.bind("removeProxy", &ProxyManager::removeProxy);
    table.bind("clear", &ProxyManager::clear);
    table.bind("setMaxActiveProxies", &ProxyManager::setMaxActiveProxies);
    table.bind("getProxies", &ProxyManager::getProxies);
    table.bind("getProxiesDebugInfo", &ProxyManager::getProxiesDebugInfo);
    table.bind("getPing", &ProxyManager::getPing);
}

}
