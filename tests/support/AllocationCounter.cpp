// Counts every allocation of this test program, so that a test can show that a
// path allocates nothing.

#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_largest{0};
thread_local size_t t_allocations = 0;

void count(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (size > largest && !g_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}
}

size_t allocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

size_t allocationCountOnThisThread()
{
    return t_allocations;
}

size_t largestAllocation()
{
    return g_largest.load(std::memory_order_relaxed);
}

void resetLargestAllocation()
{
    g_largest.store(0, std::memory_order_relaxed);
}

void* operator new(size_t size)
{
    count(size);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}

// The standard library asks for some buffers without exceptions (stable_sort's
// temporary buffer): they come from the same heap as the rest.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    count(size);
    return std::malloc(size ? size : 1);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
