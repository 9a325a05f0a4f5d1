/*
 * Builds frames from message bodies and takes them apart again, with the XTEA, Adler-32 and raw
 * deflate steps both directions need. FrameWriter::frame() compresses, pads, encrypts, then puts
 * the integrity word and the size in front. decodeFrame() walks back from the size to the body but
 * does not inflate it. A FrameWriter carries its sequence number and deflate stream from one call
 * to the next, so frames must reach the reader in the order they were built; the other functions
 * keep no state.
 */
#include "support/GameWire.h"

#include <stdexcept>

#include <zlib.h>

namespace gamewire {

namespace {

constexpr uint32_t Delta = 0x9E3779B9;
constexpr uint32_t CompressedFlag = 0x80000000;

// Each byte is widened to 32 bits before its shift, so a high top byte never lands in the sign bit
// of an int.
uint32_t readU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void writeU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Needs at least two bytes; decodeFrame() checks the size before each call.
uint16_t readU16(std::string_view bytes)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8);
}

uint8_t* bytesOf(std::string& text)
{
    return reinterpret_cast<uint8_t*>(text.data());
}

// Feeds the whole input through the stream and collects the output in 4096-byte chunks. A
// completely filled chunk may mean more output is waiting, so the loop ends only when a chunk has
// room left.
std::string runDeflate(z_stream& stream, std::string_view input, int flush)
{
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    std::string output;
    char chunk[4096];
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        // Z_BUF_ERROR is let through: it only says there was nothing more to do, as when the
        // previous output ended exactly at a chunk's end.
        if (deflate(&stream, flush) == Z_STREAM_ERROR)
            throw std::runtime_error("deflate failed");
        output.append(chunk, sizeof(chunk) - stream.avail_out);
    } while (stream.avail_out == 0);
    return output;
}

void initRawDeflate(z_stream& stream)
{
    // Zeroed allocator fields make zlib use its default allocation functions.
    stream = {};
    // Negative window bits select raw deflate, without zlib header or trailer; inflateWhole() has
    // to use the same form.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
}

}

// XTEA

void xteaEncipher(uint32_t block[2], const XteaKey& key)
{
    uint32_t v0 = block[0], v1 = block[1], sum = 0;
    for (int i = 0; i < 32; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
        sum += Delta;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void xteaDecipher(uint32_t block[2], const XteaKey& key)
{
    // The sum starts where enciphering left it, 32 * Delta modulo 2^32 = 0xC6EF3720, and each
    // round undoes v1 before v0, the reverse of the enciphering order.
    uint32_t v0 = block[0], v1 = block[1], sum = Delta * 32;
    for (int i = 0; i < 32; ++i) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= Delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    block[0] = v0;
    block[1] = v1;
}

namespace {

// Works in place, each block independent of the others. A tail shorter than 8 bytes is left as it
// is, so callers pad first.
template<typename Cipher>
void eachBlock(uint8_t* bytes, size_t size, const XteaKey& key, Cipher cipher)
{
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint32_t block[2] = {readU32(bytes + at), readU32(bytes + at + 4)};
        cipher(block, key);
        writeU32(bytes + at, block[0]);
        writeU32(bytes + at + 4, block[1]);
    }
}

}

void xteaEncrypt(uint8_t* bytes, size_t size, const XteaKey& key)
{
    eachBlock(bytes, size, key, [](uint32_t block[2], const XteaKey& k) { xteaEncipher(block, k); });
}

void xteaDecrypt(uint8_t* bytes, size_t size, const XteaKey& key)
{
    eachBlock(bytes, size, key, [](uint32_t block[2], const XteaKey& k) { xteaDecipher(block, k); });
}

uint32_t adler32(std::string_view bytes)
{
    // Adler-32 as its definition has it: two sums modulo 65521.
    uint32_t a = 1, b = 0;
    for (const char c : bytes) {
        // Reducing at every step keeps both sums below 65521, so each fits its 16-bit half of the
        // result. For the single byte 'a' (97), a and b both become 98, giving 0x00620062; empty
        // input gives 1.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::string u16(uint16_t value)
{
    // The braces build the string from two chars, so zero bytes are kept; a C string would stop at
    // them.
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string u32(uint32_t value)
{
    return u16(static_cast<uint16_t>(value)) + u16(static_cast<uint16_t>(value >> 16));
}

// Sending

FrameWriter::FrameWriter() : m_stream(new z_stream)
{
    initRawDeflate(*m_stream);
}

FrameWriter::~FrameWriter()
{
    deflateEnd(m_stream);
    delete m_stream;
}

// Only the sync pieces use the connection's stream. A later piece can refer back to data in
// earlier ones, so a reader has to inflate them in order with one stream.
std::string FrameWriter::compress(std::string_view body, Compression compression)
{
    switch (compression) {
        case Compression::None: return std::string(body);
        case Compression::WholeStream: return deflateWhole(body);
        case Compression::SyncPiece: return runDeflate(*m_stream, body, Z_SYNC_FLUSH);
        case Compression::SyncPieceWithoutTrailer: {
            std::string piece = runDeflate(*m_stream, body, Z_SYNC_FLUSH);
            // The explicit length 4 is needed because the literal begins with zero bytes.
            if (piece.size() < 4 || piece.substr(piece.size() - 4) != std::string("\0\0\xFF\xFF", 4))
                throw std::runtime_error("a sync flush that does not end in its trailer");
            piece.resize(piece.size() - 4);
            return piece;
        }
    }
    return std::string(body);
}

std::string FrameWriter::frame(const WireFormat& format, std::string_view body, Compression compression, Fault fault)
{
    // These two faults return before the body is compressed, so they use up no sequence number and
    // leave the deflate stream untouched.
    if (fault == Fault::SizeZero)
        return u16(0);
    if (fault == Fault::BlockCount8192)
        return u16(8192);

    const bool byteCount = format.layout == WireFormat::Layout::ByteCount;
    std::string payload = compress(body, compression);

    if (byteCount && format.xtea) {
        // The length is taken after compression and before padding, so it counts the bytes the
        // reader should keep. A 10-byte payload becomes 12 with its length field, then 16 with 4
        // zero bytes.
        uint16_t innerLength = static_cast<uint16_t>(payload.size());
        payload.insert(0, 2, '\0');
        payload.append((8 - payload.size() % 8) % 8, '\0');
        // Two bytes of the padded payload are the length field, so size - 2 is the largest length
        // that fits and size - 1 is one too many.
        if (fault == Fault::OversizeInnerLength)
            innerLength = static_cast<uint16_t>(payload.size() - 1);
        if (fault == Fault::WrappingInnerLength)
            innerLength = 0xFFFF;
        payload[0] = static_cast<char>(innerLength & 0xFF);
        payload[1] = static_cast<char>(innerLength >> 8);
    } else if (!byteCount) {
        // The count byte itself fills the eighth place: a 10-byte payload gets 5 zeros, and 1 + 10
        // + 5 = 16. An empty one gets 7.
        uint8_t padding = static_cast<uint8_t>(7 - payload.size() % 8);
        payload.append(padding, '\0');
        if (fault == Fault::OversizePadding)
            padding = static_cast<uint8_t>(payload.size() + 1);
        payload.insert(payload.begin(), static_cast<char>(padding));
    }
    // Encryption comes before the integrity word because the checksum covers the encrypted bytes.
    // The odd byte is also added before it, so the checksum still matches.
    if (format.xtea)
        xteaEncrypt(bytesOf(payload), payload.size(), *format.xtea);
    if (fault == Fault::OddEncryptedLength)
        payload.push_back('\x5A');

    std::string prefix;
    if (format.integrity == WireFormat::Integrity::Sequence) {
        uint32_t word = m_sequence++;
        if (compression != Compression::None)
            word |= CompressedFlag;
        prefix = u32(word);
    } else if (format.integrity == WireFormat::Integrity::Checksum) {
        uint32_t checksum = adler32(payload);
        if (fault == Fault::BadChecksum)
            checksum ^= 0x00010000;
        prefix = u32(checksum);
    }

    const size_t following = prefix.size() + payload.size();
    // The 4 bytes taken off are the integrity word, which the block count leaves out: 4 + 16 bytes
    // following give a count of 2.
    const size_t sizeField = byteCount ? following : (following - 4) / 8;
    return u16(static_cast<uint16_t>(sizeField)) + prefix + payload;
}

// Receiving

size_t bytesAfterSizeField(const WireFormat& format, uint16_t sizeField)
{
    return format.layout == WireFormat::Layout::ByteCount ? sizeField : size_t{sizeField} * 8 + 4;
}

// On a structural error it returns early with the problem set and whatever was read so far. A
// wrong checksum is no problem text: it only clears checksumValid, and decoding goes on.
DecodedFrame decodeFrame(const WireFormat& format, std::string_view wire)
{
    DecodedFrame frame;
    frame.wire = std::string(wire);
    if (wire.size() < 2) {
        frame.problem = "no size field";
        return frame;
    }
    std::string rest(wire.substr(2));
    if (rest.size() != bytesAfterSizeField(format, readU16(wire))) {
        frame.problem = "size field does not match the frame";
        return frame;
    }
    if (format.integrity != WireFormat::Integrity::None) {
        if (rest.size() < 4) {
            frame.problem = "no room for the sequence or checksum";
            return frame;
        }
        const uint32_t word = readU32(bytesOf(rest));
        rest.erase(0, 4);
        if (format.integrity == WireFormat::Integrity::Sequence) {
            // The word is kept whole, so a compressed frame shows its flag in the top bit.
            frame.sequence = word;
        } else {
            frame.checksum = word;
            frame.checksumValid = word == adler32(rest);
        }
    }
    if (format.xtea) {
        if (rest.size() % 8 != 0) {
            frame.problem = "encrypted part is no whole number of blocks";
            return frame;
        }
        xteaDecrypt(bytesOf(rest), rest.size(), *format.xtea);
    }
    if (format.layout == WireFormat::Layout::ByteCount) {
        if (!format.xtea) {
            frame.body = rest;
            return frame;
        }
        // The sum is done in size_t, so an inner length of 65535 gives 65537 and is rejected
        // instead of wrapping to 1.
        if (rest.size() < 2 || size_t{readU16(rest)} + 2 > rest.size()) {
            frame.problem = "inner length past the encrypted part";
            return frame;
        }
        frame.body = rest.substr(2, readU16(rest));
        return frame;
    }
    // The count does not include its own byte, hence the extra 1; a count equal to the size of the
    // padded part is already too large.
    if (rest.empty() || static_cast<uint8_t>(rest[0]) + size_t{1} > rest.size()) {
        frame.problem = "padding count past the padded part";
        return frame;
    }
    const size_t padding = static_cast<uint8_t>(rest[0]);
    // With a padding of 0 the search starts at the end and finds nothing. Non-zero padding is
    // reported, but the body is still filled in.
    if (rest.find_first_not_of('\0', rest.size() - padding) != std::string::npos)
        frame.problem = "padding bytes are not zero";
    frame.body = rest.substr(1, rest.size() - 1 - padding);
    return frame;
}

std::string deflateWhole(std::string_view bytes)
{
    z_stream stream;
    initRawDeflate(stream);
    std::string output = runDeflate(stream, bytes, Z_FINISH);
    deflateEnd(&stream);
    return output;
}

std::string inflateWhole(std::string_view bytes)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string output;
    char chunk[4096];
    int result;
    // Continues only while a chunk comes back full. Input that stops early leaves a result other
    // than Z_STREAM_END, which throws once the stream has been released.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        output.append(chunk, sizeof(chunk) - stream.avail_out);
    } while (result == Z_OK && stream.avail_out == 0);
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("not one complete deflate stream");
    return output;
}

}
