// Conversions between UTF-8, Latin-1 and UTF-16 (declared in StringUtils.h).

#include "framework/core/stdext/StringUtils.h"

#include <algorithm>

namespace stdext {

namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the strict UTF-8 sequence that starts at i, its code point in
// codePoint; 0 when none starts there. The ranges of the second byte exclude
// overlong forms, surrogates and values above U+10FFFF.
size_t sequenceAt(std::string_view text, size_t i, char32_t& codePoint)
{
    // Callers pass an i below text.size(), so this read and the subtraction in the length check
    // below stay in bounds.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which take one
    // byte.
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        codePoint = lead & 0x0F;
        // After 0xE0, a second byte under 0xA0 would give a value below 0x800; after 0xED, one
        // above 0x9F would give a surrogate, 0xD800 to 0xDFFF.
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        codePoint = lead & 0x07;
        // After 0xF0, a second byte under 0x90 would give a value below 0x10000; after 0xF4, one
        // above 0x8F would pass 0x10FFFF.
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    } else {
        return 0; // stray continuation byte, or a lead byte that can only start an overlong or too large form
    }
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        const bool valid = k == 1 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
        if (!valid)
            return 0;
        // Each continuation byte adds six low bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return length;
}

// Decodes strict UTF-8, handing each code point to `emit`.
template<typename Emit>
bool decodeUtf8(std::string_view text, Emit&& emit)
{
    // Stops at the first malformed sequence, when emit has already received the code points before
    // it, so callers that build output must discard it on false.
    size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint;
        const size_t length = sequenceAt(text, i, codePoint);
        if (length == 0)
            return false;
        emit(codePoint);
        i += length;
    }
    return true;
}

// Decides what utf8ToLatin1 keeps: tab, line feed, carriage return, 32 to 127 and 160 to 255.
// Other control codes, including 128 to 159, are dropped.
bool isLatin1Printable(char32_t codePoint)
{
    return (codePoint >= 32 && codePoint <= 127) || (codePoint >= 160 && codePoint <= 255) || codePoint == 9
           || codePoint == 10 || codePoint == 13;
}

}

// Picks the shortest form for the value but does not validate it: the caller must pass no
// surrogate and nothing above 0x10FFFF, or the bytes written will fail isValidUtf8.
void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isValidUtf8(std::string_view text)
{
    return decodeUtf8(text, [](char32_t) {});
}

size_t utf8CharLength(std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    char32_t codePoint;
    // A malformed byte counts as one character, so a loop that advances by this length always
    // moves forward.
    return std::max<size_t>(sequenceAt(text, at, codePoint), 1);
}

size_t utf8CharStart(std::string_view text, size_t at)
{
    if (at >= text.size())
        return std::min(at, text.size());
    // A sequence is at most four bytes: its start is at most three back.
    for (size_t back = 1; back <= 3 && back <= at; ++back) {
        char32_t codePoint;
        // The sequence must be longer than the distance back, or it ends before at. For E2 82 AC
        // with at = 2, one back starts no sequence, two back gives length 3, and the result is 0.
        if (sequenceAt(text, at - back, codePoint) > back)
            return at - back;
    }
    // No earlier sequence covers this byte, so it is a lead byte or a stray one and stands for
    // itself.
    return at;
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is signed and
    // becoming huge code points.
    for (const char c : text)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string utf8ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const bool valid = decodeUtf8(text, [&out](char32_t codePoint) {
        if (isLatin1Printable(codePoint))
            out += static_cast<char>(codePoint);
    });
    // Malformed input discards everything, so an empty result can also mean empty input or text
    // whose characters were all dropped.
    if (!valid)
        return {};
    return out;
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    const bool valid = decodeUtf8(text, [&out](char32_t codePoint) {
        if (codePoint < 0x10000) {
            out += static_cast<char16_t>(codePoint);
        } else {
            // Splits the value into two ten-bit halves: 0x1F600 leaves 0xF600, which gives 0xD83D
            // and 0xDE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
    });
    if (!valid)
        return {};
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // One unit needs at most three bytes, and a surrogate pair needs four for its two units, so
    // this reserve is enough.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return {}; // low surrogate without a high one
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {}; // high surrogate without a low one
            const char32_t codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            appendUtf8(out, codePoint);
            // Skips the low surrogate just used; otherwise the next pass would take it as unpaired
            // and fail the whole text.
            ++i;
            continue;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::u16string latin1ToUtf16(std::string_view text) { return utf8ToUtf16(latin1ToUtf8(text)); }

// Inherits both steps' losses: an unpaired surrogate empties the result, and characters that
// isLatin1Printable refuses disappear.
std::string utf16ToLatin1(std::u16string_view text) { return utf8ToLatin1(utf16ToUtf8(text)); }

}
