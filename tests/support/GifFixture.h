#pragma once

// Writes GIF files from the format's description: a header, a logical screen
// descriptor with a global colour table, optional looping and graphic control
// extensions, and images whose LZW data never compresses: every pixel goes out
// as its own literal code, with a clear code often enough that the code width
// never grows.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gif_fixture {

struct Rgb
{
    uint8_t r, g, b;
};

struct Frame
{
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    // One colour-table index per pixel, rows top to bottom.
    std::vector<uint8_t> indices;
    // Hundredths of a second; written with a graphic control extension.
    std::optional<uint16_t> delay;
};

struct File
{
    uint16_t width = 1;
    uint16_t height = 1;
    // Written as a table of 256 entries, the missing ones black.
    std::vector<Rgb> palette{{0, 0, 0}};
    // The NETSCAPE2.0 repeat count, when the file has the extension.
    std::optional<uint16_t> repeats;
    std::vector<Frame> frames;
};

inline void appendU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Codes of 9 bits (minimum code size 8), least significant bit first, cut
// into sub-blocks of at most 255 bytes and ended by an empty one.
inline std::string uncompressedLzw(const std::vector<uint8_t>& indices)
{
    constexpr uint32_t ClearCode = 256;
    constexpr uint32_t EndCode = 257;
    constexpr int CodeWidth = 9;
    // After a clear the first literal adds no table entry and each later one
    // adds one; the width would grow once the next free code reached 512.
    constexpr size_t LiteralsPerClear = 250;

    std::string bytes;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    const auto put = [&](uint32_t code) {
        bitBuffer |= code << bitCount;
        bitCount += CodeWidth;
        while (bitCount >= 8) {
            bytes.push_back(static_cast<char>(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % LiteralsPerClear == 0)
            put(ClearCode);
        put(indices[i]);
    }
    put(EndCode);
    if (bitCount > 0)
        bytes.push_back(static_cast<char>(bitBuffer & 0xFF));

    std::string out(1, static_cast<char>(8)); // minimum code size
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t length = std::min<size_t>(255, bytes.size() - at);
        out.push_back(static_cast<char>(length));
        out.append(bytes, at, length);
    }
    out.push_back(0);
    return out;
}

inline std::string frame(const Frame& frame)
{
    std::string out;
    if (frame.delay) {
        out += "\x21\xF9\x04";
        out.push_back(0); // no disposal given, no transparency
        appendU16(out, *frame.delay);
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0x2C);
    appendU16(out, frame.left);
    appendU16(out, frame.top);
    appendU16(out, frame.width);
    appendU16(out, frame.height);
    out.push_back(0); // no local colour table, not interlaced
    out += uncompressedLzw(frame.indices);
    return out;
}

inline std::string looping(uint16_t repeats)
{
    std::string out = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    appendU16(out, repeats);
    out.push_back(0);
    return out;
}

// Everything up to the first frame.
inline std::string head(const File& file)
{
    std::string out = "GIF89a";
    appendU16(out, file.width);
    appendU16(out, file.height);
    out.push_back(static_cast<char>(0xF7)); // global table of 2^(7+1) entries, 8 bits a colour
    out.push_back(0);                       // background colour index
    out.push_back(0);                       // no aspect ratio
    for (size_t i = 0; i < 256; ++i) {
        const Rgb colour = i < file.palette.size() ? file.palette[i] : Rgb{0, 0, 0};
        out.push_back(static_cast<char>(colour.r));
        out.push_back(static_cast<char>(colour.g));
        out.push_back(static_cast<char>(colour.b));
    }
    if (file.repeats)
        out += looping(*file.repeats);
    return out;
}

inline std::string write(const File& file)
{
    std::string out = head(file);
    for (const Frame& f : file.frames)
        out += frame(f);
    out.push_back(0x3B);
    return out;
}

}
