#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes the classic sprite files from their formats' descriptions.
//
// .spr: a u32 signature, the sprite count (u32 or u16), then one u32 file
// position per sprite id from 1 (0 for an empty sprite); each record is 3
// unused bytes, a u16 byte count N and N bytes of runs. A run is a u16 count
// of transparent pixels, a u16 count C of coloured ones and C pixels of 3
// (R, G, B) or 4 (R, G, B, A) bytes, filling the sprite row by row.
//
// CWM: a u8 version, a u16 sprite count, a u32 entry count, the entries (u32
// offset, u32 size, u16-length id text), then the data area the offsets count
// from, each entry one whole image file.
namespace sprite_file {

inline void putU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}

inline void putU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// One run as given, the pixel bytes as they are.
inline std::string run(uint16_t transparent, uint16_t coloured, const std::string& pixelBytes)
{
    std::string out;
    putU16(out, transparent);
    putU16(out, coloured);
    return out + pixelBytes;
}

// The bytes of that many pixels of one colour, without alpha, for a run.
inline std::string solid(uint8_t r, uint8_t g, uint8_t b, int pixels)
{
    std::string bytes;
    for (int i = 0; i < pixels; ++i)
        bytes += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    return bytes;
}

// The runs of an RGBA picture: pixels of alpha 0 are transparent, the others
// coloured, written with 4 bytes when alphaPixels, else without their alpha.
inline std::string runsOf(const std::vector<uint8_t>& rgba, bool alphaPixels)
{
    std::string out;
    const size_t pixels = rgba.size() / 4;
    size_t i = 0;
    while (i < pixels) {
        uint16_t transparent = 0;
        while (i < pixels && rgba[i * 4 + 3] == 0) {
            ++transparent;
            ++i;
        }
        std::string colours;
        uint16_t coloured = 0;
        while (i < pixels && rgba[i * 4 + 3] != 0) {
            colours.append(reinterpret_cast<const char*>(rgba.data() + i * 4), alphaPixels ? 4 : 3);
            ++coloured;
            ++i;
        }
        out += run(transparent, coloured, colours);
    }
    return out;
}

// Records are run data; none gives a zero table entry.
inline std::string sprFile(uint32_t signature, const std::vector<std::optional<std::string>>& records, bool wideCount,
                           std::optional<uint32_t> count = std::nullopt)
{
    std::string out;
    putU32(out, signature);
    const uint32_t spriteCount = count.value_or(static_cast<uint32_t>(records.size()));
    if (wideCount)
        putU32(out, spriteCount);
    else
        putU16(out, static_cast<uint16_t>(spriteCount));
    std::string body;
    for (const std::optional<std::string>& record : records) {
        if (!record)
            continue;
        body += std::string("\xFF\x00\xFF", 3);
        putU16(body, static_cast<uint16_t>(record->size()));
        body += *record;
    }
    // Positions are absolute: the records start after the whole table.
    std::string table = out;
    uint32_t at = static_cast<uint32_t>(table.size() + records.size() * 4);
    for (const std::optional<std::string>& record : records) {
        if (!record) {
            putU32(table, 0);
            continue;
        }
        putU32(table, at);
        at += 5 + static_cast<uint32_t>(record->size());
    }
    return table + body;
}

struct CwmEntry
{
    std::string id;
    std::string bytes;
    // Written in place of the computed offset and size when given.
    std::optional<uint32_t> offset = std::nullopt;
    std::optional<uint32_t> size = std::nullopt;
};

inline std::string cwmFile(uint8_t version, uint16_t spriteCount, const std::vector<CwmEntry>& entries,
                           std::optional<uint32_t> entryCount = std::nullopt)
{
    std::string out;
    out.push_back(static_cast<char>(version));
    putU16(out, spriteCount);
    putU32(out, entryCount.value_or(static_cast<uint32_t>(entries.size())));
    std::string data;
    for (const CwmEntry& entry : entries) {
        putU32(out, entry.offset.value_or(static_cast<uint32_t>(data.size())));
        putU32(out, entry.size.value_or(static_cast<uint32_t>(entry.bytes.size())));
        putU16(out, static_cast<uint16_t>(entry.id.size()));
        out += entry.id;
        data += entry.bytes;
    }
    return out + data;
}

}
