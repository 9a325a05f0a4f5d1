#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace stdext {

// A bounds-checked cursor over bytes that someone else owns. Every reader of
// outside input (files, messages, images, asset data) goes through it: a read
// past the end throws stdext::exception naming the offset, never touches the
// bytes beyond, and leaves the cursor where it was.
class ByteReader
{
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes, size_t offset = 0) : m_bytes(bytes) { seek(offset); }
    explicit ByteReader(std::string_view bytes, size_t offset = 0)
        : ByteReader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), offset)
    {}

    size_t position() const { return m_pos; }
    size_t size() const { return m_bytes.size(); }
    size_t remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    bool canRead(size_t count) const { return count <= remaining(); }
    std::span<const uint8_t> data() const { return m_bytes; }
    // The bytes from the cursor to the end, not consumed.
    std::span<const uint8_t> rest() const { return m_bytes.subspan(m_pos); }

    // Inline: message buffers set their cursor up again for every frame.
    void seek(size_t offset)
    {
        if (offset > m_bytes.size())
            failSeek(offset);
        m_pos = offset;
    }
    void skip(size_t count);

    uint8_t readU8() { return static_cast<uint8_t>(readInteger<1>()); }
    uint16_t readU16() { return static_cast<uint16_t>(readInteger<2>()); }
    uint32_t readU32() { return static_cast<uint32_t>(readInteger<4>()); }
    uint64_t readU64() { return readInteger<8>(); }
    int8_t readI8() { return static_cast<int8_t>(readU8()); }
    int16_t readI16() { return static_cast<int16_t>(readU16()); }
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    int64_t readI64() { return static_cast<int64_t>(readU64()); }
    // Big-endian forms, for formats that store integers most significant byte first (PNG).
    uint16_t readU16BE() { return static_cast<uint16_t>(readInteger<2, true>()); }
    uint32_t readU32BE() { return static_cast<uint32_t>(readInteger<4, true>()); }
    float readFloat();
    double readDouble();

    // The next count bytes as a view into the buffer, consumed.
    std::span<const uint8_t> readBytes(size_t count);
    std::string_view readView(size_t count);
    void read(void* out, size_t count);
    // A 16-bit little-endian byte count followed by that many bytes.
    std::string readString();
    std::string readString(size_t count) { return std::string(readView(count)); }

    uint8_t peekU8() const;

private:
    [[noreturn]] void failRead(size_t count) const;
    [[noreturn]] void failSeek(size_t offset) const;

    template<size_t Width, bool BigEndian = false>
    uint64_t readInteger()
    {
        if (Width > remaining())
            failRead(Width);
        const uint8_t* p = m_bytes.data() + m_pos;
        uint64_t value = 0;
        if constexpr (!BigEndian && std::endian::native == std::endian::little) {
            // One load where the byte order allows: message parsers read
            // millions of values a second.
            using Word = std::conditional_t<Width == 1, uint8_t,
                                            std::conditional_t<Width == 2, uint16_t,
                                                               std::conditional_t<Width == 4, uint32_t, uint64_t>>>;
            Word word;
            std::memcpy(&word, p, Width);
            value = word;
        } else {
            for (size_t i = 0; i < Width; ++i)
                value |= static_cast<uint64_t>(p[i]) << (8 * (BigEndian ? Width - 1 - i : i));
        }
        m_pos += Width;
        return value;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

}
