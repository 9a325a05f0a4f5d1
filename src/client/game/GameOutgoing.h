#pragma once

#include <cstdint>

// The messages the game session sends to the server. The game protocol
// implements them; the session only calls them.
class GameOutgoing
{
public:
    virtual ~GameOutgoing() = default;

    virtual void sendEnterGame() = 0;
    virtual void sendLogout() = 0;
    virtual void sendPing() = 0;
    virtual void sendPingBack() = 0;
    virtual void sendFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode) = 0;
};
