#pragma once

// Writes the smallest TrueType file a face loader accepts, from the format's
// description: the tables head, hhea, maxp, cmap (format 4), hmtx, loca
// (short offsets) and glyf, big-endian, each padded to 4 bytes. Each glyph is
// one rectangle contour in font units, mapped from one character code; glyph
// 0 is the empty .notdef. No hinting instructions, no checksums.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace true_type {

// A glyph's box in font units (y up) and its advance.
struct Box
{
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    int16_t top = 0;
    uint16_t advance = 0;
};

namespace detail {

inline void u16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

inline void u32(std::string& out, uint32_t value)
{
    u16(out, value >> 16);
    u16(out, value & 0xFFFF);
}

inline void pad(std::string& out, size_t to)
{
    while (out.size() % to != 0)
        out.push_back('\0');
}

}

// unitsPerEm font units make one em; code -> box.
inline std::string file(uint16_t unitsPerEm, const std::map<uint8_t, Box>& glyphs)
{
    using detail::u16;
    using detail::u32;
    const auto count = static_cast<uint16_t>(glyphs.size() + 1);
    int16_t ascender = 0;
    int16_t descender = 0;
    uint16_t widest = 0;
    for (const auto& [code, box] : glyphs) {
        ascender = std::max(ascender, box.top);
        descender = std::min(descender, box.bottom);
        widest = std::max(widest, box.advance);
    }

    std::string glyf;
    std::string loca;
    std::string hmtx;
    u16(loca, 0);
    u16(hmtx, 0);
    u16(hmtx, 0);
    u16(loca, 0); // .notdef has no outline
    for (const auto& [code, box] : glyphs) {
        u16(glyf, 1);
        for (const int16_t edge : {box.left, box.bottom, box.right, box.top})
            u16(glyf, static_cast<uint16_t>(edge));
        u16(glyf, 3); // the last point of the one contour
        u16(glyf, 0); // no instructions
        for (int point = 0; point < 4; ++point)
            glyf.push_back('\x01'); // on the curve, 16-bit deltas
        // Clockwise from the bottom left: x deltas, then y deltas.
        const int width = box.right - box.left;
        const int height = box.top - box.bottom;
        for (const int dx : {int{box.left}, 0, width, 0})
            u16(glyf, static_cast<uint16_t>(dx));
        for (const int dy : {int{box.bottom}, height, 0, -height})
            u16(glyf, static_cast<uint16_t>(dy));
        detail::pad(glyf, 2);
        u16(loca, static_cast<uint32_t>(glyf.size() / 2));
        u16(hmtx, box.advance);
        u16(hmtx, static_cast<uint16_t>(box.left));
    }

    std::string cmap;
    const auto segments = static_cast<uint16_t>(glyphs.size() + 1);
    u16(cmap, 0);
    u16(cmap, 1);
    u16(cmap, 3); // Windows, Unicode BMP
    u16(cmap, 1);
    u32(cmap, 12);
    u16(cmap, 4);
    u16(cmap, 16 + segments * 8);
    u16(cmap, 0);
    u16(cmap, segments * 2);
    uint16_t power = 1;
    uint16_t log = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    u16(cmap, power * 2);
    u16(cmap, log);
    u16(cmap, segments * 2 - power * 2);
    // One segment a code, then the closing 0xFFFF one.
    for (const auto& [code, box] : glyphs)
        u16(cmap, code);
    u16(cmap, 0xFFFF);
    u16(cmap, 0);
    for (const auto& [code, box] : glyphs)
        u16(cmap, code);
    u16(cmap, 0xFFFF);
    uint16_t glyph = 1;
    for (const auto& [code, box] : glyphs)
        u16(cmap, static_cast<uint16_t>(glyph++ - code));
    u16(cmap, 1);
    for (uint16_t i = 0; i < segments; ++i)
        u16(cmap, 0);

    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0);
    u32(head, 0x5F0F3CF5);
    u16(head, 0);
    u16(head, unitsPerEm);
    for (int i = 0; i < 4; ++i)
        u32(head, 0); // created, modified
    u16(head, 0);
    u16(head, static_cast<uint16_t>(descender));
    u16(head, widest);
    u16(head, static_cast<uint16_t>(ascender));
    u16(head, 0);
    u16(head, 8);
    u16(head, 2);
    u16(head, 0); // short loca offsets
    u16(head, 0);

    std::string hhea;
    u32(hhea, 0x00010000);
    u16(hhea, static_cast<uint16_t>(ascender));
    u16(hhea, static_cast<uint16_t>(descender));
    u16(hhea, 0);
    u16(hhea, widest);
    for (int i = 0; i < 3; ++i)
        u16(hhea, 0);
    u16(hhea, 1);
    for (int i = 0; i < 6; ++i)
        u16(hhea, 0);
    u16(hhea, 0);
    u16(hhea, count);

    std::string maxp;
    u32(maxp, 0x00010000);
    u16(maxp, count);
    u16(maxp, 4);
    u16(maxp, 1);
    u16(maxp, 0);
    u16(maxp, 0);
    u16(maxp, 2);
    for (int i = 0; i < 8; ++i)
        u16(maxp, 0);

    const std::map<std::string, std::string*> tables{{"cmap", &cmap}, {"glyf", &glyf}, {"head", &head},
                                                     {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca},
                                                     {"maxp", &maxp}};
    std::string out;
    u32(out, 0x00010000);
    u16(out, static_cast<uint32_t>(tables.size()));
    u16(out, 64);
    u16(out, 2);
    u16(out, static_cast<uint32_t>(tables.size() * 16 - 64));
    size_t offset = 12 + tables.size() * 16;
    for (const auto& [tag, table] : tables) {
        out += tag;
        u32(out, 0);
        u32(out, static_cast<uint32_t>(offset));
        u32(out, static_cast<uint32_t>(table->size()));
        offset += (table->size() + 3) / 4 * 4;
    }
    for (const auto& [tag, table] : tables) {
        out += *table;
        detail::pad(out, 4);
    }
    return out;
}

}
