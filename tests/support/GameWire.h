#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct z_stream_s;

// The game's wire framing as a server speaks it, written from the format's
// description for the loopback test server, so that the client's framing is
// checked against a second reading of the format and not against itself.
//
// A frame, all values little-endian:
// - byte-count layout: u16 count of the bytes that follow; the u32 sequence
//   number or Adler-32 checksum (of everything after it), when either is used;
//   then the body, or under XTEA the encrypted u16 body length, body and zero
//   bytes up to a multiple of 8.
// - block-count layout: u16 c, with c * 8 + 4 bytes following; the u32
//   sequence or checksum; then a padding count p, the body and p zero bytes
//   (p = 7 - body length mod 8), encrypted under XTEA.
// A compressed body is raw deflate data, flagged by the top bit of the
// sequence word.
namespace gamewire {

using XteaKey = std::array<uint32_t, 4>;

// The published XTEA: 32 cycles, delta 0x9E3779B9, on one block of two words.
void xteaEncipher(uint32_t block[2], const XteaKey& key);
void xteaDecipher(uint32_t block[2], const XteaKey& key);
// Every 8-byte block of the bytes, each taken as two little-endian words.
void xteaEncrypt(uint8_t* bytes, size_t size, const XteaKey& key);
void xteaDecrypt(uint8_t* bytes, size_t size, const XteaKey& key);

uint32_t adler32(std::string_view bytes);

struct WireFormat
{
    enum class Layout { ByteCount, BlockCount };
    enum class Integrity { None, Checksum, Sequence };

    Layout layout = Layout::ByteCount;
    Integrity integrity = Integrity::None;
    std::optional<XteaKey> xtea;
};

enum class Compression {
    None,
    // A complete deflate stream of its own.
    WholeStream,
    // The next piece of the connection's one stream, ended by a sync flush.
    SyncPiece,
    // The same without the 00 00 FF FF the sync flush ends in.
    SyncPieceWithoutTrailer,
};

// Frames that break one rule each; everything else about them is right, the
// checksum included, so that the rule itself is what a reader trips on.
enum class Fault {
    None,
    BadChecksum,
    // A size field of 0, and nothing after it.
    SizeZero,
    // A block count of 8,192 (65,540 bytes), and nothing after it.
    BlockCount8192,
    // Byte-count layout under XTEA: one byte more than whole blocks.
    OddEncryptedLength,
    // Block-count layout under XTEA: a padding count as large as the padded part.
    OversizePadding,
    // Byte-count layout under XTEA: an inner length 1 more than the blocks hold.
    OversizeInnerLength,
    // Byte-count layout under XTEA: an inner length of 65,535, which a 16-bit
    // sum with the 2 bytes of the length field would take for 1.
    WrappingInnerLength,
};

// What a server sends: numbers its frames and keeps the connection's deflate
// stream.
class FrameWriter
{
public:
    FrameWriter();
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    std::string frame(const WireFormat& format, std::string_view body, Compression compression = Compression::None,
                      Fault fault = Fault::None);
    uint32_t nextSequence() const { return m_sequence; }

private:
    std::string compress(std::string_view body, Compression compression);

    uint32_t m_sequence = 0;
    z_stream_s* m_stream;
};

// One frame a client sent, taken apart.
struct DecodedFrame
{
    std::string wire;
    std::string body;
    std::optional<uint32_t> sequence;
    std::optional<uint32_t> checksum;
    bool checksumValid = true;
    // Empty when the frame followed the format.
    std::string problem;
};

// The number of bytes that follow a size field.
size_t bytesAfterSizeField(const WireFormat& format, uint16_t sizeField);
// The whole frame, size field included.
DecodedFrame decodeFrame(const WireFormat& format, std::string_view wire);

// Complete raw deflate data of the bytes, for tests that hand-make bodies.
std::string deflateWhole(std::string_view bytes);
std::string inflateWhole(std::string_view bytes);

std::string u16(uint16_t value);
std::string u32(uint32_t value);

}
