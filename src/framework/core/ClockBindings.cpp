/*
 * Exposes the frame clock's readings to Lua as g_clock; the calls that move or hold it are not
 * bound.
 */
#include "framework/core/Clock.h"
#include "framework/lua/LuaBindings.h"

namespace bindings {

void registerClock()
{
    LuaSingletonTable table("g_clock", g_clock);
    table.bind("micros", &Clock::micros);
    table.bind("millis", &Clock::millis);
    table.bind("seconds", &Clock::seconds);
    table.bind("realMillis", &Clock::realMillis);
    table.bind("realMicros", &Clock::realMicros);
}

}
