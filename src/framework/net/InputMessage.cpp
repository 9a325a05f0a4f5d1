/*
 * Keeps one message in a fixed buffer, described by its header position, its size counted from
 * there and a bounded reader. Whatever changes the size or the header position sets the reader up
 * again, so that reads stop where the message ends. A frame starts with resetForRead, then
 * reserveHeader; its parts are then appended and read in turn.
 */
#include "framework/net/InputMessage.h"

#include "framework/core/stdext/Checksum.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/Crypt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

[[noreturn]] void throwBufferFull()
{
    throw stdext::exception("InputMessage max buffer size reached");
}

constexpr uint8_t SyncFlushTrailer[] = {0x00, 0x00, 0xFF, 0xFF};

}

InputMessage::InputMessage()
{
    resetForRead();
}

void InputMessage::throwEof()
{
    throw stdext::exception("InputMessage eof reached");
}

// A position past the end is kept as the reader's end plus an excess. With the end at 10 and a
// position of 13, m_skippedPastEnd is 3; once the message grows to 20, the reader stands at 13 and
// the excess is 0.
void InputMessage::fitReaderToMessage()
{
    const size_t position = getReadPos();
    const size_t end = m_headerPos + size_t{m_messageSize};
    m_reader = stdext::ByteReader(std::span<const uint8_t>(m_buffer.data(), end), std::min(position, end));
    m_skippedPastEnd = position > end ? position - end : 0;
}

void InputMessage::resetForRead()
{
    m_maxHeaderSize = MessageBuffer::currentMaxHeaderSize();
    m_headerPos = m_maxHeaderSize;
    m_messageSize = 0;
    m_reader = stdext::ByteReader(std::span<const uint8_t>(m_buffer.data(), m_headerPos), m_headerPos);
    m_skippedPastEnd = 0;
}

// With 8 bytes of room and n = 6 the message starts at 2, so that the body behind the header lands
// at 8.
void InputMessage::reserveHeader(uint16_t n)
{
    if (n > m_maxHeaderSize)
        throw stdext::exception("InputMessage header of {} bytes exceeds the reserved {}", n, m_maxHeaderSize);
    m_headerPos = static_cast<uint16_t>(m_maxHeaderSize - n);
    m_reader = stdext::ByteReader(std::span<const uint8_t>(m_buffer.data(), m_headerPos + size_t{m_messageSize}),
                                  m_headerPos);
    m_skippedPastEnd = 0;
}

void InputMessage::appendBytes(const uint8_t* bytes, size_t n)
{
    const size_t at = getReadPos();
    // The write starts at the read position but the size grows from the message's end, so both
    // must fit. Subtracting on the right keeps a huge n from wrapping the sum.
    if (n > MessageBuffer::Capacity - at || n > MessageBuffer::Capacity - m_headerPos - m_messageSize)
        throwBufferFull();
    if (n > 0)
        std::memcpy(m_buffer.data() + at, bytes, n);
    m_messageSize += static_cast<uint32_t>(n);
    fitReaderToMessage();
}

void InputMessage::appendSyncFlushTrailer()
{
    const size_t end = m_headerPos + size_t{m_messageSize};
    // The size test comes first: a shorter message would have the comparison look at bytes in
    // front of it.
    if (m_messageSize >= sizeof(SyncFlushTrailer) &&
        std::equal(std::begin(SyncFlushTrailer), std::end(SyncFlushTrailer), m_buffer.begin() + end - 4))
        return;
    if (sizeof(SyncFlushTrailer) > MessageBuffer::Capacity - end)
        throwBufferFull();
    std::copy(std::begin(SyncFlushTrailer), std::end(SyncFlushTrailer), m_buffer.begin() + end);
    m_messageSize += sizeof(SyncFlushTrailer);
    fitReaderToMessage();
}

void InputMessage::setMessageSize(uint32_t size)
{
    if (size > MessageBuffer::Capacity - m_headerPos)
        throwBufferFull();
    m_messageSize = size;
    fitReaderToMessage();
}

bool InputMessage::verifyChecksum()
{
    // Reading the checksum moves the reader behind it, so the rest excludes it. The position stays
    // there on a mismatch too.
    const uint32_t stored = getU32();
    const auto rest = m_reader.rest();
    return stored == stdext::adler32(rest.data(), rest.size());
}

std::vector<uint8_t> InputMessage::peekBytes(int32_t n) const
{
    if (n <= 0)
        return {};
    const auto rest = m_reader.rest().first(std::min(static_cast<size_t>(n), m_reader.remaining()));
    return {rest.begin(), rest.end()};
}

void InputMessage::setBuffer(std::string_view bytes)
{
    resetForRead();
    appendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Leaves the position behind the loaded bytes, where a further append would go on.
    m_reader.skip(bytes.size());
}

std::string_view InputMessage::getBuffer() const
{
    return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
}

void InputMessage::setReadPos(size_t position)
{
    m_reader.seek(std::min(position, m_reader.size()));
    m_skippedPastEnd = position - m_reader.position();
}

void InputMessage::skipBytes(uint16_t n)
{
    // In 16 bits the position would wrap around to the header room and
    // read it again as message bytes.
    const size_t target = getReadPos() + n;
    if (target > UINT16_MAX)
        throwEof();
    m_reader.seek(std::min(target, m_reader.size()));
    m_skippedPastEnd = target - m_reader.position();
}

std::string InputMessage::getString()
{
    return std::string(getStringView());
}

double InputMessage::getDecimal()
{
    // Checks all five bytes at once, so that a short message does not lose its precision byte
    // before the throw.
    checkRead(5);
    const uint8_t precision = getU8();
    const uint32_t raw = getU32();
    // The subtraction wraps in 32 bits and the cast makes it signed: 0x7FFFFFFE gives -1. With
    // precision 2, a raw value of 0x7FFFFFFF + 150 reads as 1.5.
    const auto value = static_cast<int32_t>(raw - 0x7FFFFFFFu);
    return value / std::pow(10.0, precision);
}

bool InputMessage::decryptRsa(int32_t n)
{
    if (n < 0)
        throwEof();
    checkRead(static_cast<size_t>(n));
    if (!g_crypt.decryptWithPrivateKey(readPointer(), static_cast<size_t>(n)))
        return false;
    // RSA without padding turns a wrong key into garbage, not an error; the leading zero is the
    // check for that.
    return getU8() == 0;
}
