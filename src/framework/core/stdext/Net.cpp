/*
 * Converts IPv4 addresses between text and 32-bit values with the system's inet functions, and
 * expands an address and mask into a host list. The listing does its arithmetic in host byte order
 * and converts each entry back, so entries can go straight to ipToString.
 */
#include "framework/core/stdext/Net.h"

#include <system_error>

#include <arpa/inet.h>

#include "framework/core/Logger.h"

namespace stdext {

uint32_t stringToIp(std::string_view text)
{
    const std::string terminated(text);
    in_addr address{};
    if (text.find('\0') != std::string_view::npos || inet_pton(AF_INET, terminated.c_str(), &address) != 1)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "stringToIp");
    return address.s_addr;
}

std::string ipToString(uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char buffer[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &value, buffer, sizeof(buffer));
    return buffer;
}

std::vector<uint32_t> listSubnetAddresses(uint32_t address, uint8_t maskBits)
{
    if (maskBits >= 32)
        return {address};

    const uint32_t hostMask = 0xFFFFFFFFu >> maskBits;
    // Compared as 64 bits: a /0 covers 2^32 addresses.
    const uint64_t count = static_cast<uint64_t>(hostMask) + 1;
    if (count > MaxSubnetAddresses) {
        g_logger.error("listSubnetAddresses: mask /{} covers {} addresses, more than the {} allowed", maskBits, count,
                       MaxSubnetAddresses);
        return {};
    }

    const uint32_t base = ntohl(address) & ~hostMask;
    std::vector<uint32_t> addresses;
    addresses.reserve(static_cast<size_t>(count));
    for (uint32_t i = 0; i <= hostMask; ++i) {
        const uint32_t candidate = base | i;
        const uint32_t lastOctet = candidate & 0xFF;
        if (lastOctet == 0 || lastOctet == 255)
            continue;
        addresses.push_back(htonl(candidate));
    }
    return addresses;
}

}
