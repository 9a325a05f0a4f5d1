#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace stdext {

// The writing side of ByteReader: little-endian integers and strings at a
// cursor. Over a span it never writes past the end (throws naming the offset
// and leaves the bytes as they were); over a vector it grows the vector.
class ByteWriter
{
public:
    explicit ByteWriter(std::span<uint8_t> bytes, size_t offset = 0) : m_bytes(bytes) { seek(offset); }
    explicit ByteWriter(std::vector<uint8_t>& growable);

    size_t position() const { return m_pos; }
    size_t capacity() const;
    // Inline: the message buffers make a writer for every header field they prepend.
    void seek(size_t offset)
    {
        const size_t end = m_growable ? m_growable->size() : m_bytes.size();
        if (offset > end)
            failSeek(offset, end);
        m_pos = offset;
    }

    void writeU8(uint8_t value) { writeLittleEndian(value, 1); }
    void writeU16(uint16_t value) { writeLittleEndian(value, 2); }
    void writeU32(uint32_t value) { writeLittleEndian(value, 4); }
    void writeU64(uint64_t value) { writeLittleEndian(value, 8); }
    void writeI8(int8_t value) { writeU8(static_cast<uint8_t>(value)); }
    void writeI16(int16_t value) { writeU16(static_cast<uint16_t>(value)); }
    void writeI32(int32_t value) { writeU32(static_cast<uint32_t>(value)); }
    void writeI64(int64_t value) { writeU64(static_cast<uint64_t>(value)); }
    // Most significant byte first, as PNG stores its integers.
    void writeU32BE(uint32_t value);
    void writeFloat(float value);
    void writeDouble(double value);

    void write(const void* bytes, size_t count);
    void write(std::span<const uint8_t> bytes) { write(bytes.data(), bytes.size()); }
    // A 16-bit little-endian byte count followed by the bytes; texts longer
    // than 65,535 bytes are refused.
    void writeString(std::string_view text);

private:
    uint8_t* reserve(size_t count);
    [[noreturn]] static void failSeek(size_t offset, size_t end);
    void writeLittleEndian(uint64_t value, size_t width);

    std::span<uint8_t> m_bytes;
    std::vector<uint8_t>* m_growable = nullptr;
    size_t m_pos = 0;
};

}
