#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// Text is a byte string. White space is the classic locale's: blank, tab, line
// feed, vertical tab, form feed and carriage return; case changes touch only
// ASCII letters.

// Equality without a library call, for the short names (events, fields)
// compared on hot paths, where a call costs more than the comparison.
inline bool sameShortText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Removes trailing, then leading white space.
void trim(std::string& text);
// Erases every white-space byte; returns how many were erased.
size_t removeWhitespace(std::string& text);
// Upper-cases the first byte of every word; the rest of each word is kept.
void capitalizeWords(std::string& text);
void toUpper(std::string& text);
void toLowerInPlace(std::string& text);

// The maximal runs of bytes that are not delimiters; never yields empty texts.
std::vector<std::string> split(std::string_view text, std::string_view delimiters);
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// Replaces every occurrence left to right; a replacement is never searched
// again. An empty search text leaves the text unchanged.
void replaceAll(std::string& text, std::string_view search, std::string_view replacement);

// Reads a size written by people ("12px", "-3.5"): digits before the point,
// rounded half away from zero on the first non-zero fraction digit; other
// bytes are skipped. No digit at all gives 0; a value beyond 64 bits is held
// at the nearest end of the range.
int64_t parseRoundedInt(std::string_view text);

// A path named inside a document, made relative to the document's directory.
// Throws string_error when the source path has no directory.
std::string resolvePath(std::string_view file, std::string_view sourcePath);

// The system's file functions take a path up to its first NUL byte: a path
// holding one would name another file than the one asked for. Returns the
// error text naming such a path (its NUL bytes written "\0"), or an empty
// text for a path without one.
std::string nulPathRefusal(std::string_view path);

// The value of one hexadecimal digit, upper or lower case; -1 for any other character.
int hexDigitValue(char c);
// Leading hexadecimal digits as a number; throws string_error when there is no
// digit or the value does not fit 64 bits.
uint64_t hexToInt(std::string_view text);
// Lower-case hexadecimal without prefix or leading zeros.
std::string toHexString(uint64_t value);

// Encoding conversions. Malformed input (truncated, overlong or surrogate
// UTF-8, values above U+10FFFF, unpaired UTF-16 surrogates) gives the empty
// result; nothing throws.
// Writes the code point in 1 to 4 bytes; nothing is checked (surrogates and
// values above U+10FFFF are written as their bit patterns say).
void appendUtf8(std::string& out, char32_t codePoint);
// The text is strict UTF-8 (the empty text is).
bool isValidUtf8(std::string_view text);
// The bytes of the character that starts at `at`: its whole UTF-8 sequence,
// or 1 for a byte that starts none (a stray or broken byte counts as one
// character); 0 at or past the end.
size_t utf8CharLength(std::string_view text, size_t at);
// Where the character that holds byte `at` starts: `at` itself unless it lies
// inside a whole UTF-8 sequence; the text's size for a position past it.
size_t utf8CharStart(std::string_view text, size_t at);
std::string latin1ToUtf8(std::string_view text);
// Keeps the printable code points below 256 (and tab, line feed, carriage
// return); drops every other code point.
std::string utf8ToLatin1(std::string_view text);
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
std::u16string latin1ToUtf16(std::string_view text);
std::string utf16ToLatin1(std::u16string_view text);

}
