#pragma once

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>

// The PNG codec between a byte stream and raw 8-bit pixel data, over libpng,
// animated PNG included. It knows nothing of files or textures.

// What stops an encode or decode inside the codec; the decoder reports it only
// by its result, the encoder's callers see it wrapped in a stdext::exception.
class PngError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct FreeDeleter
{
    void operator()(void* block) const { std::free(block); }
};
template<typename T>
using MallocBuffer = std::unique_ptr<T[], FreeDeleter>;

// A decoded PNG: every stored frame as width x height x 4 bytes (R, G, B, A,
// rows top to bottom), one after another. An animated file stores its hidden
// default image first when it has one; delays hold one time in milliseconds per
// animation frame.
struct PngImage
{
    MallocBuffer<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t firstFrameHidden = 0;
    uint32_t frameCount = 0;
    uint8_t channels = 0;
    uint8_t colorType = 0;
    // Animation frames the file announces (1 for a still image).
    uint32_t numFrames = 0;
    // Loop count the file announces; 0 = for ever (0 for a still image).
    uint32_t numPlays = 0;
    MallocBuffer<uint16_t> delays;

    // What an animation shows: the stored frames after a hidden default image,
    // no more than the file announces. A file whose only stored frame is
    // hidden shows that one.
    uint32_t firstShownFrame() const { return firstFrameHidden < frameCount ? firstFrameHidden : 0; }
    uint32_t shownFrameCount() const
    {
        const uint32_t usable = firstFrameHidden < frameCount ? frameCount - firstFrameHidden : 0;
        return usable < numFrames ? usable : numFrames;
    }
    // The pixels of stored frame `index`.
    const uint8_t* framePixels(uint32_t index) const
    {
        return pixels.get() + size_t{index} * width * height * channels;
    }
};

// The most decoded bytes one file may ask for, all frames together.
inline constexpr size_t MaxPngDecodedBytes = size_t{256} << 20;

// Decodes a PNG or animated PNG: 0 on success, -1 on any failure with out left
// all zero. Never throws.
int loadPNG(std::span<const uint8_t> bytes, PngImage& out) noexcept;
int loadPNG(std::istream& stream, PngImage& out) noexcept;

// Writes one PNG image of width x height pixels of channels bytes each (1 grey,
// 2 grey with alpha, 3 RGB, 4 RGBA), rows top to bottom. Throws
// stdext::exception "failed to save PNG: {}" with the reason on any failure.
void savePNG(std::ostream& stream, uint32_t width, uint32_t height, int channels, const uint8_t* pixels);
