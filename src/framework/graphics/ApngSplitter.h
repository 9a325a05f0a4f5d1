#pragma once

#include <cstdint>
#include <span>
#include <vector>

// libpng reads still PNG files only. An animated PNG is taken apart here, chunk
// by chunk, and each of its frames is rebuilt as a still PNG of its own that
// libpng can decode.

enum class ApngDispose : uint8_t { None = 0, Background = 1, Previous = 2 };
enum class ApngBlend : uint8_t { Source = 0, Over = 1 };

// A frame's region of the canvas, its delay as a fraction of a second and what
// happens to the canvas before and after it. Dispose and blend keep the file's
// values; values beyond the known ones act as None and Source.
struct ApngFrameControl
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNumerator = 0;
    uint16_t delayDenominator = 100;
    uint8_t dispose = 0;
    uint8_t blend = 0;
};

// Compressed image data inside the file: an IDAT payload, or an fdAT payload
// past its sequence number, with the CRC the bytes have as an IDAT chunk.
struct ApngDataChunk
{
    std::span<const uint8_t> data;
    uint32_t idatCrc = 0;
};

struct ApngFrameSource
{
    // False only for a hidden default image, which covers the whole canvas.
    bool hasControl = false;
    ApngFrameControl control;
    std::vector<ApngDataChunk> data;
};

// What the chunk walk found. The spans point into the walked bytes.
struct ApngLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<const uint8_t> header;
    bool animated = false;
    uint32_t numFrames = 0;
    uint32_t numPlays = 0;
    bool firstFrameHidden = false;
    // Whole chunks every frame shares: palette, transparency and colour.
    std::vector<std::span<const uint8_t>> sharedChunks;
    // Animated files only: the default image first, then one frame per frame
    // control after it.
    std::vector<ApngFrameSource> frames;
};

// Walks the chunks of a PNG file, checking each length against the data and
// each CRC. A file without an animation control before its image data is
// still: the walk stops at its first IDAT, and libpng reads the file as it is.
// Throws PngError on a file that is no PNG or is damaged.
ApngLayout splitApng(std::span<const uint8_t> file);

// Writes frame `index` of an animated layout into out (replacing its contents)
// as a PNG file: the header with the frame's size, the shared chunks, the
// frame's data as IDAT chunks and an end chunk.
void buildFramePng(const ApngLayout& layout, size_t index, std::vector<uint8_t>& out);
