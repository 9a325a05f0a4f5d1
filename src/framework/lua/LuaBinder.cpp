/*
 * Logs the warning that the binder's call wrappers give before skipping a call.
 */
#include "framework/lua/LuaBinder.h"

#include "framework/core/Logger.h"

namespace luabinder {

void warnNilObjectCall()
{
    g_logger.warning("Lua warning: member function call skipped because the passed object is nil");
}

}
