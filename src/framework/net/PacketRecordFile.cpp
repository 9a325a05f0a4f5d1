/*
 * Converts between packet records and their text form, in which a record is a direction mark, a
 * time and the message bytes as hex digits. parse first cuts off whatever follows the last line
 * feed, then reads the rest word by word, with line breaks counting as ordinary blanks. It stops
 * at the first record it cannot read and keeps those before it. decodeBytes and appendHex are the
 * two directions of the hex conversion.
 */
#include "framework/net/PacketRecordFile.h"

#include "framework/core/ByteReader.h"
#include "framework/core/stdext/StringUtils.h"

#include <array>
#include <limits>

namespace {

// The blanks of the C locale, which is how the lines were written.
bool isBlank(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipBlanks(stdext::ByteReader& reader)
{
    while (!reader.atEnd() && isBlank(reader.peekU8()))
        reader.skip(1);
}

// The next run of characters that are no blanks; empty at the end.
std::string_view readWord(stdext::ByteReader& reader)
{
    skipBlanks(reader);
    const auto rest = reader.rest();
    size_t length = 0;
    while (length < rest.size() && !isBlank(rest[length]))
        ++length;
    return reader.readView(length);
}

// A signed decimal number: an optional sign and at least one digit, as far as
// the digits go (what follows them starts the next word). False for no digit
// or a value outside 64 bits.
bool readTime(stdext::ByteReader& reader, int64_t& time)
{
    skipBlanks(reader);
    bool negative = false;
    if (!reader.atEnd() && (reader.peekU8() == '+' || reader.peekU8() == '-')) {
        negative = reader.peekU8() == '-';
        reader.skip(1);
    }
    // Accumulated as a negative number, whose range holds the smallest value.
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool digits = false;
    while (!reader.atEnd() && reader.peekU8() >= '0' && reader.peekU8() <= '9') {
        const int digit = reader.readU8() - '0';
        // Tests in advance whether value * 10 - digit would pass Min. With value at
        // -922337203685477580, a digit of 8 reaches Min exactly and is accepted, while 9 makes the
        // bound -922337203685477579 and is refused.
        if (value < (Min + digit) / 10)
            return false;
        value = value * 10 - digit;
        digits = true;
    }
    if (!digits)
        return false;
    // Min has no positive counterpart in 64 bits, so 9223372036854775808 is accepted only with a
    // minus sign.
    if (!negative && value == Min)
        return false;
    time = negative ? value : -value;
    return true;
}

}

bool PacketRecordFile::isPlainFileName(std::string_view name)
{
    // The explicit length 3 keeps the null character in the set; a view made from the bare literal
    // would end before it. Two dots in a row are refused anywhere, so "a..b" fails too.
    return !name.empty() && name != "." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
        name.find("..") == std::string_view::npos;
}

std::vector<uint8_t> PacketRecordFile::decodeBytes(std::string_view word)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((word.size() + 1) / 2);
    // Each pair gives one byte, and an odd last digit gives one by itself: "1a2" becomes 0x1a,
    // 0x02.
    for (size_t at = 0; at < word.size(); at += 2) {
        const std::string_view piece = word.substr(at, 2);
        unsigned value = 0;
        for (const char c : piece) {
            const int digit = stdext::hexDigitValue(c);
            // A character that is no hex digit ends its pair but not the word: "1g" gives 0x01 and
            // "g1" gives 0x00.
            if (digit < 0)
                break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

PacketRecordFile::Contents PacketRecordFile::parse(std::string_view text)
{
    Contents contents;
    const size_t lastLineFeed = text.rfind('\n');
    // Without a line feed this is 0, so the whole text counts as the tail and no record is read.
    const size_t whole = lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
    stdext::ByteReader tail(text.substr(whole));
    skipBlanks(tail);
    // Blanks alone after the last line feed do not count as a torn end.
    contents.tornEnd = !tail.atEnd();
    stdext::ByteReader reader(text.substr(0, whole));
    for (;;) {
        const std::string_view kind = readWord(reader);
        int64_t time = 0;
        if (kind.empty() || !readTime(reader, time))
            break;
        const std::string_view word = readWord(reader);
        if (word.empty())
            break;
        // The time and bytes of an unknown mark are already consumed, so reading goes on at the
        // next record.
        if (kind != "<" && kind != ">")
            continue;
        Entry entry{time, std::make_shared<std::vector<uint8_t>>(decodeBytes(word))};
        (kind == "<" ? contents.received : contents.sent).push_back(std::move(entry));
    }
    return contents;
}

void PacketRecordFile::appendHex(std::string& out, const uint8_t* bytes, size_t count)
{
    // Built at compile time, with the digits of byte b at 2b and 2b + 1: for 0xa7, which is 167,
    // entries 334 and 335 hold 'a' and '7'.
    static constexpr auto Pairs = [] {
        constexpr char Digits[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (size_t i = 0; i < 256; ++i) {
            pairs[2 * i] = Digits[i >> 4];
            pairs[2 * i + 1] = Digits[i & 15];
        }
        return pairs;
    }();
    const size_t start = out.size();
    // Grown once, keeping what out already held; the pointer is taken afterwards because resizing
    // can move the storage.
    out.resize(start + 2 * count);
    char* to = out.data() + start;
    for (size_t i = 0; i < count; ++i) {
        to[2 * i] = Pairs[2 * bytes[i]];
        to[2 * i + 1] = Pairs[2 * bytes[i] + 1];
    }
}
