/*
 * Walks the block structure of a GIF without decompressing any pixels, to learn its frame count
 * and number of passes. scanGifAnimation reads the byte that opens each block and steps over its
 * contents, using colorTableBytes for the palettes and skipGifSubBlocks for the data chains. A
 * single reader carries the position, so each branch must leave it exactly at the start of the
 * next block.
 */
#include "framework/graphics/GifScanner.h"

#include "framework/core/ByteReader.h"

#include <algorithm>
#include <string_view>

namespace {

// The signature and the logical screen descriptor.
constexpr size_t HeaderBytes = 13;
constexpr uint8_t Trailer = 0x3B;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t ApplicationLabel = 0xFF;

size_t colorTableBytes(uint8_t flags)
{
    // The top bit says whether there is a table, the low three bits its size: flags of 0x87 give 3
    // << 8 = 768 bytes, which is 256 colours of three bytes.
    return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
}

// A chain of sub-blocks, each a length byte and that many bytes, ending with a
// length of 0.
bool skipGifSubBlocks(stdext::ByteReader& reader)
{
    while (!reader.atEnd()) {
        const uint8_t length = reader.readU8();
        if (length == 0)
            return true;
        if (!reader.canRead(length))
            return false;
        reader.skip(length);
    }
    return false;
}

// The repeat count of a looping extension, when the application block at the
// reader is one; the reader stays where it was.
std::optional<uint16_t> loopCountOf(const stdext::ByteReader& reader)
{
    // Twelve bytes are the length byte, which must be 11, and the 11 characters of the name.
    if (!reader.canRead(12) || reader.rest()[0] != 11)
        return std::nullopt;
    const std::span<const uint8_t> rest = reader.rest();
    const std::string_view application(reinterpret_cast<const char*>(rest.data() + 1), 11);
    if (application != "NETSCAPE2.0" && application != "ANIMEXTS1.0")
        return std::nullopt;
    stdext::ByteReader subBlock(rest, 12);
    if (!subBlock.canRead(4) || subBlock.readU8() != 3 || subBlock.readU8() != 1)
        return std::nullopt;
    const uint16_t repeats = subBlock.readU16();
    // The file stores repeats after the first pass: 4 becomes 5 passes, and 65535 stays 65535
    // instead of wrapping to 0, which means for ever.
    return repeats == 0 ? 0 : static_cast<uint16_t>(std::min(repeats + 1, 65535));
}

}

std::optional<GifAnimationInfo> scanGifAnimation(std::span<const uint8_t> file)
{
    if (file.size() < HeaderBytes)
        return std::nullopt;
    stdext::ByteReader reader(file, HeaderBytes);
    GifAnimationInfo info;
    const size_t globalTable = colorTableBytes(file[10]);
    if (!reader.canRead(globalTable))
        return info;
    reader.skip(globalTable);

    while (!reader.atEnd()) {
        const uint8_t block = reader.readU8();
        if (block == Trailer)
            return info;
        if (block == ExtensionIntroducer) {
            if (reader.atEnd())
                return std::nullopt;
            const uint8_t label = reader.readU8();
            if (label == ApplicationLabel) {
                // The reader has not moved, so the skip below passes over the same block. With
                // several looping extensions the last one counts.
                if (const auto loops = loopCountOf(reader))
                    info.loopCount = *loops;
            }
            if (!skipGifSubBlocks(reader))
                return std::nullopt;
        } else if (block == ImageSeparator) {
            // The descriptor has nine bytes after its separator, the last of them the flags.
            if (reader.remaining() <= 8)
                return std::nullopt;
            const uint8_t flags = reader.rest()[8];
            reader.skip(9);
            const size_t localTable = colorTableBytes(flags);
            if (!reader.canRead(localTable))
                return std::nullopt;
            reader.skip(localTable);
            if (reader.atEnd())
                return std::nullopt;
            // The LZW minimum code size, a single byte ahead of the data chain.
            reader.skip(1);
            if (!skipGifSubBlocks(reader))
                return std::nullopt;
            // Counted only once the whole data chain has been passed.
            ++info.frameCount;
        } else {
            return std::nullopt;
        }
    }
    return info;
}
