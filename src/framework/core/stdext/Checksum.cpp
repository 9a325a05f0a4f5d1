/*
 * Hashes whole byte strings in memory, leaving Adler-32 and CRC-32 to zlib and SHA-256 to
 * OpenSSL's EVP interface. The functions share no state, and each takes its complete input in one
 * call.
 */
#include "framework/core/stdext/Checksum.h"

#include <iterator>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace stdext {

uint32_t adler32(const uint8_t* data, size_t size)
{
    const uLong initial = ::adler32_z(0L, Z_NULL, 0);
    // Adler-32 starts from 1, so empty input returns 1 here without data being read.
    if (size == 0)
        return static_cast<uint32_t>(initial);
    return static_cast<uint32_t>(::adler32_z(initial, data, size));
}

uint32_t adler32(std::string_view bytes)
{
    return adler32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string crc32Hex(std::string_view bytes, bool upperCase)
{
    // crc32_z takes the whole length at once, so data above 4 GiB is not cut.
    const unsigned long value = ::crc32_z(0L, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    return upperCase ? fmt::format("{:X}", value) : fmt::format("{:x}", value);
}

std::string sha256Hex(std::string_view bytes)
{
    // The smart pointer frees the context on each way out, the early failure returns included.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};

    std::string text;
    text.reserve(length * 2);
    // Two digits per byte keep leading zeros: 0x0A becomes "0a".
    for (unsigned int i = 0; i < length; ++i)
        fmt::format_to(std::back_inserter(text), "{:02x}", digest[i]);
    return text;
}

}
