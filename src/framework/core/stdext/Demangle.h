#pragma once

#include <string>
#include <typeinfo>

namespace stdext {

// The readable form of a compiler symbol or type name, written into one shared
// 1024-byte buffer that the next call overwrites (copy it at once). A class,
// struct, union or enum type reads as "class " and its qualified name; a name
// that is not decorated comes back unchanged.
const char* demangleName(const char* name);

template<typename T>
std::string demangleType()
{
    return demangleName(typeid(T).name());
}

}
