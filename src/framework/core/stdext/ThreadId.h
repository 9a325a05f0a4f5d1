#pragma once

#include <cstdint>

namespace stdext {

namespace detail {
// The calling thread's number once it has one, -1 before: read by every check
// of "which thread is this" (script calls, dispatchers, the logger) without a
// call. takeThreadId hands the number out and fills it.
extern thread_local constinit int16_t t_currentThreadId;
int16_t takeThreadId();
}

// A small per-thread number used wherever the program must know which thread it
// runs on. The first thread to ask gets 0, the next 1, and so on; a number is
// only handed out again after its thread has ended and the counter is exhausted,
// so numbers stay unique among live threads.
inline int16_t currentThreadId()
{
    const int16_t id = detail::t_currentThreadId;
    if (id < 0) [[unlikely]]
        return detail::takeThreadId();
    return id;
}

}
