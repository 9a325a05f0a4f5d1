#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What the network layer reads of the game session: the client version, which
// chooses the message layout, and the world name, which a connection announces
// first. The game client owns the session and sits above this layer, so it
// installs the lookups at start-up; until then the version reads 0 and the
// world name empty.
class SessionInfo
{
public:
    using ClientVersionLookup = std::function<uint16_t()>;
    using WorldNameLookup = std::function<std::string()>;

    void setClientVersionLookup(ClientVersionLookup lookup) { m_clientVersion = std::move(lookup); }
    void setWorldNameLookup(WorldNameLookup lookup) { m_worldName = std::move(lookup); }

    uint16_t getClientVersion() const { return m_clientVersion ? m_clientVersion() : 0; }
    std::string getWorldName() const { return m_worldName ? m_worldName() : std::string(); }

private:
    ClientVersionLookup m_clientVersion;
    WorldNameLookup m_worldName;
};

extern SessionInfo g_sessionInfo;
