/*
 * Ends the process, running exit handlers only when called on the main thread with a negative
 * logic thread number.
 */
#include "framework/core/ProcessExit.h"

#include "framework/core/ThreadRoles.h"

#include <cstdio>
#include <cstdlib>

void exitProcessNow(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

void exitProcess(int status)
{
    if (isMainThread() && g_logicThreadId.load(std::memory_order_acquire) < 0)
        std::exit(status);
    exitProcessNow(status);
}
