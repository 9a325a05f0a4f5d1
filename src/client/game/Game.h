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

    // The client version chooses the layout of every message and data file;
    // the protocol version the message modes. Each is 0 or from 740 up to the
    // game configuration's last supported version; anything else, or a change
    // while online, throws stdext::exception and changes nothing. A new client
    // version clears every feature, so scripts enable features after it.
    uint16_t getClientVersion() const { return m_clientVersion; }
    void setClientVersion(uint16_t version);
    uint16_t getProtocolVersion() const { return m_protocolVersion; }
    void setProtocolVersion(uint16_t version);
    // Sprite sheets in place of sprite files: a protocol above 1280 without
    // the hybrid asset mode (feature 100).
    bool isUsingProtobuf() const;

    bool isOnline() const { return m_online; }

    // The world name is announced first on a connection from version 1200.
    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string_view name) { m_worldName = name; }

    // Lets the network layer, which sits below the client, read both.
    void installSessionInfo();

private:
    // False for the current version; throws when the change is refused.
    bool isVersionChange(uint16_t current, uint16_t version, std::string_view what) const;

    // Here: the session state (players, protocol, containers), reset by init
    // and terminate.
    bool m_online = false;
    uint16_t m_protocolVersion = 0;
    uint16_t m_clientVersion = 0;
    std::string m_worldName;
    std::bitset<Zrc::GameFeatureCount> m_features;
};

extern Game g_game;
