/*
 * Swaps each entry of the global GL function table for a wrapper that bumps that entry's counter
 * and then calls what it replaced; the destructor puts the saved table back. One macro list yields
 * the enum, the names and the wrappers, so an index means the same entry in each. Counters and
 * replaced pointers are static, so a second counter alive at once would save wrappers as
 * originals, and they would call themselves.
 */
#include "support/GLCallCounter.h"

#include <numeric>

namespace {

enum GLFunctionIndex : std::size_t {
#define ZRC_GL_INDEX(member, glName) Index_##member,
    ZRC_GL_FUNCTIONS(ZRC_GL_INDEX)
#undef ZRC_GL_INDEX
        FunctionCount
};

constexpr std::array<std::string_view, FunctionCount> Names = {
#define ZRC_GL_NAME(member, glName) #member,
    ZRC_GL_FUNCTIONS(ZRC_GL_NAME)
#undef ZRC_GL_NAME
};

std::array<int, FunctionCount> g_counts{};

// One wrapper per entry: counts, then calls what the table held before.
template<std::size_t Index, typename F>
struct Wrapper;

// The index is part of the type, so entries with equal signatures still keep separate originals.
template<std::size_t Index, typename R, typename... Args>
struct Wrapper<Index, R (*)(Args...)>
{
    static inline R (*original)(Args...) = nullptr;
    static R call(Args... args)
    {
        ++g_counts[Index];
        return original(args...);
    }
};

}

GLCallCounter::GLCallCounter() : m_saved(g_gl)
{
    reset();
#define ZRC_GL_WRAP(member, glName)                                                                                    \
    Wrapper<Index_##member, decltype(g_gl.member)>::original = g_gl.member;                                            \
    g_gl.member = &Wrapper<Index_##member, decltype(g_gl.member)>::call;
    ZRC_GL_FUNCTIONS(ZRC_GL_WRAP)
#undef ZRC_GL_WRAP
}

GLCallCounter::~GLCallCounter()
{
    g_gl = m_saved;
}

int GLCallCounter::count(std::string_view member) const
{
    for (std::size_t i = 0; i < FunctionCount; ++i)
        if (Names[i] == member)
            return g_counts[i];
    return -1;
}

int GLCallCounter::total() const
{
    return std::accumulate(g_counts.begin(), g_counts.end(), 0);
}

void GLCallCounter::reset()
{
    g_counts.fill(0);
}
