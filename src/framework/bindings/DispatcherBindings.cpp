/*
 * Creates the g_dispatcher script table, through which scripts queue, schedule, repeat and defer
 * work on the logic thread. Its entries act on the same g_dispatcher object that native code posts
 * to, log delivery included.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaInterface.h"

namespace bindings {

// Scripts see only the logic thread's dispatcher.
void registerDispatcher()
{
    g_lua.registerSingletonTable("g_dispatcher");
    // Default arguments are not part of a member pointer's type, so the binder cannot see any that
    // the C++ declaration has; the same goes for the entries below.
    g_lua.bindSingletonFunction("g_dispatcher", "addEvent", &EventDispatcher::addEvent, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "addEventEx", &EventDispatcher::addEventEx, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "scheduleEvent", &EventDispatcher::scheduleEvent, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "scheduleEventEx", &EventDispatcher::scheduleEventEx, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "cycleEvent", &EventDispatcher::cycleEvent, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "cycleEventEx", &EventDispatcher::cycleEventEx, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "deferEvent", &EventDispatcher::deferEvent, &g_dispatcher);
    g_lua.bindSingletonFunction("g_dispatcher", "deferEventEx", &EventDispatcher::deferEventEx, &g_dispatcher);
}

}
