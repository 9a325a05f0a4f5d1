#include "framework/html/HtmlEntities.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/core/stdext/StringUtils.h"
#include "framework/html/HtmlText.h"

namespace {

// A number read the way the C library's strtol reads one: leading white space,
// a sign, for base 16 an optional "0x", then digits up to the first that does
// not fit. No digit gives 0; the value saturates far above any code point.
int64_t readNumber(std::string_view text, int base)
{
    size_t i = 0;
    while (i < text.size() && (html::isHtmlSpace(text[i]) || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const auto digitValue = [base](char c) -> int {
        if (html::isAsciiDigit(c))
            return c - '0';
        if (base == 16 && html::isAsciiHexDigit(c))
            return html::toAsciiLower(c) - 'a' + 10;
        return -1;
    };
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) >= 0)
        i += 2;
    int64_t value = 0;
    for (; i < text.size() && digitValue(text[i]) >= 0; ++i)
        value = std::min<int64_t>(value * base + digitValue(text[i]), int64_t{1} << 32);
    return negative ? -value : value;
}

// Appends the replacement of the reference name; false when it has none.
bool appendReference(std::string& out, std::string_view name)
{
    static constexpr std::pair<std::string_view, std::string_view> Named[] = {
        {"amp", "&"},
        {"lt", "<"},
        {"gt", ">"},
        {"quot", "\""},
        {"apos", "'"},
        // The single Latin-1 byte, as the text layer's glyph bytes expect.
        {"nbsp", "\xA0"},
    };
    for (const auto& [entity, replacement] : Named) {
        if (name == entity) {
            out += replacement;
            return true;
        }
    }
    if (!name.starts_with('#'))
        return false;
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const int64_t codePoint = hex ? readNumber(name.substr(2), 16) : readNumber(name.substr(1), 10);
    if (codePoint < 1 || codePoint > 0x10FFFF)
        return false;
    stdext::appendUtf8(out, static_cast<char32_t>(codePoint));
    return true;
}

}

std::string decodeHtmlEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The next ";" is found once and kept until the scan passes it, so that a
    // long run of "&" without one costs a single search.
    size_t semicolon = 0;
    size_t position = 0;
    while (position < text.size()) {
        const size_t ampersand = text.find('&', position);
        if (ampersand == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        out.append(text.substr(position, ampersand - position));
        if (semicolon != std::string_view::npos && semicolon <= ampersand)
            semicolon = text.find(';', ampersand + 1);
        if (semicolon == std::string_view::npos) {
            out.append(text.substr(ampersand));
            break;
        }
        if (appendReference(out, text.substr(ampersand + 1, semicolon - ampersand - 1))) {
            position = semicolon + 1;
        } else {
            out += '&';
            position = ampersand + 1;
        }
    }
    return out;
}
