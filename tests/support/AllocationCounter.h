#pragma once

#include <cstddef>

// Every allocation made by the test program so far. Only programs that link
// support/AllocationCounter.cpp, which replaces the global operator new, have it.
size_t allocationCount();
// Those made by the calling thread, for tests that run other threads meanwhile.
size_t allocationCountOnThisThread();
// The largest single allocation since the last reset, on any thread.
size_t largestAllocation();
void resetLargestAllocation();
