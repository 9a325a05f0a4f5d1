#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/BmpWriter.h"
#include "support/LzmaFixture.h"

// Writes sprite-sheet files from the format's description: zero padding, a
// non-zero marker byte, 4 reserved bytes, a size in 7-bit groups (high bit on
// all but the last), the LZMA properties byte, the u32 dictionary size, 8
// bytes of uncompressed size, then raw LZMA1 data of a BMP picture of 384 x
// 384 pixels of 4 bytes (B, G, R, A), bottom row first.
struct SheetFileOptions
{
    int padding = 3;
    uint8_t properties = 93; // lc 3, lp 0, pb 2
    uint32_t dictionarySize = 1u << 16;
    // Written into the header; the data are compressed with dictionarySize
    // unless this is larger than the encoder accepts.
    std::optional<uint32_t> headerDictionarySize;
    std::optional<uint8_t> headerProperties;
    bool endMarker = true;
    uint32_t sizeField = 600'000;
};

namespace sheet_file {

constexpr int Side = 384;

// The sheet picture as a BMP file; pixels top row first, R, G, B, A.
inline std::string bitmap(const std::vector<uint8_t>& rgba, uint32_t pixelOffset = 122)
{
    BmpLayout layout;
    layout.width = Side;
    layout.height = Side;
    layout.bitsPerPixel = 32;
    layout.pixelOffset = pixelOffset;
    return bmpFile(layout, rgba);
}

inline std::string file(const std::string& bitmapBytes, const SheetFileOptions& options = {})
{
    std::string out(static_cast<size_t>(options.padding), '\0');
    out.push_back('\x70');
    out.append("\x01\x02\x03\x04", 4);
    for (uint32_t size = options.sizeField;; size >>= 7) {
        if (size < 0x80) {
            out.push_back(static_cast<char>(size));
            break;
        }
        out.push_back(static_cast<char>((size & 0x7F) | 0x80));
    }
    out.push_back(static_cast<char>(options.headerProperties.value_or(options.properties)));
    const uint32_t dictionary = options.headerDictionarySize.value_or(options.dictionarySize);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(dictionary >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(i < 4 ? bitmapBytes.size() >> (8 * i) : 0));
    return out + lzma_fixture::rawLzma1(bitmapBytes, options.properties, options.dictionarySize, options.endMarker);
}

}
