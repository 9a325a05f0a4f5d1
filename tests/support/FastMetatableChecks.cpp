// Every test program runs with the fast metatables' check on: after each
// update, a copy unlike its class metatable ends the run.
#include "framework/lua/LuaFastMetatable.h"

namespace {
const bool g_checksOn = (FastMetatableCheck::enabled = true);
}
