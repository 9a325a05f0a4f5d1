#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/ByteReader.h"

// Byte classes and small text helpers shared by the HTML and CSS readers. Every
// test works on single bytes; bytes outside ASCII are never letters, digits or
// white space, and case changes touch A to Z only, whatever the locale.
namespace html {

constexpr bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool isAsciiHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char toAsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Space, tab, line feed, carriage return and form feed: the document's white space.
constexpr bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// The same with the vertical tab: the white space of selectors.
constexpr bool isSelectorSpace(char c)
{
    return isHtmlSpace(c) || c == '\v';
}
// Any byte up to 32: the white space of style sheets and of expression trimming.
constexpr bool isControlOrSpace(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}
// Letters, digits, hyphen and underscore.
constexpr bool isIdentifierChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_';
}

inline std::string toAsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = toAsciiLower(c);
    return lower;
}

inline bool equalsAsciiCaseless(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toAsciiLower(a[i]) != toAsciiLower(b[i]))
            return false;
    }
    return true;
}

template<typename IsSpace>
std::string_view trimmed(std::string_view text, IsSpace isSpace)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The unread bytes of a cursor as text.
inline std::string_view unread(const stdext::ByteReader& reader)
{
    const auto rest = reader.rest();
    return {reinterpret_cast<const char*>(rest.data()), rest.size()};
}

// The bytes of the cursor's input from one offset to another.
inline std::string_view between(const stdext::ByteReader& reader, size_t from, size_t to)
{
    const auto bytes = reader.data().subspan(from, to - from);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The offset of the first occurrence of the needle at or after the cursor, or
// the end of the input when there is none.
inline size_t findFrom(const stdext::ByteReader& reader, std::string_view needle)
{
    const size_t found = unread(reader).find(needle);
    return found == std::string_view::npos ? reader.size() : reader.position() + found;
}

// Reads bytes while the predicate holds; returns them.
template<typename Predicate>
std::string_view readWhile(stdext::ByteReader& reader, Predicate holds)
{
    const std::string_view rest = unread(reader);
    size_t length = 0;
    while (length < rest.size() && holds(rest[length]))
        ++length;
    return reader.readView(length);
}

}
