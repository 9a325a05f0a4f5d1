/*
 * Creates the g_app script table and gives it the entries that need no window: the application's
 * names, its running state, build details, startup options, and exit and restart. Functions that
 * work on the instance are bound together with the address of g_app, while the build and system
 * queries are bound without one. registerGraphicalApplication later adds to this same table, so
 * this registration comes first.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/app/GraphicalApplication.h"
#include "framework/lua/LuaInterface.h"

namespace bindings {

// Both blocks of g_app bind to the one graphical application; exit and restart
// go through the object's virtual operations.
void registerApplication()
{
    // The table is made before anything is bound, since each call below finds it by the name
    // "g_app".
    g_lua.registerSingletonTable("g_app");
    g_lua.bindSingletonFunction("g_app", "setName", &Application::setName, &g_app);
    g_lua.bindSingletonFunction("g_app", "setCompactName", &Application::setCompactName, &g_app);
    g_lua.bindSingletonFunction("g_app", "setOrganizationName", &Application::setOrganizationName, &g_app);
    g_lua.bindSingletonFunction("g_app", "isRunning", &Application::isRunning, &g_app);
    g_lua.bindSingletonFunction("g_app", "isStopping", &Application::isStopping, &g_app);
    g_lua.bindSingletonFunction("g_app", "getName", &Application::getName, &g_app);
    g_lua.bindSingletonFunction("g_app", "getCompactName", &Application::getCompactName, &g_app);
    // No object is passed from here to getOs: these are called without an instance, so their
    // answers cannot depend on the state of g_app.
    g_lua.bindSingletonFunction("g_app", "getVersion", &Application::getVersion);
    g_lua.bindSingletonFunction("g_app", "getBuildCompiler", &Application::getBuildCompiler);
    g_lua.bindSingletonFunction("g_app", "getBuildDate", &Application::getBuildDate);
    g_lua.bindSingletonFunction("g_app", "getBuildRevision", &Application::getBuildRevision);
    g_lua.bindSingletonFunction("g_app", "getBuildCommit", &Application::getBuildCommit);
    g_lua.bindSingletonFunction("g_app", "getBuildType", &Application::getBuildType);
    g_lua.bindSingletonFunction("g_app", "getBuildArch", &Application::getBuildArch);
    g_lua.bindSingletonFunction("g_app", "getOs", &Application::getOs);
    g_lua.bindSingletonFunction("g_app", "getStartupOptions", &Application::getStartupOptions, &g_app);
    g_lua.bindSingletonFunction("g_app", "exit", &Application::exit, &g_app);
    g_lua.bindSingletonFunction("g_app", "restart", &Application::restart, &g_app);
}

}
