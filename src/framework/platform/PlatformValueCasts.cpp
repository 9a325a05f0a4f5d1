/*
 * Pushes a device to Lua as one table of two integers.
 */
#include "framework/platform/PlatformValueCasts.h"

int luavalue_push(const Platform::Device& device)
{
    g_lua.createTable(0, 2);
    setIntegerField("type", device.type);
    setIntegerField("os", device.os);
    return 1;
}
