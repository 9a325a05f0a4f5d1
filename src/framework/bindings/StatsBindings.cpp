/*
 * Opens the g_stats object to Lua scripts, for reading, clearing and pausing its statistics;
 * registerStats creates the table and then binds Stats members to it with &g_stats.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/core/Stats.h"
#include "framework/lua/LuaInterface.h"

namespace bindings {

void registerStats()
{
    g_lua.registerSingletonTable("g_stats");
    // These pointers need no cast as long as the members have a single overload; adding a second
    // Stats::get, say, would make its line ambiguous until a cast picks one.
    g_lua.bindSingletonFunction("g_stats", "types", &Stats::types, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "get", &Stats::get, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "clear", &Stats::clear, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "clearAll", &Stats::clearAll, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "pause", &Stats::pause, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "resume", &Stats::resume, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "getSlow", &Stats::getSlow, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "clearSlow", &Stats::clearSlow, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "getSleepTime", &Stats::getSleepTime, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "resetSleepTime", &Stats::resetSleepTime, &g_stats);
    g_lua.bindSingletonFunction("g_stats", "getWidgetsInfo", &Stats::getWidgetsInfo, &g_stats);
}

}
