/*
 * Holds the out-of-line reads and the failure paths of the cursor. Lengths are compared with
 * remaining() before the cursor moves, and as a count against what is left, so a huge count can't
 * overflow an addition.
 */
#include "framework/core/ByteReader.h"

#include <bit>

#include "framework/core/stdext/Exception.h"

namespace stdext {

void ByteReader::failSeek(size_t offset) const
{
    throw exception("seek to offset {} past the end of {} bytes", offset, m_bytes.size());
}

void ByteReader::skip(size_t count)
{
    if (count > remaining())
        failRead(count);
    m_pos += count;
}

float ByteReader::readFloat()
{
    return std::bit_cast<float>(readU32());
}

double ByteReader::readDouble()
{
    return std::bit_cast<double>(readU64());
}

std::span<const uint8_t> ByteReader::readBytes(size_t count)
{
    if (count > remaining())
        failRead(count);
    auto bytes = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return bytes;
}

std::string_view ByteReader::readView(size_t count)
{
    auto bytes = readBytes(count);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void ByteReader::read(void* out, size_t count)
{
    auto bytes = readBytes(count);
    // An empty reader's data() may be null, which memcpy must not get even for zero bytes.
    if (count > 0)
        std::memcpy(out, bytes.data(), count);
}

std::string ByteReader::readString()
{
    const size_t start = m_pos;
    const uint16_t length = readU16();
    if (length > remaining()) {
        // readU16 has already moved past the length, so the cursor is put back: with length 5 at
        // offset 10 and 3 bytes left after it, the cursor returns to 10 before the throw.
        m_pos = start;
        throw exception("string of {} bytes at offset {} runs past the end of {} bytes", length, start, m_bytes.size());
    }
    return readString(length);
}

uint8_t ByteReader::peekU8() const
{
    if (atEnd())
        failRead(1);
    return m_bytes[m_pos];
}

void ByteReader::failRead(size_t count) const
{
    throw exception("read of {} bytes at offset {} past the end of {} bytes", count, m_pos, m_bytes.size());
}

}
