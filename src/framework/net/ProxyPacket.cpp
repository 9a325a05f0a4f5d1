/*
 * Builds and takes apart the proxy packets. The four builders all go through build, which writes
 * the length and the three header words; on the way in, read splits off the header and dataFrame
 * then checks what follows it.
 */
#include "framework/net/ProxyPacket.h"

#include "framework/core/ByteReader.h"
#include "framework/core/ByteWriter.h"
#include "framework/core/stdext/Exception.h"

namespace {

PacketBytes build(uint32_t sessionId, uint32_t packetId, uint32_t third, std::span<const uint8_t> rest)
{
    const size_t count = ProxyPacket::HeaderSize + rest.size();
    // The count leaves out its own two bytes, so at most 65,535 - 12 = 65,523 bytes can follow the
    // header.
    if (count > ProxyPacket::MaxBodySize)
        throw stdext::exception("proxy packet of {} bytes", count);
    auto packet = std::make_shared<std::vector<uint8_t>>();
    packet->reserve(2 + count);
    stdext::ByteWriter writer(*packet);
    writer.writeU16(static_cast<uint16_t>(count));
    writer.writeU32(sessionId);
    writer.writeU32(packetId);
    writer.writeU32(third);
    writer.write(rest);
    return packet;
}

}

PacketBytes ProxyPacket::ping(uint32_t clientId, uint32_t realPing)
{
    // Lowest byte first, like the header's numbers: 300 becomes 2C 01 00 00.
    const uint8_t ping[4] = {static_cast<uint8_t>(realPing), static_cast<uint8_t>(realPing >> 8),
                             static_cast<uint8_t>(realPing >> 16), static_cast<uint8_t>(realPing >> 24)};
    return build(0, 0, clientId, ping);
}

PacketBytes ProxyPacket::openSession(uint32_t sessionId, uint16_t port)
{
    return build(sessionId, 0, port, {});
}

PacketBytes ProxyPacket::closeSession(uint32_t sessionId)
{
    return build(sessionId, ClosePacketId, 0, {});
}

PacketBytes ProxyPacket::data(uint32_t sessionId, uint32_t sequence, uint32_t acknowledged,
                              std::span<const uint8_t> frame)
{
    return build(sessionId, sequence, acknowledged, frame);
}

std::optional<ProxyPacket::Received> ProxyPacket::read(std::span<const uint8_t> body)
{
    stdext::ByteReader reader(body);
    if (!reader.canRead(HeaderSize))
        return std::nullopt;
    Received packet;
    packet.sessionId = reader.readU32();
    packet.packetId = reader.readU32();
    packet.third = reader.readU32();
    // A view into the caller's bytes, not a copy: the packet must not outlive them.
    packet.rest = reader.rest();
    return packet;
}

std::optional<std::span<const uint8_t>> ProxyPacket::dataFrame(const Received& packet)
{
    stdext::ByteReader reader(packet.rest);
    if (!reader.canRead(2))
        return std::nullopt;
    const uint16_t length = reader.readU16();
    if (reader.remaining() != length)
        return std::nullopt;
    // The length field stays part of the frame: 7 bytes whose length says 5 are returned whole,
    // while a length of 4 or 6 gives nothing.
    return packet.rest;
}
