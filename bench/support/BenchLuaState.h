#pragma once

#include "framework/lua/LuaInterface.h"

// A script state for one benchmark, closed after it unless another one was
// open already: benchmarks run in any order in one process.
class BenchState
{
public:
    BenchState() : m_owned(!g_lua.hasState())
    {
        if (m_owned)
            g_lua.init();
    }
    ~BenchState()
    {
        if (m_owned)
            g_lua.terminate();
    }
    BenchState(const BenchState&) = delete;
    BenchState& operator=(const BenchState&) = delete;

private:
    bool m_owned;
};
