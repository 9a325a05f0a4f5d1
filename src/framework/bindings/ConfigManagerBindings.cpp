/*
 * Creates the g_configs script table and binds its entries to the one native g_configs object, so
 * configurations that scripts load or create are held by the same manager that C++ code uses. The
 * settings have their own get, load and save entries beside the general ones.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/lua/LuaInterface.h"
#include "framework/markup/ConfigManager.h"

namespace bindings {

void registerConfigManager()
{
    g_lua.registerSingletonTable("g_configs");
    g_lua.bindSingletonFunction("g_configs", "getSettings", &ConfigManager::getSettings, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "get", &ConfigManager::get, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "loadSettings", &ConfigManager::loadSettings, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "load", &ConfigManager::load, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "unload", &ConfigManager::unload, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "create", &ConfigManager::create, &g_configs);
    g_lua.bindSingletonFunction("g_configs", "saveSettings", &ConfigManager::saveSettings, &g_configs);
}

}
