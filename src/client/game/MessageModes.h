#pragma once

#include "client/core/MessageMode.h"

#include <cstdint>

// The translation between client modes and server bytes for one protocol
// version; empty (everything invalid) below 740.
void buildMessageModesMap(uint16_t protocolVersion);
// MessageInvalid when the mode has no byte under the current version.
uint8_t translateMessageModeToServer(Zrc::MessageMode mode);
// The lowest client mode the byte stands for, or MessageInvalid.
Zrc::MessageMode translateMessageModeFromServer(uint8_t mode);
