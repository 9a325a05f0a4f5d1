#pragma once

#include "framework/core/ByteWriter.h"
#include "framework/lua/LuaObject.h"
#include "framework/net/MessageBuffer.h"

#include <array>
#include <cstdint>
#include <string_view>

class OutputMessage;
using OutputMessagePtr = std::shared_ptr<OutputMessage>;

// One game message being built. The body is appended behind a header room; the
// framing then prepends its header fields into that room and pads and
// encrypts in place, so that the whole frame leaves from one stretch of the
// buffer. An append or prepend that does not fit throws and changes nothing.
class OutputMessage : public LuaObject
{
public:
    OutputMessage();
    OutputMessage(const OutputMessage&) = delete;
    OutputMessage& operator=(const OutputMessage&) = delete;

    void reset();
    void setBuffer(std::string_view bytes);
    // The message: message-size bytes from the header position.
    std::string_view getBuffer() const;

    void addU8(uint8_t value);
    void addU16(uint16_t value);
    void addU32(uint32_t value);
    void addU64(uint64_t value);
    // A 16-bit length, then the bytes.
    void addString(std::string_view text);
    void addBytes(std::string_view bytes);
    void addPaddingBytes(int32_t count, uint8_t fill);

    // Encrypts the RSA-size bytes in front of the write position in place.
    void encryptRsa();

    uint32_t getMessageSize() const { return m_messageSize; }
    // Refuses a size that would reach past the buffer.
    void setMessageSize(uint16_t size);
    uint32_t getWritePos() const { return static_cast<uint32_t>(m_writer.position()); }
    void setWritePos(uint16_t position) { m_writer.seek(position); }

    // Framing side: each prepend writes its field in front of the message and
    // counts it in; the write position stays.
    uint8_t getMaxHeaderSize() const { return m_maxHeaderSize; }
    uint16_t getHeaderPos() const { return m_headerPos; }
    void prependU8(uint8_t value);
    void prependU16(uint16_t value);
    // The message size as 16 bits: the inner length of the old layout.
    void prependLength();
    void prependSequence(uint32_t value);
    // The Adler-32 of the message as it stands.
    void prependChecksum();
    // Zero bytes up to a multiple of 8 with the count byte in front.
    void prependPadding();
    // The number of whole 8-byte blocks behind the 4 bytes of the size header
    // and padding count.
    void prependBlockCount();
    // Where the encrypted stretch begins.
    uint16_t getXteaRegion() const;
    // The message as writable memory, for encryption in place.
    uint8_t* messagePointer() { return m_buffer.data() + m_headerPos; }

private:
    // Both ends stay inside the buffer: the write position, and the message's
    // end, which setWritePos can leave behind the write position.
    void ensureCapacity(size_t n) const
    {
        if (n > MessageBuffer::Capacity - m_writer.position() ||
            n > MessageBuffer::Capacity - m_headerPos - m_messageSize) [[unlikely]]
            throwBufferFull();
    }
    [[noreturn]] static void throwBufferFull();
    template<typename T>
    void addValue(T value);
    // A prepend of n bytes needs that much header room left.
    void ensureHeaderRoom(size_t n) const;
    // Writes n bytes in front of the message, through fill.
    template<typename Fill>
    void prepend(size_t n, Fill fill);

    uint8_t m_maxHeaderSize = 0;
    uint16_t m_headerPos = 0;
    // Never more than the capacity minus the header position.
    uint32_t m_messageSize = 0;
    std::array<uint8_t, MessageBuffer::Capacity> m_buffer{};
    // Over the whole buffer; its position is the write position.
    stdext::ByteWriter m_writer{std::span<uint8_t>(m_buffer)};
};
