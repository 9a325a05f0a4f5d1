#include "framework/net/Crypt.h"

#include "framework/core/stdext/Checksum.h"

Crypt g_crypt;

std::string Crypt::crc32(std::string_view data, bool upperCase)
{
    return stdext::crc32Hex(data, upperCase);
}

std::string Crypt::sha256(std::string_view data)
{
    return stdext::sha256Hex(data);
}
