#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes BMP files from the format's description: a 14-byte file header ("BM",
// file size, two reserved words, pixel data offset), an information header
// (its size, width, height, planes, bits per pixel, compression, image size,
// resolutions, palette counts; with BI_BITFIELDS the red, green and blue masks
// follow at byte 54), then rows padded to four bytes, bottom row first unless
// the height is negative. Pixels are given top row first as R, G, B, A.
struct BmpLayout
{
    int32_t width = 1;
    // Negative: rows stored top-down.
    int32_t height = 1;
    uint16_t bitsPerPixel = 32;
    // 0 BI_RGB, 3 BI_BITFIELDS.
    uint32_t compression = 0;
    // With BI_BITFIELDS: red, green, blue.
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // Where the pixels start; none puts them right after the headers.
    std::optional<uint32_t> pixelOffset;
};

inline void bmpPutU16(std::string& out, size_t at, uint16_t value)
{
    out[at] = static_cast<char>(value);
    out[at + 1] = static_cast<char>(value >> 8);
}

inline void bmpPutU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string bmpFile(const BmpLayout& layout, const std::vector<uint8_t>& rgba)
{
    const uint32_t headers = layout.compression == 3 ? 66 : 54;
    const uint32_t offset = layout.pixelOffset.value_or(headers);
    const uint32_t rows = static_cast<uint32_t>(layout.height < 0 ? -layout.height : layout.height);
    const uint32_t bytesPerPixel = layout.bitsPerPixel / 8u;
    const uint32_t stride = (bytesPerPixel * static_cast<uint32_t>(layout.width) + 3) / 4 * 4;
    std::string out(std::max(offset, headers) + stride * rows, '\0');
    out[0] = 'B';
    out[1] = 'M';
    bmpPutU32(out, 2, static_cast<uint32_t>(out.size()));
    bmpPutU32(out, 10, offset);
    bmpPutU32(out, 14, headers - 14);
    bmpPutU32(out, 18, static_cast<uint32_t>(layout.width));
    bmpPutU32(out, 22, static_cast<uint32_t>(layout.height));
    bmpPutU16(out, 26, 1);
    bmpPutU16(out, 28, layout.bitsPerPixel);
    bmpPutU32(out, 30, layout.compression);
    bmpPutU32(out, 34, stride * rows);
    if (layout.compression == 3) {
        for (int i = 0; i < 3; ++i)
            bmpPutU32(out, 54 + 4 * i, layout.masks[i]);
    }
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t stored = layout.height < 0 ? row : rows - 1 - row;
        for (uint32_t x = 0; x < static_cast<uint32_t>(layout.width); ++x) {
            const uint8_t* pixel = rgba.data() + (static_cast<size_t>(row) * layout.width + x) * 4;
            const size_t at = offset + static_cast<size_t>(stored) * stride + x * bytesPerPixel;
            if (layout.compression == 3) {
                // Each channel placed where its mask says, alpha in what the masks leave.
                uint32_t value = 0;
                const uint32_t alphaMask = ~(layout.masks[0] | layout.masks[1] | layout.masks[2]);
                const uint32_t channels[4] = {layout.masks[0], layout.masks[1], layout.masks[2], alphaMask};
                for (int c = 0; c < 4; ++c) {
                    if (channels[c] != 0)
                        value |= (uint32_t{pixel[c]} << __builtin_ctz(channels[c])) & channels[c];
                }
                bmpPutU32(out, at, value);
                continue;
            }
            out[at] = static_cast<char>(pixel[2]);
            out[at + 1] = static_cast<char>(pixel[1]);
            out[at + 2] = static_cast<char>(pixel[0]);
            if (bytesPerPixel == 4)
                out[at + 3] = static_cast<char>(pixel[3]);
        }
    }
    return out;
}
