#include "framework/core/stdext/Cast.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace stdext {

void throwCastError()
{
    throw cast_exception("failed to cast value");
}

namespace {

// The character rules shared by the integer and floating-point readers: only
// allowed characters, a minus sign only first, and for decimals at most one
// point, neither first nor last.
bool passesNumberChecks(std::string_view in, bool decimal)
{
    const std::string_view allowed = decimal ? "-0123456789." : "-0123456789";
    if (in.find_first_not_of(allowed) != std::string_view::npos)
        return false;
    const size_t minus = in.rfind('-');
    if (minus != std::string_view::npos && minus != 0)
        return false;
    if (decimal) {
        const size_t point = in.find('.');
        if (point != std::string_view::npos
            && (point == 0 || point == in.size() - 1 || in.find('.', point + 1) != std::string_view::npos))
            return false;
    }
    return true;
}

// A 32-bit signed reading of a text that passed the integer checks. Values
// outside 32 bits fail rather than wrap or clamp.
bool readInt32(std::string_view in, long& out)
{
    if (!passesNumberChecks(in, false))
        return false;
    const std::string_view digits = (!in.empty() && in.front() == '-') ? in.substr(1) : in;
    if (digits.empty()) { // "" and "-" read as 0
        out = 0;
        return true;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + in.size(), value);
    if (error != std::errc() || end != in.data() + in.size())
        return false;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<long>(value);
    return true;
}

bool readDouble(std::string_view in, double& out)
{
    if (!passesNumberChecks(in, true))
        return false;
    if (in.find_first_of("0123456789") == std::string_view::npos) { // "" and "-" read as 0
        out = 0.0;
        return true;
    }
    // strtod with a fixed C locale: the decimal point never depends on the
    // process locale; out-of-range values become infinity or zero as atof gives.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(in);
    out = strtod_l(text.c_str(), nullptr, cLocale);
    return true;
}

template<typename T>
bool readUnsigned(std::string_view in, T& out)
{
    size_t pos = 0;
    while (pos < in.size() && std::isspace(static_cast<unsigned char>(in[pos])))
        ++pos;
    if (pos < in.size() && in[pos] == '+')
        ++pos;
    const char* first = in.data() + pos;
    const char* last = in.data() + in.size();
    if (first == last || *first < '0' || *first > '9')
        return false;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(value);
    return true;
}

}

bool stringToBool(std::string_view in, bool& out)
{
    if (in == "true") {
        out = true;
        return true;
    }
    if (in == "false") {
        out = false;
        return true;
    }
    return false;
}

bool stringToLong(std::string_view in, long& out) { return readInt32(in, out); }

bool stringToInt(std::string_view in, int& out)
{
    long value = 0;
    if (!readInt32(in, value))
        return false;
    out = static_cast<int>(value);
    return true;
}

bool stringToDouble(std::string_view in, double& out) { return readDouble(in, out); }

bool stringToFloat(std::string_view in, float& out)
{
    double value = 0.0;
    if (!readDouble(in, value))
        return false;
    // Narrowing a double beyond float's range is undefined; it reads as infinity.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        value = std::copysign(std::numeric_limits<double>::infinity(), value);
    out = static_cast<float>(value);
    return true;
}

bool boolToString(bool in, std::string& out)
{
    out = in ? "true" : "false";
    return true;
}

bool stringToString(std::string_view in, std::string& out)
{
    out = in;
    return true;
}

bool stringToUnsigned(std::string_view in, uint8_t& out) { return readUnsigned(in, out); }
bool stringToUnsigned(std::string_view in, uint16_t& out) { return readUnsigned(in, out); }
bool stringToUnsigned(std::string_view in, uint32_t& out) { return readUnsigned(in, out); }

}
