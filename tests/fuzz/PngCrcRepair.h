#pragma once

// Fuzz inputs rarely carry right CRCs: the PNG targets also run each input
// with its chunks' CRCs made right, so that mutations reach what lies behind
// the CRC checks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

// Rewrites the CRC of every whole chunk after the 8-byte signature; true
// when one changed.
inline bool repairCrcs(std::vector<uint8_t>& file)
{
    bool changed = false;
    size_t at = 8;
    while (file.size() >= at + 12) {
        const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (file.size() - at - 12 < length)
            break;
        uLong crc = crc32(0, &file[at + 4], 4);
        if (length > 0)
            crc = crc32(crc, &file[at + 8], length);
        uint8_t* stored = &file[at + 8 + length];
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<uint8_t>(crc >> (24 - 8 * i));
            changed |= stored[i] != byte;
            stored[i] = byte;
        }
        at += 12 + size_t{length};
    }
    return changed;
}

// Runs check on the input, then once more on a copy with its CRCs made right
// when that changes anything.
template<typename Check>
void checkAsGivenAndRepaired(const uint8_t* data, size_t size, Check check)
{
    check(std::span<const uint8_t>(data, size));
    std::vector<uint8_t> repaired(data, data + size);
    if (repairCrcs(repaired))
        check(std::span<const uint8_t>(repaired));
}
