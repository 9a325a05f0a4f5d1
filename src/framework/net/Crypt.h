#pragma once

#include <string>
#include <string_view>

// The program's cryptographic helpers (g_crypt). Digests are handed out as
// hexadecimal text, the form in which scripts and servers compare them.
class Crypt
{
public:
    // CRC-32 (zlib polynomial, initial value 0) in hexadecimal without leading
    // zeros: "0" for no bytes, upper-case letters when asked.
    std::string crc32(std::string_view data, bool upperCase);
    // SHA-256 as 64 lower-case hexadecimal digits; empty when the digest
    // cannot be computed.
    std::string sha256(std::string_view data);
};

extern Crypt g_crypt;
