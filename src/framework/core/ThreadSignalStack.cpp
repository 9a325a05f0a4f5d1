#include "framework/core/ThreadSignalStack.h"

#include <algorithm>
#include <csignal>
#include <cstddef>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Room for the crash report's stack walk, symbol lookup and name demangling.
constexpr size_t SignalStackSize = 256 * 1024;

// Plain values, so that a signal handler can read them without running a
// thread-local constructor.
thread_local uintptr_t t_stackLow = 0;
thread_local uintptr_t t_guardSize = 0;

size_t pageSize()
{
    return static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

class SignalStack
{
public:
    SignalStack() = default;
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

    ~SignalStack()
    {
        if (!m_mapping)
            return;
        stack_t current;
        // Someone else's stack replaced ours and may still point into it.
        if (::sigaltstack(nullptr, &current) != 0 || current.ss_sp != usable())
            return;
        // The stack this one replaced (a sanitizer's) goes back to its owner,
        // who releases it when the thread ends.
        ::sigaltstack(&m_previous, nullptr);
        ::munmap(m_mapping, m_mappingSize);
    }

    void install()
    {
        if (m_mapping)
            return;
        const size_t page = pageSize();
        const size_t size = SignalStackSize + page;
        void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED)
            return;
        // A handler that outgrows the stack faults here instead of writing
        // over whatever lies below.
        ::mprotect(mapping, page, PROT_NONE);
        stack_t stack = {};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = SignalStackSize;
        if (::sigaltstack(&stack, &m_previous) != 0) {
            ::munmap(mapping, size);
            return;
        }
        m_mapping = mapping;
        m_mappingSize = size;
    }

private:
    void* usable() const { return static_cast<char*>(m_mapping) + pageSize(); }

    void* m_mapping = nullptr;
    size_t m_mappingSize = 0;
    stack_t m_previous = {};
};

thread_local SignalStack t_signalStack;

void recordStackBounds()
{
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
    if (::pthread_attr_getstack(&attributes, &low, &size) == 0 &&
        ::pthread_attr_getguardsize(&attributes, &guard) == 0) {
        t_stackLow = reinterpret_cast<uintptr_t>(low);
        // The main thread reports no guard: its stack simply cannot grow past
        // its limit, and the fault lands just below it.
        t_guardSize = std::max(guard, pageSize());
    }
    ::pthread_attr_destroy(&attributes);
}

} // namespace

void prepareThreadSignalStack()
{
    t_signalStack.install();
    recordStackBounds();
}

bool isInStackGuard(uintptr_t address)
{
    return t_stackLow != 0 && address < t_stackLow && address >= t_stackLow - t_guardSize;
}
