#pragma once

// Writes PNG and animated PNG files piece by piece, from the formats' chunk
// descriptions: every chunk is a 4-byte big-endian length, a 4-byte type, the
// data and a CRC-32 over type and data. Tests join the pieces, so that they
// can also leave one out, put one in the wrong place or damage it.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace png_fixture {

inline void appendU32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

inline void appendU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

inline std::string signature()
{
    return std::string("\x89PNG\r\n\x1A\n", 8);
}

inline std::string chunk(std::string_view type, std::string_view data)
{
    std::string out;
    appendU32(out, static_cast<uint32_t>(data.size()));
    out.append(type);
    out.append(data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib restarts the CRC on a null pointer, which an empty view may hold.
    if (!data.empty())
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    appendU32(out, static_cast<uint32_t>(crc));
    return out;
}

enum ColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

inline std::string header(uint32_t width, uint32_t height, uint8_t bitDepth, ColorType colorType, bool interlaced = false)
{
    std::string data;
    appendU32(data, width);
    appendU32(data, height);
    data.push_back(static_cast<char>(bitDepth));
    data.push_back(static_cast<char>(colorType));
    data.push_back(0); // deflate
    data.push_back(0); // adaptive filtering
    data.push_back(static_cast<char>(interlaced ? 1 : 0));
    return chunk("IHDR", data);
}

inline std::string end()
{
    return chunk("IEND", {});
}

inline std::string zlibOf(const std::string& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(size);
    return out;
}

// Pixel rows as a file stores them (packed samples, most significant byte
// first), one row after another, without filter bytes.
struct Rows
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Bits per pixel: samples per pixel x bit depth.
    uint32_t bitsPerPixel = 32;
    std::string bytes;
};

// The zlib stream of a non-interlaced image: each row led by filter type 0.
inline std::string scanlines(const Rows& rows)
{
    const size_t rowBytes = (size_t{rows.width} * rows.bitsPerPixel + 7) / 8;
    std::string raw;
    for (uint32_t y = 0; y < rows.height; ++y) {
        raw.push_back(0);
        raw.append(rows.bytes, y * rowBytes, rowBytes);
    }
    return zlibOf(raw);
}

// The zlib stream of an Adam7-interlaced image (whole bytes per pixel only):
// seven reduced images, each row led by filter type 0, empty passes left out.
inline std::string interlacedScanlines(const Rows& rows)
{
    struct Pass { uint32_t x0, y0, dx, dy; };
    constexpr std::array<Pass, 7> passes{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};
    const size_t pixelBytes = rows.bitsPerPixel / 8;
    const size_t rowBytes = size_t{rows.width} * pixelBytes;
    std::string raw;
    for (const Pass& pass : passes) {
        if (pass.x0 >= rows.width)
            continue;
        for (uint32_t y = pass.y0; y < rows.height; y += pass.dy) {
            raw.push_back(0);
            for (uint32_t x = pass.x0; x < rows.width; x += pass.dx)
                raw.append(rows.bytes, y * rowBytes + x * pixelBytes, pixelBytes);
        }
    }
    return zlibOf(raw);
}

inline std::string imageData(const std::string& zlibStream)
{
    return chunk("IDAT", zlibStream);
}

// A still RGBA image, 8 bits a sample.
inline std::string rgbaFile(uint32_t width, uint32_t height, const std::string& pixels)
{
    return signature() + header(width, height, 8, Rgba) + imageData(scanlines({width, height, 32, pixels})) + end();
}

// Animation control: frame count and play count (0 = for ever).
inline std::string animationControl(uint32_t frames, uint32_t plays)
{
    std::string data;
    appendU32(data, frames);
    appendU32(data, plays);
    return chunk("acTL", data);
}

enum Dispose : uint8_t { DisposeNone = 0, DisposeBackground = 1, DisposePrevious = 2 };
enum Blend : uint8_t { BlendSource = 0, BlendOver = 1 };

struct FrameControl
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t x = 0;
    uint32_t y = 0;
    uint16_t delayNumerator = 0;
    uint16_t delayDenominator = 0;
    uint8_t dispose = DisposeNone;
    uint8_t blend = BlendSource;
};

inline std::string frameControl(uint32_t sequence, const FrameControl& frame)
{
    std::string data;
    appendU32(data, sequence);
    appendU32(data, frame.width);
    appendU32(data, frame.height);
    appendU32(data, frame.x);
    appendU32(data, frame.y);
    appendU16(data, frame.delayNumerator);
    appendU16(data, frame.delayDenominator);
    data.push_back(static_cast<char>(frame.dispose));
    data.push_back(static_cast<char>(frame.blend));
    return chunk("fcTL", data);
}

inline std::string frameData(uint32_t sequence, const std::string& zlibStream)
{
    std::string data;
    appendU32(data, sequence);
    return chunk("fdAT", data + zlibStream);
}

// An RGBA animation, 8 bits a sample. The first frame is the default image
// unless a hidden default image is given (it then covers the whole canvas).
struct AnimationFrame
{
    FrameControl control;
    std::string pixels;
};

inline std::string rgbaAnimation(uint32_t width, uint32_t height, const std::vector<AnimationFrame>& frames,
                                 uint32_t plays = 0, const std::string* hiddenDefault = nullptr)
{
    std::string file = signature() + header(width, height, 8, Rgba) +
                       animationControl(static_cast<uint32_t>(frames.size()), plays);
    uint32_t sequence = 0;
    size_t next = 0;
    if (hiddenDefault) {
        file += imageData(scanlines({width, height, 32, *hiddenDefault}));
    } else {
        file += frameControl(sequence++, frames[0].control);
        file += imageData(scanlines({frames[0].control.width, frames[0].control.height, 32, frames[0].pixels}));
        next = 1;
    }
    for (; next < frames.size(); ++next) {
        const AnimationFrame& frame = frames[next];
        file += frameControl(sequence++, frame.control);
        file += frameData(sequence++, scanlines({frame.control.width, frame.control.height, 32, frame.pixels}));
    }
    return file + end();
}

}
