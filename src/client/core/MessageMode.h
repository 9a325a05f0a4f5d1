#pragma once

#include <cstdint>

namespace Zrc {

// The client's own message modes, 0 to 56. The byte that stands for a mode on
// the wire depends on the protocol version.
using MessageMode = uint8_t;
inline constexpr uint8_t MessageModeCount = 57;
inline constexpr MessageMode MessageInvalid = 255;

}
