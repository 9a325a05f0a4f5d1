/*
 * Helpers that edit, split, join and parse byte strings, build paths and convert hexadecimal
 * numbers. They share no state; the editing ones change the caller's string in place. Characters
 * go to the cctype functions as unsigned char, because a negative value other than EOF is
 * undefined there. hexToInt reads its digits through hexDigitValue, nulPathRefusal makes its
 * message printable with replaceAll, and failures are thrown as string_error.
 */
#include "framework/core/stdext/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "framework/core/stdext/Exception.h"

namespace stdext {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}

void trim(std::string& text)
{
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace);
    // base() points just past the last byte kept, so only the tail goes; for all-blank text it is
    // begin() and the text becomes empty.
    text.erase(last.base(), text.end());
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    text.erase(text.begin(), first);
}

size_t removeWhitespace(std::string& text)
{
    const size_t before = text.size();
    std::erase_if(text, isSpace);
    return before - text.size();
}

void capitalizeWords(std::string& text)
{
    bool atWordStart = true;
    for (char& c : text) {
        if (isSpace(c)) {
            atWordStart = true;
        } else if (atWordStart) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            atWordStart = false;
        }
    }
}

void toUpper(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void toLowerInPlace(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::vector<std::string> split(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> parts;
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const size_t end = text.find_first_of(delimiters, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        // Skipping the whole delimiter run keeps empty parts out: "a,,b" split at "," gives "a"
        // and "b".
        start = text.find_first_not_of(delimiters, end);
    }
    return parts;
}

std::string join(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string result;
    if (texts.empty())
        return result;
    // The early return for an empty list keeps size() - 1 from wrapping.
    size_t length = separator.size() * (texts.size() - 1);
    for (const auto& text : texts)
        length += text.size();
    result.reserve(length);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += texts[i];
    }
    return result;
}

void replaceAll(std::string& text, std::string_view search, std::string_view replacement)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Stepping over the replacement lets it contain the search text: replacing "a" with "aa"
        // still ends.
        pos += replacement.size();
    }
}

int64_t parseRoundedInt(std::string_view text)
{
    // A run of digits beyond the 64-bit range holds the value at the range's
    // end instead of wrapping; the magnitude limit depends on the sign.
    constexpr uint64_t Limit = uint64_t{1} << 63; // |INT64_MIN|; INT64_MAX is one less
    uint64_t value = 0;
    bool digitSeen = false;
    bool negative = false;
    bool inFraction = false;
    int roundingDigit = 0;
    for (const char c : text) {
        // A minus sign counts anywhere before the first digit and is ignored after it, so "12-3"
        // reads as 123.
        if (c == '-') {
            if (!digitSeen)
                negative = true;
        } else if (c >= '0' && c <= '9') {
            digitSeen = true;
            // At value == Limit / 10 the next step exceeds Limit by at most 1, which still fits 64
            // unsigned bits and is cut back by min. Once at Limit, further digits leave it there.
            if (!inFraction)
                value = std::min(Limit, value > Limit / 10 ? Limit : value * 10 + static_cast<uint64_t>(c - '0'));
            else if (roundingDigit == 0)
                roundingDigit = c - '0';
        } else if (c == '.') {
            inFraction = true;
        }
    }
    if (!digitSeen)
        return 0;
    // "-3.5" has value 3 and rounding digit 5, so the magnitude becomes 4 and the result -4.
    if (inFraction && roundingDigit >= 5 && value < Limit)
        ++value;
    // A magnitude of 2^63 has no positive int64_t to negate, so the minimum is returned directly.
    if (negative)
        return value == Limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    return static_cast<int64_t>(std::min(value, Limit - 1));
}

std::string nulPathRefusal(std::string_view path)
{
    if (path.find('\0') == std::string_view::npos)
        return {};
    std::string shown(path);
    // The explicit length matters: built from the bare literal, the view would be empty and
    // replaceAll would change nothing.
    replaceAll(shown, std::string_view("\0", 1), "\\0");
    return "refused the path '" + shown + "': it holds a NUL byte";
}

std::string resolvePath(std::string_view file, std::string_view sourcePath)
{
    if (file.starts_with('/'))
        return std::string(file);
    const size_t slash = sourcePath.rfind('/');
    if (slash == std::string_view::npos)
        throw string_error("Invalid source path '" + std::string(sourcePath) + "' for file '" + std::string(file) + "'");
    // The slash is kept, so "a.png" named in "/ui/main.txt" becomes "/ui/a.png".
    std::string path(sourcePath.substr(0, slash + 1));
    path += file;
    return path;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

uint64_t hexToInt(std::string_view text)
{
    uint64_t value = 0;
    size_t digits = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        // Any bit set in the top four would be lost by the shift. Leading zeros never trigger
        // this, however many there are.
        if (value > (UINT64_MAX >> 4))
            throw string_error("Invalid hexadecimal input");
        value = (value << 4) | static_cast<unsigned>(digit);
        ++digits;
    }
    if (digits == 0)
        throw string_error("Invalid hexadecimal input");
    return value;
}

std::string toHexString(uint64_t value)
{
    static constexpr char Digits[] = "0123456789abcdef";
    // Sixteen digits hold any 64-bit value. They are filled from the back, lowest digit first, and
    // the do-while makes 0 print as "0".
    char buffer[16];
    size_t pos = sizeof(buffer);
    do {
        buffer[--pos] = Digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return std::string(buffer + pos, sizeof(buffer) - pos);
}

}
