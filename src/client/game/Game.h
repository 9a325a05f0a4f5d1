#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/game/GameFeature.h"

// The client's model of one game session.
class Game
{
public:
    // The feature set: numbers 0 to 137. A larger number is no feature and
    // throws std::out_of_range, which a script sees as an error of its call.
    bool getFeature(uint8_t feature) const;
    void enableFeature(uint8_t feature) { setFeature(feature, true); }
    void disableFeature(uint8_t feature) { setFeature(feature, false); }
    void setFeature(uint8_t feature, bool enabled);

    // The client version chooses the layout of every message; the world name
    // is announced first on a connection from version 1200.
    uint16_t getClientVersion() const { return m_clientVersion; }
    void setClientVersion(uint16_t version) { m_clientVersion = version; }
    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string_view name) { m_worldName = name; }

    // Lets the network layer, which sits below the client, read both.
    void installSessionInfo();

private:
    std::bitset<Zrc::GameFeatureCount> m_features;
    uint16_t m_clientVersion = 0;
    std::string m_worldName;
};

extern Game g_game;
