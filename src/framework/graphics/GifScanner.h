#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What a walk over a GIF file's blocks finds before any pixel is decoded: how
// many frames it holds and how often it asks to be played.
struct GifAnimationInfo
{
    int32_t frameCount = 0;
    // Complete passes; 0 = for ever. A file without a looping extension plays once.
    uint16_t loopCount = 1;
};

// Counts the image descriptors and reads the looping extension (NETSCAPE2.0 or
// ANIMEXTS1.0). Nothing when a block is unknown or cut; running out of bytes
// between blocks ends the count.
std::optional<GifAnimationInfo> scanGifAnimation(std::span<const uint8_t> file);
