#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A PNG file read back with libpng's own simplified reader, independent of the
// program's codec: the stored colour layout and the pixels in that layout.
struct DecodedPng
{
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
};

inline std::optional<DecodedPng> decodePng(std::string_view bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    DecodedPng result;
    result.width = image.width;
    result.height = image.height;
    // Read back in the layout the file stores, so nothing is converted.
    result.channels = static_cast<int>(PNG_IMAGE_PIXEL_CHANNELS(image.format));
    result.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}
