#pragma once

#include <concepts>
#include <cstdint>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/core/stdext/Exception.h"

namespace stdext {

// Conversions between text and typed values. Each comes in three calling forms:
// tryCast reports failure through its result, castOrThrow throws cast_exception,
// castOrDefault falls back to a given value.

// Fixed conversions that never go through a stream.
bool stringToBool(std::string_view in, bool& out);
bool stringToLong(std::string_view in, long& out);
bool stringToInt(std::string_view in, int& out);
bool stringToDouble(std::string_view in, double& out);
bool stringToFloat(std::string_view in, float& out);
bool boolToString(bool in, std::string& out);
bool stringToString(std::string_view in, std::string& out);

// Unsigned integers: a decimal number with nothing after it (leading white space
// and a "+" are read as a stream would). A minus sign or a value out of the
// target's range fails instead of wrapping.
bool stringToUnsigned(std::string_view in, uint8_t& out);
bool stringToUnsigned(std::string_view in, uint16_t& out);
bool stringToUnsigned(std::string_view in, uint32_t& out);

inline bool tryCast(const std::string& in, bool& out) { return stringToBool(in, out); }
inline bool tryCast(const std::string& in, long& out) { return stringToLong(in, out); }
inline bool tryCast(const std::string& in, int& out) { return stringToInt(in, out); }
inline bool tryCast(const std::string& in, double& out) { return stringToDouble(in, out); }
inline bool tryCast(const std::string& in, float& out) { return stringToFloat(in, out); }
inline bool tryCast(const std::string& in, uint8_t& out) { return stringToUnsigned(in, out); }
inline bool tryCast(const std::string& in, uint16_t& out) { return stringToUnsigned(in, out); }
inline bool tryCast(const std::string& in, uint32_t& out) { return stringToUnsigned(in, out); }
inline bool tryCast(const std::string& in, std::string& out) { return stringToString(in, out); }
inline bool tryCast(bool in, std::string& out) { return boolToString(in, out); }

template<typename T>
concept StreamWritable = requires(std::ostream& stream, const T& value) { stream << value; };

// Only records are read through a stream: the arithmetic types that the program
// reads have their own conversions above, and a stream read of the others
// (wrapping unsigned reads, characters for 8-bit types) would be a silent fault.
template<typename T>
concept StreamReadable = !std::is_arithmetic_v<T> && !std::same_as<T, std::string>
                         && requires(std::istream& stream, T& value) { stream >> value; };

// Any streamable value to text, with default formatting in the classic locale.
template<StreamWritable T>
bool tryCast(const T& in, std::string& out)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
        stream << static_cast<int>(in); // a number, not a character
    else
        stream << in;
    out = stream.str();
    return true;
}

// Text to a record through its stream reader: the whole text must be read,
// trailing white space included ("1 2" reads as a point, "1 2 " does not).
template<StreamReadable R>
bool tryCast(const std::string& in, R& out)
{
    std::istringstream stream(in);
    stream.imbue(std::locale::classic());
    stream >> out;
    return !stream.fail() && stream.eof();
}

template<typename R, typename T>
R castOrThrow(const T& in)
{
    R out{};
    if (!tryCast(in, out))
        throwCastError();
    return out;
}

template<typename R, typename T>
R castOrDefault(const T& in, R defaultValue = R())
{
    try {
        return castOrThrow<R>(in);
    } catch (const cast_exception&) {
        return defaultValue;
    }
}

template<typename T>
std::string castToString(const T& in)
{
    return castOrThrow<std::string>(in);
}

}
