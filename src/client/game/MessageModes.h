#pragma once

#include <cstdint>

namespace Zrc {

// The client's own message modes, 0 to 56. The byte that stands for a mode on
// the wire depends on the protocol version.
using MessageMode = uint8_t;
inline constexpr uint8_t MessageModeCount = 57;
inline constexpr MessageMode MessageInvalid = 255;

}

// The translation between client modes and server bytes for one protocol
// version; empty (everything invalid) below 740.
void buildMessageModesMap(uint16_t protocolVersion);
// MessageInvalid when the mode has no byte under the current version.
uint8_t translateMessageModeToServer(Zrc::MessageMode mode);
// The lowest client mode the byte stands for, or MessageInvalid.
Zrc::MessageMode translateMessageModeFromServer(uint8_t mode);
