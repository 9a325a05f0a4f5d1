/*
 * Enciphers and deciphers buffers in place, one 8-byte block at a time. The constructor expands
 * the key into 64 round keys; encrypt walks them forwards and decrypt backwards, and neither
 * changes the object. Words are loaded and stored as little-endian on every host, so the bytes
 * produced do not depend on the machine.
 */
#include "framework/net/Xtea.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t Delta = 0x9E3779B9;

uint32_t loadLittleEndian(const uint8_t* bytes)
{
    // memcpy lets the pointer have any alignment, which a cast to uint32_t* would not.
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    } else {
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }
}

void storeLittleEndian(uint8_t* bytes, uint32_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, 4);
    } else {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t mix(uint32_t v)
{
    return ((v << 4) ^ (v >> 5)) + v;
}

}

XteaCipher::XteaCipher(const XteaKey& key) : m_key(key)
{
    uint32_t sum = 0;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        // The low two bits of the sum pick the first key word, and bits 11 and 12 of the advanced
        // sum the second. The sum wraps modulo 2^32.
        m_roundKeys[2 * cycle] = sum + key[sum & 3];
        sum += Delta;
        m_roundKeys[2 * cycle + 1] = sum + key[(sum >> 11) & 3];
    }
}

void XteaCipher::encrypt(uint8_t* data, size_t size) const
{
    // Stops before an incomplete block: with size 12, the last 4 bytes stay unchanged.
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        uint32_t v0 = loadLittleEndian(data + offset);
        uint32_t v1 = loadLittleEndian(data + offset + 4);
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            v0 += mix(v1) ^ m_roundKeys[2 * cycle];
            v1 += mix(v0) ^ m_roundKeys[2 * cycle + 1];
        }
        storeLittleEndian(data + offset, v0);
        storeLittleEndian(data + offset + 4, v1);
    }
}

void XteaCipher::decrypt(uint8_t* data, size_t size) const
{
    for (size_t offset = 0; offset + 8 <= size; offset += 8) {
        uint32_t v0 = loadLittleEndian(data + offset);
        uint32_t v1 = loadLittleEndian(data + offset + 4);
        for (int cycle = Cycles - 1; cycle >= 0; --cycle) {
            // Undoes the halves in reverse: v1 was changed last, using the v0 still held here.
            v1 -= mix(v0) ^ m_roundKeys[2 * cycle + 1];
            v0 -= mix(v1) ^ m_roundKeys[2 * cycle];
        }
        storeLittleEndian(data + offset, v0);
        storeLittleEndian(data + offset + 4, v1);
    }
}
