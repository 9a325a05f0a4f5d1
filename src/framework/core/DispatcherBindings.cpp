/*
 * Exposes g_dispatcher to scripts under that name, so their callbacks join the queues that the
 * polling thread merges and runs.
 */
#include "framework/core/EventDispatcher.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

// Scripts see only the logic thread's dispatcher.
void registerDispatcher()
{
    LuaSingletonTable table("g_dispatcher", g_dispatcher);
    table.bind("addEvent", &EventDispatcher::addEvent);
    table.bind("addEventEx", &EventDispatcher::addEventEx);
    table.bind("scheduleEvent", &EventDispatcher::scheduleEvent);
    table.bind("scheduleEventEx", &EventDispatcher::scheduleEventEx);
    table.bind("cycleEvent", &EventDispatcher::cycleEvent);
    table.bind("cycleEventEx", &EventDispatcher::cycleEventEx);
    // Unlike the calls above, these two return no event, leaving scripts no handle to cancel.
    table.bind("deferEvent", &EventDispatcher::deferEvent);
    table.bind("deferEventEx", &EventDispatcher::deferEventEx);
}

}
