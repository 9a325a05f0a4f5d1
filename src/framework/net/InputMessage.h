#pragma once

#include "framework/core/ByteReader.h"
#include "framework/lua/LuaObject.h"
#include "framework/net/MessageBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class InputMessage;
using InputMessagePtr = std::shared_ptr<InputMessage>;

// One received game message, read value by value. The framing writes a frame
// into the buffer (its header fields in the room in front of the body),
// checks, decrypts and inflates it in place, and the parsers then read it.
// Every read is checked against the message: a failed read throws
// "InputMessage eof reached" and leaves the read position where it was.
class InputMessage : public LuaObject
{
public:
    InputMessage();
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;

    // Framing side.
    void resetForRead();
    // Makes the next n bytes appended end exactly at the body position.
    void reserveHeader(uint16_t n);
    // Copies the bytes to the read position and counts them into the message;
    // the read position stays.
    void appendBytes(const uint8_t* bytes, size_t n);
    // Ends the message in the four bytes 00 00 FF FF that a raw inflate needs
    // to finish a sync-flushed stream, unless it already does.
    void appendSyncFlushTrailer();
    // Refuses a size that would reach past the buffer.
    void setMessageSize(uint32_t size);
    void setPaddingCount(uint8_t count) { m_paddingCount = count; }
    uint8_t getPaddingCount() const { return m_paddingCount; }
    uint8_t getHeaderSize() const { return static_cast<uint8_t>(m_maxHeaderSize - m_headerPos); }
    uint8_t getMaxHeaderSize() const { return m_maxHeaderSize; }
    uint16_t getHeaderPos() const { return m_headerPos; }
    size_t getReadPos() const { return m_reader.position() + m_skippedPastEnd; }
    // Goes back (or on) to a position that getReadPos gave for this message.
    void setReadPos(size_t position);
    // Reads the checksum in front of the rest and compares it with the rest's
    // Adler-32.
    bool verifyChecksum();
    // Up to n of the unread bytes, not consumed, for diagnostics.
    std::vector<uint8_t> peekBytes(int32_t n) const;
    // The unread bytes as writable memory, for decryption and inflation in place.
    uint8_t* readPointer() { return m_buffer.data() + m_reader.position(); }

    // Script side.
    void setBuffer(std::string_view bytes);
    std::string_view getBuffer() const;
    // Moves the read position without looking at the message; the next read
    // checks. A skip past the 16-bit range throws and leaves the position.
    void skipBytes(uint16_t n);

    uint8_t getU8() { return static_cast<uint8_t>(read<1>()); }
    uint16_t getU16() { return static_cast<uint16_t>(read<2>()); }
    uint32_t getU32() { return static_cast<uint32_t>(read<4>()); }
    uint64_t getU64() { return read<8>(); }
    int64_t getI64() { return static_cast<int64_t>(read<8>()); }
    // A 16-bit length, then that many bytes; a length past the rest leaves the
    // position in front of the length.
    std::string getString();
    // What getString reads, with its checks, as the message's own bytes: for
    // callers that only look at the text, or copy it into storage they reuse.
    // Valid until the buffer changes.
    std::string_view getStringView()
    {
        checkRead(2);
        const size_t length = m_reader.readU16();
        if (!m_reader.canRead(length)) [[unlikely]] {
            m_reader.seek(m_reader.position() - 2);
            throwEof();
        }
        // The reader runs over the buffer from its start.
        const size_t start = m_reader.position();
        m_reader.seek(start + length);
        return {reinterpret_cast<const char*>(m_buffer.data()) + start, length};
    }
    // Steps over what getString reads, with its checks, making no string:
    // parsers drop many texts and the step is inline.
    void skipString() { getStringView(); }
    // Steps over the next n bytes when the message holds them all; false,
    // with the position left, when it does not. For a run of fixed-size
    // values a parser drops: one check where reading them makes one each.
    bool trySkip(size_t n)
    {
        if (!m_reader.canRead(n))
            return false;
        m_reader.seek(m_reader.position() + n);
        return true;
    }
    // An 8-bit precision p and a 32-bit raw value v read as (v - 0x7FFFFFFF) / 10^p.
    double getDecimal();

    uint8_t peekU8() { return static_cast<uint8_t>(peek<1>()); }
    uint16_t peekU16() { return static_cast<uint16_t>(peek<2>()); }
    uint32_t peekU32() { return static_cast<uint32_t>(peek<4>()); }
    uint64_t peekU64() { return peek<8>(); }

    // Decrypts the next n bytes in place with the private RSA key, then reads
    // one byte: true when it is 0. False, with nothing read, when the
    // decryption fails.
    bool decryptRsa(int32_t n);

    int32_t getReadSize() const { return static_cast<int32_t>(getReadPos()) - m_headerPos; }
    int32_t getUnreadSize() const { return static_cast<int32_t>(m_messageSize) - getReadSize(); }
    uint32_t getMessageSize() const { return m_messageSize; }
    bool eof() const { return getReadSize() >= static_cast<int32_t>(m_messageSize); }

private:
    // The reader ends where the message ends, so its own bounds are the
    // message's; it is set up again whenever the message grows or moves.
    void fitReaderToMessage();
    void checkRead(size_t n) const
    {
        if (!m_reader.canRead(n)) [[unlikely]]
            throwEof();
    }
    [[noreturn]] static void throwEof();

    // The reader repeats the check made here; the compiler folds the two.
    template<size_t Width>
    uint64_t read()
    {
        checkRead(Width);
        if constexpr (Width == 1)
            return m_reader.readU8();
        else if constexpr (Width == 2)
            return m_reader.readU16();
        else if constexpr (Width == 4)
            return m_reader.readU32();
        else
            return m_reader.readU64();
    }
    template<size_t Width>
    uint64_t peek()
    {
        const size_t start = m_reader.position();
        const uint64_t value = read<Width>();
        m_reader.seek(start);
        return value;
    }

    uint8_t m_maxHeaderSize = 0;
    uint16_t m_headerPos = 0;
    // Never more than the capacity minus the header position.
    uint32_t m_messageSize = 0;
    uint8_t m_paddingCount = 0;
    std::array<uint8_t, MessageBuffer::Capacity> m_buffer{};
    // Over the message, from the buffer's start; its position is the read
    // position, unless a skip went past the message's end, by this much.
    stdext::ByteReader m_reader;
    size_t m_skippedPastEnd = 0;
};
