#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>

// The PNG codec between a byte stream and raw 8-bit pixel data, over libpng.
// It knows nothing of files or textures.

// What stops an encode or decode inside the codec; the encoder's callers see
// it only wrapped in a stdext::exception.
class PngError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes one PNG image of width x height pixels of channels bytes each (1 grey,
// 2 grey with alpha, 3 RGB, 4 RGBA), rows top to bottom. Throws
// stdext::exception "failed to save PNG: {}" with the reason on any failure.
void savePNG(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels);
