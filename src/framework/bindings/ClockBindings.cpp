/*
 * Creates the g_clock script table with five entries, each called on the native g_clock object, so
 * scripts read the same clock as the C++ code that uses it.
 */
#include "framework/bindings/FrameworkBindings.h"

#include "framework/core/Clock.h"
#include "framework/lua/LuaInterface.h"

namespace bindings {

void registerClock()
{
    g_lua.registerSingletonTable("g_clock");
    g_lua.bindSingletonFunction("g_clock", "micros", &Clock::micros, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "millis", &Clock::millis, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "seconds", &Clock::seconds, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "realMillis", &Clock::realMillis, &g_clock);
    g_lua.bindSingletonFunction("g_clock", "realMicros", &Clock::realMicros, &g_clock);
}

}
