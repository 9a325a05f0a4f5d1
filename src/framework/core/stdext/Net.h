#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

// IPv4 addresses travel as 32-bit values in network byte order: the octets lie
// in memory in the order they are written.

// Dotted-decimal text to an address; text that is not an IPv4 address throws
// std::system_error (invalid argument).
uint32_t stringToIp(std::string_view text);
std::string ipToString(uint32_t address);

// The most host addresses one listing may cover (a /16).
constexpr uint32_t MaxSubnetAddresses = 65536;

// The host addresses of the address's subnet in increasing order, without those
// whose last octet is 0 or 255. A mask of 32 or more gives the address alone.
// A mask that would cover more than MaxSubnetAddresses addresses is refused with
// an error log and gives an empty list.
std::vector<uint32_t> listSubnetAddresses(uint32_t address, uint8_t maskBits);

}
