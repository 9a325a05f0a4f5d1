/*
 * Every write asks reserve() for a pointer at the cursor, and reserve() either grows the vector or
 * checks the room left in the span. It does not move the cursor; the writer advances m_pos after
 * storing its bytes, so a refused write changes neither. Floating-point values travel as their bit
 * patterns through the integer writers.
 */
#include "framework/core/ByteWriter.h"

#include <bit>
#include <cstring>
#include <limits>

#include "framework/core/stdext/Exception.h"

namespace stdext {

// The cursor starts at the end, so writing appends unless seek() moves it back.
ByteWriter::ByteWriter(std::vector<uint8_t>& growable) : m_growable(&growable), m_pos(growable.size()) {}

size_t ByteWriter::capacity() const
{
    return m_growable ? std::numeric_limits<size_t>::max() : m_bytes.size();
}

void ByteWriter::failSeek(size_t offset, size_t end)
{
    throw exception("seek to offset {} past the end of {} bytes", offset, end);
}

uint8_t* ByteWriter::reserve(size_t count)
{
    if (m_growable) {
        if (m_pos + count > m_growable->size())
            m_growable->resize(m_pos + count);
        return m_growable->data() + m_pos;
    }
    // Subtracting cannot wrap, because seek() and the writers keep m_pos within the span.
    if (count > m_bytes.size() - m_pos)
        throw exception("write of {} bytes at offset {} past the end of {} bytes", count, m_pos, m_bytes.size());
    return m_bytes.data() + m_pos;
}

void ByteWriter::writeLittleEndian(uint64_t value, size_t width)
{
    uint8_t* p = reserve(width);
    for (size_t i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    m_pos += width;
}

void ByteWriter::writeU32BE(uint32_t value)
{
    uint8_t* p = reserve(4);
    // The top byte goes first: 0x01020304 is stored as 01 02 03 04.
    for (size_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
    m_pos += 4;
}

void ByteWriter::writeFloat(float value)
{
    writeU32(std::bit_cast<uint32_t>(value));
}

void ByteWriter::writeDouble(double value)
{
    writeU64(std::bit_cast<uint64_t>(value));
}

void ByteWriter::write(const void* bytes, size_t count)
{
    // An empty write may come with a null pointer, which memcpy must not receive.
    if (count == 0)
        return;
    uint8_t* p = reserve(count);
    std::memcpy(p, bytes, count);
    m_pos += count;
}

void ByteWriter::writeString(std::string_view text)
{
    if (text.size() > std::numeric_limits<uint16_t>::max())
        throw exception("string of {} bytes is longer than 65535 bytes", text.size());
    // Room for both parts first, so a refused string leaves nothing behind.
    reserve(2 + text.size());
    writeU16(static_cast<uint16_t>(text.size()));
    write(text.data(), text.size());
}

}
