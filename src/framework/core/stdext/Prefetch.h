#pragma once

namespace stdext {

// Asks the processor for the cache line holding address, ahead of its use.
// Written as an instruction the optimizer keeps: it drops __builtin_prefetch
// from a loop that does nothing else, taking it for a loop without effect.
inline void prefetchLine(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

}
