/*
 * Publishes the g_configs object to scripts as a table of the same name; init, terminate, remove
 * and the config.ini values are not bound here.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/markup/ConfigManager.h"

namespace bindings {

void registerConfigManager()
{
    LuaSingletonTable table("g_configs", g_configs);
    table.bind("getSettings", &ConfigManager::getSettings);
    table.bind("get", &ConfigManager::get);
    table.bind("loadSettings", &ConfigManager::loadSettings);
    table.bind("load", &ConfigManager::load);
    table.bind("unload", &ConfigManager::unload);
    table.bind("create", &ConfigManager::create);
    table.bind("saveSettings", &ConfigManager::saveSettings);
}

}
