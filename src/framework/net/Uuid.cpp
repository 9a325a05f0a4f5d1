/*
 * Makes, parses and prints UUIDs held as 16 bytes in text order. Both generators fill the bytes
 * first and stamp version and variant last, because stamping overwrites six bits of what was
 * there. The parser and the printer share the hyphen positions and the text length, so whatever
 * toString writes, fromString reads back. Parsing checks the form alone: a text with another
 * version or variant is accepted.
 */
#include "framework/net/Uuid.h"

#include "framework/core/stdext/Exception.h"
#include "framework/core/stdext/StringUtils.h"

#include <algorithm>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
// Where the hyphens of the text form stand.
constexpr size_t HyphenPositions[] = {8, 13, 18, 23};
constexpr size_t TextLength = 36;

bool isHyphenPosition(size_t index)
{
    for (size_t position : HyphenPositions)
        if (index == position)
            return true;
    return false;
}

// The version nibble and the RFC 4122 variant bits.
void stamp(Uuid::Bytes& bytes, int version)
{
    // The high nibble gives way to the version, the low one stays: 0xAB with version 4 becomes
    // 0x4B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | (version << 4));
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
}

}

Uuid Uuid::random()
{
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw stdext::exception("no random bytes for a UUID");
    stamp(bytes, 4);
    return Uuid(bytes);
}

Uuid Uuid::nameBased(const Uuid& nameSpace, std::string_view name)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Short-circuiting keeps a null context away from the digest calls and stops at the first
    // failed step. SHA-1 yields 20 bytes, of which the first 16 are kept.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), nameSpace.m_bytes.data(), nameSpace.m_bytes.size()) != 1 ||
        EVP_DigestUpdate(context.get(), name.data(), name.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length < 16)
        throw stdext::exception("SHA-1 digest for a UUID failed");
    Bytes bytes;
    std::copy_n(digest, bytes.size(), bytes.begin());
    stamp(bytes, 5);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != TextLength)
        return std::nullopt;
    Bytes bytes{};
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int value = stdext::hexDigitValue(text[i]);
        if (value < 0)
            return std::nullopt;
        // Even nibbles fill the high half and odd ones the low: "a3" gives 0xA0, then 0xA3. The OR
        // relies on bytes starting at zero.
        bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | (value << (nibble % 2 == 0 ? 4 : 0)));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const
{
    std::string text;
    text.reserve(TextLength);
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        // Compares the length written so far, not the byte index: after four bytes the text has 8
        // characters, so a hyphen comes before the fifth.
        if (isHyphenPosition(text.size()))
            text += '-';
        text += HexDigits[m_bytes[i] >> 4];
        text += HexDigits[m_bytes[i] & 0x0F];
    }
    return text;
}

uint64_t Uuid::hash() const
{
    uint64_t high = 0;
    uint64_t low = 0;
    for (size_t i = 0; i < 8; ++i) {
        high = (high << 8) | m_bytes[i];
        low = (low << 8) | m_bytes[8 + i];
    }
    return high ^ low;
}
