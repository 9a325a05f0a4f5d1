/*
 * Exposes the profiler to scripts as the table g_stats, working on the one global object. Through
 * it scripts read and clear reports and pause or resume timing; recording calls is not bound.
 */
#include "framework/core/Stats.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerStats()
{
    LuaSingletonTable table("g_stats", g_stats);
    table.bind("types", &Stats::types);
    table.bind("get", &Stats::get);
    table.bind("clear", &Stats::clear);
    table.bind("clearAll", &Stats::clearAll);
    table.bind("pause", &Stats::pause);
    table.bind("resume", &Stats::resume);
    table.bind("getSlow", &Stats::getSlow);
    table.bind("clearSlow", &Stats::clearSlow);
    table.bind("getSleepTime", &Stats::getSleepTime);
    table.bind("resetSleepTime", &Stats::resetSleepTime);
    table.bind("getWidgetsInfo", &Stats::getWidgetsInfo);
}

}
