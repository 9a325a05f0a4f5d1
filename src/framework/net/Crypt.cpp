#include "framework/net/Crypt.h"

#include <iterator>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <zlib.h>

Crypt g_crypt;

std::string Crypt::crc32(std::string_view data, bool upperCase)
{
    // crc32_z takes the whole length at once, so data above 4 GiB is not cut.
    const unsigned long value = crc32_z(0L, reinterpret_cast<const Bytef*>(data.data()), data.size());
    return upperCase ? fmt::format("{:X}", value) : fmt::format("{:x}", value);
}

std::string Crypt::sha256(std::string_view data)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};

    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i)
        fmt::format_to(std::back_inserter(text), "{:02x}", digest[i]);
    return text;
}
