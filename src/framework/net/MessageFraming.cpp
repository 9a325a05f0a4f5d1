/*
 * Wraps an outgoing message in place from the inside out: padding or inner length, XTEA, sequence
 * number or checksum, outer size. Received frames are undone in the opposite order by beginFrame,
 * readSizeField and readBody, called in that order on one message. The flags and the client
 * version must not change between those calls, since the first reserves room for exactly the
 * fields the others read. Inflating a compressed body is left to the caller.
 */
#include "framework/net/MessageFraming.h"

#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"
#include "framework/net/MessageBuffer.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/SessionInfo.h"

#include <string>

namespace {

// In a received sequence word, the flag of a compressed body.
constexpr uint32_t CompressedFlag = 0x80000000;
constexpr uint32_t MaxFrameSize = 65535;

bool isBlockLayout()
{
    return g_sessionInfo.getClientVersion() >= MessageBuffer::BlockLayoutVersion;
}

std::string hexBytes(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes)
        text += fmt::format("{:02X} ", static_cast<uint8_t>(byte));
    return text;
}

}

// Sending

void MessageFraming::frame(OutputMessage& message)
{
    const bool blockLayout = isBlockLayout();
    if (blockLayout)
        message.prependPadding();
    if (m_xteaEnabled)
        encryptXtea(message);
    // Goes on after the encryption, as the receiver reads it before decrypting. A sequence number
    // takes the place of the checksum, even when both are enabled.
    if (m_sequencedPackets)
        message.prependSequence(m_sendSequence++);
    else if (m_checksumEnabled)
        message.prependChecksum();
    if (blockLayout)
        message.prependBlockCount();
    else
        message.prependLength();
}

void MessageFraming::encryptXtea(OutputMessage& message) const
{
    // The inner length is encrypted with the body and must precede the filling, because it tells
    // the receiver where the filling starts.
    if (!isBlockLayout())
        message.prependLength();
    const uint32_t size = message.getMessageSize();
    // XTEA works on blocks of 8 bytes: a size of 13 gets 3 zero bytes. The size is asked for again
    // below because of them.
    if (size % 8 != 0)
        message.addPaddingBytes(static_cast<int32_t>(8 - size % 8), 0);
    uint8_t* region = message.messagePointer() + (message.getXteaRegion() - message.getHeaderPos());
    m_cipher.encrypt(region, message.getMessageSize());
}

// Receiving

void MessageFraming::beginFrame(InputMessage& message) const
{
    // Sequence or checksum with XTEA makes 2 + 4 + 2 = 8 bytes in the old layout, and 2 + 4 + 1 =
    // 7 in the block layout: exactly the room maxHeaderSizeFor grants.
    uint16_t headerSize = 2;
    if (m_sequencedPackets || m_checksumEnabled)
        headerSize += 4;
    if (isBlockLayout())
        headerSize += 1;
    else if (m_xteaEnabled)
        headerSize += 2;
    message.resetForRead();
    message.reserveHeader(headerSize);
}

uint32_t MessageFraming::readSizeField(InputMessage& message, const uint8_t* bytes) const
{
    message.appendBytes(bytes, 2);
    // Taken from where it came from: reading back the bytes just copied would
    // wait for the copy to land.
    const uint32_t field = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
    // appendBytes writes at the read position, so without this step the body would overwrite the
    // size field.
    message.skipBytes(2);
    // A count of 3 means three 8-byte blocks and 4 more bytes, 28 in all. The largest count
    // accepted is 8191, for 65532 bytes.
    const uint32_t size = isBlockLayout() ? field * 8 + 4 : field;
    if (size == 0 || size > MaxFrameSize) {
        g_logger.error("invalid packet size = {}", size);
        return 0;
    }
    return size;
}

MessageFraming::Body MessageFraming::readBody(InputMessage& message, const uint8_t* bytes, size_t count) const
{
    message.appendBytes(bytes, count);
    bool compressed = false;
    if (m_sequencedPackets) {
        // Only the flag counts: any numbering is accepted.
        compressed = (message.getU32() & CompressedFlag) != 0;
    } else if (m_checksumEnabled && !message.verifyChecksum()) {
        g_logger.traceError("got a network message with invalid checksum, header: {}, size: {}",
                            hexBytes(message.getBuffer().substr(0, message.getHeaderSize())), message.getMessageSize());
        return Body::Dropped;
    }
    if (m_xteaEnabled && !decryptXtea(message)) {
        g_logger.traceError("failed to decrypt message");
        return Body::Dropped;
    }
    return compressed ? Body::Compressed : Body::Plain;
}

bool MessageFraming::decryptXtea(InputMessage& message) const
{
    const int32_t size = message.getUnreadSize();
    // A size of 0 passes this test; the read of the padding count or inner length then throws.
    if (size % 8 != 0) {
        g_logger.traceError("invalid encrypted network message");
        return false;
    }
    m_cipher.decrypt(message.readPointer(), static_cast<size_t>(size));

    if (isBlockLayout()) {
        const uint8_t padding = message.getU8();
        // The padding must lie inside what was decrypted, behind its count.
        if (padding > size - 1) {
            g_logger.traceError("invalid decrypted network message");
            return false;
        }
        message.setPaddingCount(padding);
        // With a header of 7, 24 decrypted bytes and 5 of padding, the size becomes 25, which
        // leaves 18 bytes of body behind the count.
        message.setMessageSize(message.getHeaderSize() + static_cast<uint32_t>(size) - padding - 1);
        return true;
    }
    // Compared without 16-bit wrapping: an inner length near 65535 is no
    // short one.
    const uint32_t innerLength = message.getU16();
    const uint32_t decrypted = innerLength + 2;
    if (decrypted > static_cast<uint32_t>(size)) {
        g_logger.traceError("invalid decrypted network message");
        return false;
    }
    // Cuts off the filling: an inner length of 10 in 16 decrypted bytes uses 12, so a message of
    // 22 shrinks to 18.
    message.setMessageSize(message.getMessageSize() - (static_cast<uint32_t>(size) - decrypted));
    return true;
}
