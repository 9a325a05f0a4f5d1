#pragma once

#include <cstdint>

namespace stdext {

// A small per-thread number used wherever the program must know which thread it
// runs on. The first thread to ask gets 0, the next 1, and so on; a number is
// only handed out again after its thread has ended and the counter is exhausted,
// so numbers stay unique among live threads.
int16_t currentThreadId();

}
