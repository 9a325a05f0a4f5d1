#pragma once

#include <cstdint>

// A thread whose stack is exhausted can run no signal handler on it: the crash
// report of a stack overflow needs a stack of its own. Each thread the program
// starts calls prepareThreadSignalStack once, early; the stack is given back
// when the thread ends.

// Gives the calling thread an alternate signal stack and records where its own
// stack ends. A second call on the same thread does nothing.
void prepareThreadSignalStack();

// True when address lies in the guard area just below the calling thread's
// stack, where a stack overflow faults. False on a thread that was never
// prepared. Safe to call from a signal handler.
bool isInStackGuard(uintptr_t address);
