#pragma once

// The Lua state the script-layer benchmarks share: made once, with the classes
// and functions each benchmark needs registered on first use. Another benchmark
// of this program may have closed the state meanwhile: then a new one is made
// and set up again.

#include "framework/lua/LuaBindings.h"

#include <cstdint>
#include <string_view>

namespace luabench {

// Makes the state when there is none. True when the caller, which last set up
// the state of the given generation, must register its classes and functions
// (again).
inline bool needsSetUp(uint32_t& setUpGeneration)
{
    if (!g_lua.hasState())
        g_lua.init();
    if (setUpGeneration == g_lua.stateGeneration())
        return false;
    setUpGeneration = g_lua.stateGeneration();
    return true;
}

// Compiles a chunk and keeps it as a global function.
inline void defineChunk(std::string_view global, std::string_view code)
{
    g_lua.loadBuffer(code, global);
    g_lua.setGlobal(global);
}

// Calls a global function without arguments; a failure ends the benchmark program.
inline void callGlobal(std::string_view global)
{
    g_lua.getGlobal(global);
    g_lua.protectedCall(0, 0);
}

}
