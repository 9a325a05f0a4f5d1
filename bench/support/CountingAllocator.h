#pragma once

// Every allocation of the benchmark program through operator new is counted,
// so that a benchmark claiming a path allocates nothing can show it, and a
// benchmark comparing memory can count the bytes two structures keep.

#include <cstddef>
#include <cstdint>

namespace bench {

struct AllocationCounts
{
    uint64_t allocations = 0; // calls of operator new on any thread
    int64_t liveBytes = 0;    // bytes held at this moment (usable block sizes)
};

AllocationCounts allocationCounts();

// Allocations made between construction and the call of allocations().
class AllocationProbe
{
public:
    AllocationProbe() : m_start(allocationCounts()) {}
    uint64_t allocations() const { return allocationCounts().allocations - m_start.allocations; }
    int64_t bytesKept() const { return allocationCounts().liveBytes - m_start.liveBytes; }

private:
    AllocationCounts m_start;
};

// Allocations made by calling work `times` times, measured outside the
// benchmark's own loop so that the library's bookkeeping is not counted.
template<typename F>
uint64_t allocationsDuring(int times, F&& work)
{
    const AllocationProbe probe;
    for (int i = 0; i < times; ++i)
        work();
    return probe.allocations();
}

}
