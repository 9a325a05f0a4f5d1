#pragma once

// JPEG files made with stb_image_write (its implementation is compiled in
// StbImageWrite.c, linked by the suites that need it).

#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

// A baseline JPEG of width x height RGB pixels at the given quality (1..100).
inline std::string jpegOf(int width, int height, const std::vector<uint8_t>& rgb, int quality = 95)
{
    std::string out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
        &out, width, height, 3, rgb.data(), quality);
    return out;
}
