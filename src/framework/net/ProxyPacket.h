#pragma once

#include "framework/net/ProtocolHooks.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The packets between the client and its proxies, all numbers little-endian:
// u16 N, the count of the bytes that follow (at least 12); u32 session id (0
// for the proxy connection itself); u32 packet id; u32 third word; N - 12
// further bytes.
namespace ProxyPacket {

constexpr size_t HeaderSize = 12;
// The packet id of a session's close.
constexpr uint32_t ClosePacketId = 0xFFFFFFFF;
// The largest N.
constexpr size_t MaxBodySize = 0xFFFF;

// Ping: session 0, packet 0, the client's id, and the proxy's last measured
// round-trip time in milliseconds.
PacketBytes ping(uint32_t clientId, uint32_t realPing);
// Asks the proxy to carry the session to the game server's port.
PacketBytes openSession(uint32_t sessionId, uint16_t port);
PacketBytes closeSession(uint32_t sessionId);
// One game frame of the session, with its sequence number and the last
// sequence received in order. The frame must leave N within 16 bits.
PacketBytes data(uint32_t sessionId, uint32_t sequence, uint32_t acknowledged, std::span<const uint8_t> frame);

// A packet the client received, taken from its N bytes.
struct Received
{
    uint32_t sessionId;
    uint32_t packetId;
    uint32_t third;
    // The bytes after the header: for a data packet, the frame's u16 length L
    // and L bytes.
    std::span<const uint8_t> rest;
};

// Nothing for fewer than 12 bytes.
std::optional<Received> read(std::span<const uint8_t> body);
// The frame of a data packet, or nothing when its length field does not
// account for exactly the bytes that follow it.
std::optional<std::span<const uint8_t>> dataFrame(const Received& packet);

}
