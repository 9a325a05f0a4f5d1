/*
 * Puts the application into Lua as the table g_app, so that scripts can change its names, query
 * its run state and build, and end or restart it. The table is filled once per call and holds no
 * state of its own; the lifecycle steps init, run, terminate and shutdown are not bound here.
 */
#include "framework/app/GraphicalApplication.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

// Both blocks of g_app bind to the one graphical application; exit and restart
// go through the object's virtual operations.
void registerApplication()
{
    LuaSingletonTable table("g_app", g_app);
    table.bind("setName", &Application::setName);
    table.bind("setCompactName", &Application::setCompactName);
    table.bind("setOrganizationName", &Application::setOrganizationName);
    table.bind("isRunning", &Application::isRunning);
    table.bind("isStopping", &Application::isStopping);
    table.bind("getName", &Application::getName);
    table.bind("getCompactName", &Application::getCompactName);
    // From here to getOs the functions are static, so their answers do not depend on g_app's
    // object.
    table.bind("getVersion", &Application::getVersion);
    table.bind("getBuildCompiler", &Application::getBuildCompiler);
    table.bind("getBuildDate", &Application::getBuildDate);
    table.bind("getBuildRevision", &Application::getBuildRevision);
    table.bind("getBuildCommit", &Application::getBuildCommit);
    table.bind("getBuildType", &Application::getBuildType);
    table.bind("getBuildArch", &Application::getBuildArch);
    table.bind("getOs", &Application::getOs);
    table.bind("getStartupOptions", &Application::getStartupOptions);
    table.bind("exit", &Application::exit);
    table.bind("restart", &Application::restart);
}

}
