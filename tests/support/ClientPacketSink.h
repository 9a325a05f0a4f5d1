#pragma once

#include "client/game/Game.h"
#include "client/protocol/ProtocolGame.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/ProtocolHooks.h"
#include "support/ClientMessageWire.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Stands in for a packet record that plays nothing: a game protocol replaying
// it counts as connected and hands it every message it sends, unframed.
class ClientPacketSink : public PacketReplay
{
public:
    void start(PacketCallback, DisconnectCallback) override {}
    void onClientPacket(const std::shared_ptr<OutputMessage>& message) override
    {
        sent.emplace_back(message->getBuffer());
    }

    std::vector<std::string> sent;
};

// A game protocol for g_game whose sends land in a sink: take() hands back
// the messages sent since the last call, each read as a server reads it
// under the game's current versions and features.
class RecordingProtocol
{
public:
    // A fresh protocol, installed in the game; what it sent at connect is dropped.
    void connect()
    {
        protocol = std::make_shared<ProtocolGame>();
        protocol->playRecord(sink);
        g_game.setProtocolGame(protocol);
        sink->sent.clear();
    }
    // The connection dropped under the game's feet.
    void drop() { protocol->disconnect(); }

    static clientwire::Gates currentGates()
    {
        clientwire::Gates gates(g_game.getClientVersion(), g_game.getProtocolVersion());
        for (size_t feature = 0; feature < Zrc::GameFeatureCount; ++feature)
            gates.features.set(feature, g_game.getFeature(static_cast<uint8_t>(feature)));
        return gates;
    }

    std::vector<std::string> take()
    {
        const clientwire::Gates gates = currentGates();
        std::vector<std::string> read;
        for (const std::string& message : std::exchange(sink->sent, {}))
            read.push_back(clientwire::describe(gates, message));
        return read;
    }
    // The raw bytes sent since the last call.
    std::vector<std::string> takeBytes() { return std::exchange(sink->sent, {}); }

    std::shared_ptr<ClientPacketSink> sink = std::make_shared<ClientPacketSink>();
    ProtocolGamePtr protocol;
};
