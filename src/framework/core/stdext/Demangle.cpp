#include "framework/core/stdext/Demangle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cxxabi.h>

namespace stdext {

namespace {

char g_demangleBuffer[1024];

// In the Itanium mangling a named type (class, struct, union, enum) starts with
// its length-prefixed name, a nested name (N), a local name (Z) or a standard
// abbreviation (St..., Sa, Ss, ...). Callers expect such names in the
// "class Name" form, and strip that prefix to get a class's bare name.
bool isNamedType(const char* mangled)
{
    const char first = mangled[0];
    if (first >= '0' && first <= '9')
        return true;
    if (first == 'N' || first == 'Z')
        return true;
    return first == 'S' && mangled[1] != '\0' && std::strchr("tabsiod", mangled[1]) != nullptr;
}

void copyIntoBuffer(const char* prefix, const char* text)
{
    const size_t capacity = sizeof(g_demangleBuffer) - 1;
    const size_t prefixLength = std::min(std::strlen(prefix), capacity);
    std::memcpy(g_demangleBuffer, prefix, prefixLength);
    const size_t textLength = std::min(std::strlen(text), capacity - prefixLength);
    std::memcpy(g_demangleBuffer + prefixLength, text, textLength);
    g_demangleBuffer[prefixLength + textLength] = '\0';
}

}

const char* demangleName(const char* name)
{
    if (name == nullptr) {
        g_demangleBuffer[0] = '\0';
        return g_demangleBuffer;
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                                 &std::free);
    if (status != 0 || !demangled)
        copyIntoBuffer("", name);
    else
        copyIntoBuffer(isNamedType(name) ? "class " : "", demangled.get());
    return g_demangleBuffer;
}

}
