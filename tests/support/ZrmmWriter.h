#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

// A ZRMM minimap file from the format's description: the header ("ZRMM",
// data offset, version, flags, a description string), block records of
// a zlib stream of 64 x 64 three-byte tiles each, and the terminator.
class ZrmmWriter
{
public:
    static constexpr size_t BlockBytes = 64 * 64 * 3;

    explicit ZrmmWriter(uint16_t version = 1, std::string magic = "ZRMM")
    {
        m_bytes.insert(m_bytes.end(), magic.begin(), magic.end());
        u16(0);
        u16(version);
        u32(0);
        const std::string description = "ZRMM 1.0";
        u16(static_cast<uint16_t>(description.size()));
        m_bytes.insert(m_bytes.end(), description.begin(), description.end());
        m_bytes[4] = static_cast<uint8_t>(m_bytes.size());
    }

    // Tiles as the file stores them: flags, colour, speed, row by row.
    static std::vector<uint8_t> tiles(uint8_t flags, uint8_t color, uint8_t speed)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < BlockBytes / 3; ++i)
            bytes.insert(bytes.end(), {flags, color, speed});
        return bytes;
    }

    static std::vector<uint8_t> deflate(const std::vector<uint8_t>& raw)
    {
        std::vector<uint8_t> out(compressBound(raw.size()));
        uLongf length = out.size();
        compress2(out.data(), &length, raw.data(), raw.size(), 3);
        out.resize(length);
        return out;
    }

    ZrmmWriter& block(uint16_t x, uint16_t y, uint8_t z, const std::vector<uint8_t>& raw)
    {
        return record(x, y, z, deflate(raw));
    }

    // A record whose compressed bytes are given as they are.
    ZrmmWriter& record(uint16_t x, uint16_t y, uint8_t z, const std::vector<uint8_t>& compressed)
    {
        return recordWithLength(x, y, z, static_cast<uint16_t>(compressed.size()), compressed);
    }

    ZrmmWriter& recordWithLength(uint16_t x, uint16_t y, uint8_t z, uint16_t length,
                                 const std::vector<uint8_t>& compressed)
    {
        u16(x);
        u16(y);
        m_bytes.push_back(z);
        u16(length);
        m_bytes.insert(m_bytes.end(), compressed.begin(), compressed.end());
        return *this;
    }

    std::string finish()
    {
        u16(0xFFFF);
        u16(0xFFFF);
        m_bytes.push_back(0xFF);
        return {m_bytes.begin(), m_bytes.end()};
    }

private:
    void u16(uint16_t value) { m_bytes.insert(m_bytes.end(), {uint8_t(value), uint8_t(value >> 8)}); }
    void u32(uint32_t value)
    {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }

    std::vector<uint8_t> m_bytes;
};
