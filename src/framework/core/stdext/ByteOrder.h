#pragma once

#include <cstdint>

namespace stdext {

// Little-endian integers in byte buffers, read and written one byte at a time so
// that any alignment works. The caller guarantees that the bytes are there.

inline uint16_t readLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(readLE16(p)) | (static_cast<uint32_t>(readLE16(p + 2)) << 16);
}

inline uint64_t readLE64(const uint8_t* p)
{
    return static_cast<uint64_t>(readLE32(p)) | (static_cast<uint64_t>(readLE32(p + 4)) << 32);
}

// Two's complement, well defined since C++20.
inline int32_t readSignedLE32(const uint8_t* p) { return static_cast<int32_t>(readLE32(p)); }
inline int64_t readSignedLE64(const uint8_t* p) { return static_cast<int64_t>(readLE64(p)); }

inline void writeLE16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void writeLE32(uint8_t* p, uint32_t value)
{
    writeLE16(p, static_cast<uint16_t>(value));
    writeLE16(p + 2, static_cast<uint16_t>(value >> 16));
}

inline void writeLE64(uint8_t* p, uint64_t value)
{
    writeLE32(p, static_cast<uint32_t>(value));
    writeLE32(p + 4, static_cast<uint32_t>(value >> 32));
}

}
