#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A scenario that runs in a copy of its test program reports a broken
// expectation through its exit status: the process ends at the first one.
inline void expect(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "EXPECTATION FAILED: %s\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(3);
    }
}
