#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stdext {

// Adler-32 of the whole byte string (1 for no bytes); the game messages' checksum.
uint32_t adler32(const uint8_t* data, size_t size);
uint32_t adler32(std::string_view bytes);

}
