#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stdext {

// Adler-32 of the whole byte string (1 for no bytes); the game messages' checksum.
uint32_t adler32(const uint8_t* data, size_t size);
uint32_t adler32(std::string_view bytes);

// CRC-32 (zlib polynomial, initial value 0) in hexadecimal without leading
// zeros: "0" for no bytes, upper-case letters when asked.
std::string crc32Hex(std::string_view bytes, bool upperCase);
// SHA-256 as 64 lower-case hexadecimal digits; empty when the digest cannot be
// computed.
std::string sha256Hex(std::string_view bytes);

}
