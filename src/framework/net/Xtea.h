#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using XteaKey = std::array<uint32_t, 4>;

// The XTEA block cipher as the game frames use it: 32 cycles, each 8-byte
// block read as two little-endian 32-bit words and enciphered on its own (no
// chaining). The round keys are worked out once per key.
class XteaCipher
{
public:
    XteaCipher() : XteaCipher(XteaKey{}) {}
    explicit XteaCipher(const XteaKey& key);

    const XteaKey& key() const { return m_key; }

    // In place; size must be a multiple of 8.
    void encrypt(uint8_t* data, size_t size) const;
    void decrypt(uint8_t* data, size_t size) const;

private:
    static constexpr int Cycles = 32;

    XteaKey m_key;
    // Per cycle: the sum plus the key word for the first half, the next sum
    // plus the key word for the second.
    std::array<uint32_t, 2 * Cycles> m_roundKeys;
};
