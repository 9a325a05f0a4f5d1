// Line breaking of BitmapFont: the one place where a font's text is read as
// UTF-8, for the code points that decide where a line may break.
#include "framework/graphics/BitmapFont.h"

#include <algorithm>

namespace {

struct CodePoint
{
    // The code point, or the bare byte when no complete sequence starts there.
    uint32_t value;
    size_t length;
};

// Continuation bytes are not checked: a lead byte whose sequence fits in the
// text takes the bytes after it as they are; anything else stands for itself.
CodePoint decodeUtf8(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(text[at + i])); };
    const uint32_t b = byte(0);
    // A sequence cut off by the end of the text fails the length tests below, so nothing is read
    // past it. For the bytes C2 A0 the two-byte case gives (0x02 << 6) | 0x20 = 0xA0, the no-break
    // space.
    const size_t left = text.size() - at;
    if (b < 0x80)
        return {b, 1};
    if ((b & 0xE0) == 0xC0 && left >= 2)
        return {((b & 0x1F) << 6) | (byte(1) & 0x3F), 2};
    if ((b & 0xF0) == 0xE0 && left >= 3)
        return {((b & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
    if ((b & 0xF8) == 0xF0 && left >= 4)
        return {((b & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F), 4};
    return {b, 1};
}

// Ideographs, kana and Hangul syllables may break between any two.
bool hasCjkBreak(uint32_t cp)
{
    return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x3040 && cp <= 0x309F) ||
           (cp >= 0x30A0 && cp <= 0x30FF) || (cp >= 0xAC00 && cp <= 0xD7AF);
}

constexpr uint32_t NoBreakSpace = 0x00A0;
constexpr uint32_t SoftHyphen = 0x00AD;
constexpr uint32_t ZeroWidthSpace = 0x200B;
constexpr uint32_t WordJoiner = 0x2060;

// The state of one wrapping pass: the result so far and where its current
// line may still be broken.
class LineBreaker
{
public:
    // Keeps a reference to options and the caller's colour list, so both must outlive the breaker;
    // textColors may be null.
    LineBreaker(size_t length, int maxWidth, const TextWrapOptions& options, TextColors* textColors)
        : m_maxWidth(maxWidth), m_options(options), m_textColors(textColors)
    {
        m_result.reserve(length + length / 8);
    }

    std::string& result() { return m_result; }
    bool hasBreak() const { return m_breakAt >= 0; }
    // A line exactly m_maxWidth wide still fits.
    bool overflows(int width) const { return m_lineWidth + width > m_maxWidth; }

    void appendByte(char byte, int width)
    {
        m_result.push_back(byte);
        m_lineWidth += width;
    }

    void append(std::string_view bytes, int width)
    {
        m_result.append(bytes);
        m_lineWidth += width;
    }

    // This break comes from the text itself and is already counted in the colour positions, so
    // they are not shifted.
    void endLineAsGiven()
    {
        m_result.push_back('\n');
        forgetLine();
    }

    void newLine()
    {
        m_result.push_back('\n');
        shiftColors(m_result.size() - 1);
        forgetLine();
    }

    // Records the end of the result as a place to break; a later mark replaces it, so a line is
    // broken at its last one.
    void markBreak(bool hyphen)
    {
        m_breakAt = static_cast<int64_t>(m_result.size());
        m_widthAtBreak = m_lineWidth;
        m_hyphenAtBreak = hyphen;
    }

    void wrap(bool midWord)
    {
        // With no mark the line ends right here, before the character about to be appended.
        if (m_breakAt < 0) {
            if (midWord && m_options.hyphens == TextWrapOptions::HyphensAuto) {
                m_result.push_back('-');
                shiftColors(m_result.size() - 1);
            }
            newLine();
            return;
        }
        auto at = static_cast<size_t>(m_breakAt);
        if (m_hyphenAtBreak) {
            m_result.insert(at, 1, '-');
            shiftColors(at);
            // The line break goes after the hyphen, and the second shift must start from its new
            // place.
            ++at;
        }
        m_result.insert(at, 1, '\n');
        shiftColors(at);
        // What follows the mark is already on the new line, so its width is carried over. With 10
        // a glyph and a maximum of 50, "ab cdef" overflows at "e": the mark lies at width 30, and
        // 50 - 30 leaves 20 for "cd".
        m_lineWidth = std::max(0, m_lineWidth - m_widthAtBreak);
        m_breakAt = -1;
        m_widthAtBreak = 0;
        m_hyphenAtBreak = false;
    }

    // Breaks an overflowing line before a character that offers no break of
    // its own: at the line's last break, else inside the word when allowed.
    void wrapBefore(bool anywhere)
    {
        // Without a mark both other branches break at this spot; only wrap(true) may add a hyphen.
        if (hasBreak())
            wrap(false);
        else if (m_options.overflowWrap == TextWrapOptions::OverflowWrapBreakWord || anywhere)
            wrap(true);
        else
            newLine();
    }

private:
    void forgetLine()
    {
        m_lineWidth = 0;
        m_breakAt = -1;
        m_widthAtBreak = 0;
        m_hyphenAtBreak = false;
    }

    void shiftColors(size_t at)
    {
        if (!m_textColors)
            return;
        // Positions count bytes of the result. An entry exactly at the inserted byte stays, so its
        // colour starts with that byte.
        for (auto& [position, color] : *m_textColors) {
            if (position > static_cast<int64_t>(at))
                ++position;
        }
    }

    std::string m_result;
    const int m_maxWidth;
    const TextWrapOptions& m_options;
    TextColors* m_textColors;
    int m_lineWidth = 0;
    // Byte index in m_result, -1 for none. It holds because bytes are only appended between
    // marking and wrapping, and wrap drops it after inserting.
    int64_t m_breakAt = -1;
    int m_widthAtBreak = 0;
    bool m_hyphenAtBreak = false;
};

}

// Copies the text in one pass, measuring each character before appending it, so that an overflow
// can still break the line in front of it or go back to the last mark.
std::string BitmapFont::wrapText(std::string_view text, int maxWidth, const TextWrapOptions& options,
                                 TextColors* textColors) const
{
    // Returned untouched: tabs and invisible break characters stay in as well.
    if (text.empty() || maxWidth < 1)
        return std::string(text);

    LineBreaker line(text.size(), maxWidth, options, textColors);
    const bool breakAll = options.overflowWrap == TextWrapOptions::OverflowWrapAnywhere ||
                          options.wordBreak == TextWrapOptions::WordBreakAll;
    const int spaceAdvance = wrapAdvance(' ');

    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<uint8_t>(text[at]);
        // Most bytes are plain ASCII glyphs that offer no break: the last case
        // below, taken first.
        if (byte > ' ' && byte < 0x80 && byte != '-') {
            const int width = wrapAdvance(byte);
            if (line.overflows(width))
                line.wrapBefore(breakAll);
            line.appendByte(static_cast<char>(byte), width);
            ++at;
            continue;
        }
        if (byte == '\n') {
            line.endLineAsGiven();
            ++at;
            continue;
        }
        const CodePoint cp = decodeUtf8(text, at);
        const std::string_view bytes = text.substr(at, cp.length);
        at += cp.length;
        // The font has one glyph a byte, so a longer sequence is measured as the string of its
        // bytes.
        const auto measure = [&] { return cp.length == 1 ? wrapAdvance(byte) : calculateTextSize(bytes).width(); };

        // Leaves no mark, so the line cannot later be broken beside this character. When its
        // option is off it is handled as an ordinary multi-byte character below.
        if ((cp.value == NoBreakSpace && options.honorNoBreakSpace) ||
            (cp.value == WordJoiner && options.honorWordJoiner)) {
            const int width = measure();
            if (line.overflows(width))
                line.wrap(true);
            line.append(bytes, width);
        } else if (cp.value == ZeroWidthSpace && options.honorZeroWidthSpace) {
            // Only the mark remains of this character; its bytes are not copied.
            line.markBreak(false);
        } else if (cp.value == SoftHyphen && options.honorSoftHyphen) {
            // The soft hyphen is dropped too; a visible one appears only if the line is broken
            // here and hyphens are manual or automatic.
            line.markBreak(options.hyphens == TextWrapOptions::HyphensManual ||
                           options.hyphens == TextWrapOptions::HyphensAuto);
        } else if (cp.length > 1 || byte >= 0x80) {
            const int width = measure();
            if (line.overflows(width))
                line.wrapBefore(breakAll || (!options.noCjkBreak && hasCjkBreak(cp.value)));
            line.append(bytes, width);
        } else if (byte == ' ' || byte == '\t') {
            // A tab is written and measured as one space. A space that does not fit moves to the
            // new line and offers no break there; one that fits is marked after itself, so it
            // stays at the end of its line.
            if (line.overflows(spaceAdvance)) {
                line.wrap(false);
                line.append(" ", spaceAdvance);
            } else {
                line.append(" ", spaceAdvance);
                line.markBreak(false);
            }
        } else if (byte == '-') {
            const int width = wrapAdvance(byte);
            if (line.overflows(width))
                line.wrap(false);
            line.append(bytes, width);
            // Marked after appending, so the hyphen stays on the upper line.
            line.markBreak(false);
        } else {
            // Left for this case are the control codes other than tab and line feed.
            const int width = wrapAdvance(byte);
            if (line.overflows(width))
                line.wrapBefore(breakAll);
            line.append(bytes, width);
        }
    }
    // result() gives a reference, so without the move the string would be copied.
    return std::move(line.result());
}
