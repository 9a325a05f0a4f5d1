#pragma once

#include "framework/net/Xtea.h"

#include <cstddef>
#include <cstdint>

class InputMessage;
class OutputMessage;

// The game's wire framing of one connection, both ways, in place in the
// message buffers. Its three switches only turn on. The layout follows the
// session's client version, looked up at each step: below 1405 a byte count
// and, under XTEA, an inner length; from 1405 a block count and a padding
// byte.
//
// A frame: the size field (u16), then the sequence number or the checksum
// (u32, when either is on), then the body: under XTEA encrypted with its inner
// length or padding count, in the new layout padded to whole blocks.
class MessageFraming
{
public:
    enum class Body { Dropped, Plain, Compressed };

    void enableChecksum() { m_checksumEnabled = true; }
    void enableSequencedPackets() { m_sequencedPackets = true; }
    void enableXteaEncryption() { m_xteaEnabled = true; }
    bool isChecksumEnabled() const { return m_checksumEnabled; }
    bool isSequencedPackets() const { return m_sequencedPackets; }
    bool isXteaEnabled() const { return m_xteaEnabled; }

    void setXteaKey(const XteaKey& key) { m_cipher = XteaCipher(key); }
    const XteaKey& getXteaKey() const { return m_cipher.key(); }

    // The number the next sequenced frame carries.
    uint32_t getSendSequence() const { return m_sendSequence; }

    // Frames the message in place: padding, encryption, sequence number or
    // checksum, size field. The frame is then the message's buffer.
    void frame(OutputMessage& message);

    // Receiving: prepares the message for the next frame so that, once the
    // header fields are read, the read position is at the body.
    void beginFrame(InputMessage& message) const;
    // Takes the two bytes of the size field; returns the number of bytes that
    // follow, or 0, with the failure logged, when that is out of range.
    uint32_t readSizeField(InputMessage& message, const uint8_t* bytes) const;
    // Takes the rest of the frame and checks, decrypts and unpads it. Failures
    // are logged; a malformed message throws from the message's reads.
    Body readBody(InputMessage& message, const uint8_t* bytes, size_t count) const;

private:
    void encryptXtea(OutputMessage& message) const;
    bool decryptXtea(InputMessage& message) const;

    bool m_checksumEnabled = false;
    bool m_sequencedPackets = false;
    bool m_xteaEnabled = false;
    uint32_t m_sendSequence = 0;
    XteaCipher m_cipher;
};
