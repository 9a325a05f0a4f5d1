#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

class InputMessage;
class OutputMessage;

// What a protocol needs of the services that can stand in for its socket:
// the proxy manager, the packet recorder and the packet player. Each is
// implemented by its service; a protocol only calls these.

using PacketBytes = std::shared_ptr<std::vector<uint8_t>>;
// Both are called on the service's own thread or from a dispatcher; the
// protocol moves their work into the network poll.
using PacketCallback = std::function<void(const PacketBytes& bytes)>;
using DisconnectCallback = std::function<void(const std::error_code& error)>;

// The proxy manager's sessions.
class ProxyRoute
{
public:
    virtual ~ProxyRoute() = default;
    // True while at least one proxy is listed.
    virtual bool isActive() = 0;
    // Opens a session to the game server's port; the packet callback gets
    // each whole frame, size field included.
    virtual uint32_t addSession(uint16_t port, PacketCallback onPacket, DisconnectCallback onDisconnect) = 0;
    virtual void removeSession(uint32_t sessionId) = 0;
    // One whole frame.
    virtual void send(uint32_t sessionId, const PacketBytes& frame) = 0;
};

// Records what a protocol sends (before framing) and receives (after unframing).
class PacketRecording
{
public:
    virtual ~PacketRecording() = default;
    virtual void recordSent(const OutputMessage& message) = 0;
    virtual void recordReceived(const InputMessage& message) = 0;
};

// Plays recorded server messages instead of a network: the packet callback
// gets message bodies, not frames.
class PacketReplay
{
public:
    virtual ~PacketReplay() = default;
    virtual void start(PacketCallback onPacket, DisconnectCallback onDisconnect) = 0;
    // What the client sends during a replay comes here instead.
    virtual void onClientPacket(const std::shared_ptr<OutputMessage>& message) = 0;
};
