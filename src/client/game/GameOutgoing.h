#pragma once

#include "client/map/Direction.h"

#include <cstdint>
#include <vector>

// The messages the game session sends to the server. The game protocol
// implements them; the session and the game actions only call them.
class GameOutgoing
{
public:
    virtual ~GameOutgoing() = default;

    // Whether sends can reach the server now.
    virtual bool isConnected() const = 0;

    virtual void sendEnterGame() = 0;
    virtual void sendLogout() = 0;
    virtual void sendPing() = 0;
    virtual void sendPingBack() = 0;
    virtual void sendFightModes(uint8_t fightMode, uint8_t chaseMode, bool safeFight, uint8_t pvpMode) = 0;

    virtual void sendAutoWalk(const std::vector<Zrc::Direction>& path) = 0;
    virtual void sendStop() = 0;
    virtual void sendAttack(uint32_t creatureId, uint32_t sequence) = 0;
    virtual void sendFollow(uint32_t creatureId, uint32_t sequence) = 0;
    virtual void sendTyping(bool typing) = 0;
};
