/*
 * Publishes the platform object to Lua as the table g_platform, binding each script name to the
 * member function of the same name. Calls act on the one global object, so scripts and C++ code
 * see the same state. The device can be read through this table but not changed, as setDevice is
 * not bound.
 */
#include "framework/platform/Platform.h"
#include "framework/platform/PlatformValueCasts.h"

namespace bindings {

// Programs, addresses and folders go through the platform's own guarded forms:
// an argument vector without a shell, http and https addresses only, existing
// directories only.
void registerPlatform()
{
    // The bare member addresses below need each method to have a single overload. They carry no
    // default arguments either: the false that openUrl and openDir declare for now is not part of
    // the pointer's type.
    LuaSingletonTable table("g_platform", g_platform);
    table.bind("spawnProcess", &Platform::spawnProcess);
    table.bind("getProcessId", &Platform::getProcessId);
    table.bind("isProcessRunning", &Platform::isProcessRunning);
    table.bind("copyFile", &Platform::copyFile);
    table.bind("fileExists", &Platform::fileExists);
    table.bind("removeFile", &Platform::removeFile);
    table.bind("killProcess", &Platform::killProcess);
    table.bind("getTempPath", &Platform::getTempPath);
    table.bind("openUrl", &Platform::openUrl);
    table.bind("getCPUName", &Platform::getCPUName);
    table.bind("getTotalSystemMemory", &Platform::getTotalSystemMemory);
    table.bind("getMemoryUsage", &Platform::getMemoryUsage);
    table.bind("getOSName", &Platform::getOSName);
    table.bind("getFileModificationTime", &Platform::getFileModificationTime);
    table.bind("getDevice", &Platform::getDevice);
    table.bind("getDeviceShortName", &Platform::getDeviceShortName);
    table.bind("getOsShortName", &Platform::getOsShortName);
    table.bind("isDesktop", &Platform::isDesktop);
    table.bind("isMobile", &Platform::isMobile);
    table.bind("isBrowser", &Platform::isBrowser);
    table.bind("isConsole", &Platform::isConsole);
    table.bind("openDir", &Platform::openDir);
}

}
