#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace stdext {

// The root of the program's exceptions. The message is formatted once, at
// construction, and never again.
class exception : public std::exception
{
public:
    exception() = default;
    explicit exception(std::string_view message) : m_message(message) {}

    template<typename... Args>
        requires(sizeof...(Args) > 0)
    explicit exception(fmt::format_string<Args...> format, Args&&... args)
        : m_message(formatMessage(static_cast<fmt::string_view>(format), widenSmallUnsigned(std::forward<Args>(args))...))
    {}

    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

protected:
    // The format was checked against the arguments' own types at compile time.
    template<typename... Values>
    static std::string formatMessage(fmt::string_view format, const Values&... values)
    {
        return fmt::vformat(format, fmt::make_format_args(values...));
    }

    // 8-bit values print as numbers, never as characters.
    template<typename T>
    static decltype(auto) widenSmallUnsigned(T&& value)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<T>, uint8_t>)
            return static_cast<unsigned>(value);
        else
            return std::forward<T>(value);
    }

    std::string m_message;
};

class cast_exception : public exception
{
public:
    using exception::exception;
};

class string_error : public exception
{
public:
    using exception::exception;
};

// Throws cast_exception("failed to cast value"); every throwing cast ends here.
[[noreturn]] void throwCastError();

}
