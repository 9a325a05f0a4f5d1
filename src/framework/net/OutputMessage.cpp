/*
 * Builds a message around two positions in one fixed buffer: appends write at the write position
 * and move it on, prepends move the header position down into the room in front. Both add to the
 * message size, so getBuffer shows the whole frame without a copy. Order matters when framing: the
 * length, checksum, padding and block count are worked out from the message as it stands at the
 * call, so whatever they must cover has to be in place first.
 */
#include "framework/net/OutputMessage.h"

#include "framework/core/stdext/Checksum.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/Crypt.h"
#include "framework/net/SessionInfo.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t MaxStringLength = 65536;

}

OutputMessage::OutputMessage()
{
    reset();
}

void OutputMessage::throwBufferFull()
{
    throw stdext::exception("OutputMessage max buffer size reached");
}

void OutputMessage::reset()
{
    // Looked up at each reset, so a reused message starts with the header room that applies now.
    m_maxHeaderSize = MessageBuffer::currentMaxHeaderSize();
    m_headerPos = m_maxHeaderSize;
    m_writer.seek(m_headerPos);
    m_messageSize = 0;
}

void OutputMessage::setBuffer(std::string_view bytes)
{
    reset();
    addBytes(bytes);
}

std::string_view OutputMessage::getBuffer() const
{
    return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
}

template<typename T>
void OutputMessage::addValue(T value)
{
    ensureCapacity(sizeof(T));
    if constexpr (sizeof(T) == 1)
        m_writer.writeU8(value);
    else if constexpr (sizeof(T) == 2)
        m_writer.writeU16(value);
    else if constexpr (sizeof(T) == 4)
        m_writer.writeU32(value);
    else
        m_writer.writeU64(value);
    m_messageSize += sizeof(T);
}

void OutputMessage::addU8(uint8_t value)
{
    addValue(value);
}

void OutputMessage::addU16(uint16_t value)
{
    addValue(value);
}

void OutputMessage::addU32(uint32_t value)
{
    addValue(value);
}

void OutputMessage::addU64(uint64_t value)
{
    addValue(value);
}

void OutputMessage::addString(std::string_view text)
{
    if (text.size() > MaxStringLength)
        throw stdext::exception("string length > {}", MaxStringLength);
    ensureCapacity(2 + text.size());
    m_writer.writeString(text);
    m_messageSize += static_cast<uint32_t>(2 + text.size());
}

void OutputMessage::addBytes(std::string_view bytes)
{
    ensureCapacity(bytes.size());
    m_writer.write(bytes.data(), bytes.size());
    m_messageSize += static_cast<uint32_t>(bytes.size());
}

void OutputMessage::addPaddingBytes(int32_t count, uint8_t fill)
{
    // Without this return, the casts below would turn a negative count into a huge size.
    if (count <= 0)
        return;
    ensureCapacity(static_cast<size_t>(count));
    const size_t at = m_writer.position();
    std::memset(m_buffer.data() + at, fill, static_cast<size_t>(count));
    m_writer.seek(at + static_cast<size_t>(count));
    m_messageSize += static_cast<uint32_t>(count);
}

void OutputMessage::encryptRsa()
{
    // A negative size becomes 0 here instead of wrapping to a huge size_t.
    const size_t size = static_cast<size_t>(std::max(g_crypt.rsaGetSize(), 0));
    const size_t writePos = m_writer.position();
    // The block must lie inside the message: setWritePos can put the write
    // position anywhere.
    if (m_messageSize < size || writePos < m_headerPos + size || writePos > m_headerPos + size_t{m_messageSize})
        throw stdext::exception("insufficient bytes in buffer to encrypt");
    // The block ends at the write position: with a size of 128, the header at 8 and the write
    // position at 140, bytes 12 to 139 are replaced.
    if (!g_crypt.encryptWithPublicKey(m_buffer.data() + writePos - size, size))
        throw stdext::exception("rsa encryption failed");
}

void OutputMessage::setMessageSize(uint16_t size)
{
    // Only the count changes; the write position stays, and the next append still goes there.
    if (size > MessageBuffer::Capacity - m_headerPos)
        throwBufferFull();
    m_messageSize = size;
}

// Prepending

void OutputMessage::ensureHeaderRoom(size_t n) const
{
    // Keeps the subtraction in prepend from wrapping: with 2 bytes of room left, a 4-byte field
    // throws before the header position has moved.
    if (n > m_headerPos)
        throw stdext::exception("OutputMessage header room of {} bytes left, {} needed", m_headerPos, n);
}

template<typename Fill>
void OutputMessage::prepend(size_t n, Fill fill)
{
    ensureHeaderRoom(n);
    m_headerPos = static_cast<uint16_t>(m_headerPos - n);
    // A separate writer, because m_writer's position marks where the next append goes.
    stdext::ByteWriter writer(std::span<uint8_t>(m_buffer), m_headerPos);
    fill(writer);
    m_messageSize += static_cast<uint32_t>(n);
}

void OutputMessage::prependU8(uint8_t value)
{
    prepend(1, [value](stdext::ByteWriter& writer) { writer.writeU8(value); });
}

void OutputMessage::prependU16(uint16_t value)
{
    prepend(2, [value](stdext::ByteWriter& writer) { writer.writeU16(value); });
}

void OutputMessage::prependLength()
{
    // The argument is taken before the field is counted in: a 10-byte message stores 10 and is
    // then 12 bytes long.
    prependU16(static_cast<uint16_t>(m_messageSize));
}

void OutputMessage::prependSequence(uint32_t value)
{
    prepend(4, [value](stdext::ByteWriter& writer) { writer.writeU32(value); });
}

void OutputMessage::prependChecksum()
{
    // Computed before prepend moves the header position, so the sum does not cover its own four
    // bytes.
    const uint32_t checksum = stdext::adler32(m_buffer.data() + m_headerPos, m_messageSize);
    prepend(4, [checksum](stdext::ByteWriter& writer) { writer.writeU32(checksum); });
}

void OutputMessage::prependPadding()
{
    // The count byte is part of the multiple of 8: 13 bytes give 7 - 5 = 2, and 1 + 13 + 2 = 16; 8
    // bytes give 7, and 1 + 8 + 7 = 16.
    const uint8_t padding = static_cast<uint8_t>(7 - m_messageSize % 8);
    // Both parts are checked before either is written.
    ensureCapacity(padding);
    ensureHeaderRoom(1);
    addPaddingBytes(padding, 0);
    prependU8(padding);
}

// A 20-byte message stores (20 - 4) / 8 = 2, and a remainder is dropped; with 3 bytes, -1 / 8
// truncates to 0.
void OutputMessage::prependBlockCount()
{
    // Signed, so that a message shorter than 4 bytes counts no block.
    prependU16(static_cast<uint16_t>((static_cast<int32_t>(m_messageSize) - 4) / 8));
}

uint16_t OutputMessage::getXteaRegion() const
{
    // The old layout has a fixed start, two bytes in front of where the body began, which is where
    // a length prepended first lands. The new layout uses the current header position, so the
    // answer changes with each further prepend.
    if (g_sessionInfo.getClientVersion() < MessageBuffer::BlockLayoutVersion)
        return static_cast<uint16_t>(m_maxHeaderSize - 2);
    return m_headerPos;
}
