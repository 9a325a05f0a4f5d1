/*
 * Publishes the global module manager to Lua scripts as g_modules, binding each listed script
 * function to the ModuleManager method of the same name, so renaming a string here breaks the
 * scripts that call it, while the C++ side still compiles.
 */
#include "framework/lua/LuaBindings.h"
#include "framework/modules/ModuleManager.h"

namespace bindings {

void registerModuleManager()
{
    LuaSingletonTable table("g_modules", g_modules);
    table.bind("discoverModules", &ModuleManager::discoverModules);
    table.bind("autoLoadModules", &ModuleManager::autoLoadModules);
    table.bind("discoverModule", &ModuleManager::discoverModule);
    table.bind("ensureModuleLoaded", &ModuleManager::ensureModuleLoaded);
    table.bind("unloadModules", &ModuleManager::unloadModules);
    table.bind("reloadModules", &ModuleManager::reloadModules);
    table.bind("getModule", &ModuleManager::getModule);
    table.bind("getModules", &ModuleManager::getModules);
    table.bind("getCurrentModule", &ModuleManager::getCurrentModule);
    table.bind("enableAutoReload", &ModuleManager::enableAutoReload);
    table.bind("isAutoReloadEnabled", &ModuleManager::isAutoReloadEnabled);
}

}
