#pragma once

#include <cstddef>
#include <cstdint>

// What the two message buffers share.
namespace MessageBuffer {

constexpr size_t Capacity = 65536;

// The client version from which frames carry a block count and a padding byte
// instead of a byte count and an inner length.
constexpr uint16_t BlockLayoutVersion = 1405;

// Room in front of a body for the header fields the framing prepends: 8 bytes
// in the old layout, 7 in the block layout.
constexpr uint8_t maxHeaderSizeFor(uint16_t clientVersion)
{
    return clientVersion < BlockLayoutVersion ? 8 : 7;
}

// The same for the session's client version at the moment of the call.
uint8_t currentMaxHeaderSize();

}
