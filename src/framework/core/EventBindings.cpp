/*
 * Registers the event handles scripts get back from the dispatcher, with Event as the base named
 * for ScheduledEvent.
 */
#include "framework/core/Event.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerEvent()
{
    g_lua.registerClass<Event, LuaObject>();
    g_lua.bindClassMemberFunction<Event>("cancel", &Event::cancel);
    // Runs a plain event at once; its callback is moved out first, so the queued entry does
    // nothing when polled later.
    g_lua.bindClassMemberFunction<Event>("execute", &Event::execute);
    g_lua.bindClassMemberFunction<Event>("isCanceled", &Event::isCanceled);
    // Still false inside a plain event's callback, as the flag is set after it returns.
    g_lua.bindClassMemberFunction<Event>("isExecuted", &Event::isExecuted);
}

// ticks is the whole deadline on the frame clock: cut to 32 bits it would stop
// comparing with g_clock.millis() after 24 days of uptime.
void registerScheduledEvent()
{
    g_lua.registerClass<ScheduledEvent, Event>();
    g_lua.bindClassMemberFunction<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    g_lua.bindClassMemberFunction<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    g_lua.bindClassMemberFunction<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    g_lua.bindClassMemberFunction<ScheduledEvent>("delay", &ScheduledEvent::delay);
    g_lua.bindClassMemberFunction<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    // 1 from scheduleEvent, 0 from cycleEvent.
    g_lua.bindClassMemberFunction<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}

}
