#pragma once

#include "support/GameWire.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A proxy server on 127.0.0.1 for tests, written from the proxy packet tables
// (all numbers little-endian: u16 N, then u32 session id, u32 packet id, u32
// third word and N - 12 further bytes). It serves one client connection at a
// time, on a thread of its own:
// - a ping (session 0) is answered with a pong at once, or when released;
// - an open packet (packet id 0, the game server's port in the third word)
//   connects the session to 127.0.0.1 at that port, a close (packet id
//   0xFFFFFFFF) disconnects it;
// - a data packet's frame (the further bytes, size field included) goes to the
//   game server once, when its sequence number is the next one in order;
// - the game server's frames (cut by the wire format) come back as data
//   packets numbered from 1, acknowledging the last client sequence taken in
//   order, the frame as a u16 length L and L bytes.
// Every packet the client sends is kept, in order. On cue it duplicates the
// next relayed frame or sends it after the one that follows, holds pongs back,
// sends any packet or bytes of the test's own, drops the client or goes silent.
class FakeProxy
{
public:
    struct Packet
    {
        uint32_t sessionId;
        uint32_t packetId;
        uint32_t third;
        std::string rest;
    };

    enum class RelayFault { None, Duplicate, SwapWithNext };

    FakeProxy();
    ~FakeProxy();
    FakeProxy(const FakeProxy&) = delete;
    FakeProxy& operator=(const FakeProxy&) = delete;

    uint16_t port() const { return m_port; }

    // Held pongs wait until released (or until the hold ends).
    void holdPongs(bool held);
    // No pong, no relay, no forwarding: packets are only kept.
    void goSilent(bool silent);
    void faultNextRelay(RelayFault fault);

    // The session packets the client sent over every connection (no pings), in order.
    std::vector<Packet> sessionPackets() const;
    // The pings, in order.
    std::vector<Packet> pings() const;
    size_t pingCount() const;
    size_t connectionCount() const;
    bool clientClosed() const;

    // To the client connection of the moment.
    void sendData(uint32_t sessionId, uint32_t sequence, uint32_t acknowledged, const std::string& gameFrame);
    void sendClose(uint32_t sessionId);
    void sendPacket(uint32_t sessionId, uint32_t packetId, uint32_t third, const std::string& rest);
    void sendRaw(const std::string& bytes);
    // Closes the client connection.
    void dropClient();

    static std::string packet(uint32_t sessionId, uint32_t packetId, uint32_t third, const std::string& rest);
    // A game frame as the proxy carries it to the client: u16 L and L bytes.
    static std::string carried(const std::string& bytesAfterSizeField);

private:
    struct GameLink
    {
        int socket = -1;
        std::string pending;
        uint32_t nextClientSequence = 1;
        uint32_t nextServerSequence = 1;
        std::string heldBack;
    };

    void serve();
    void onClientBytes();
    void onPacket(const Packet& packet);
    void onGameBytes(uint32_t sessionId, GameLink& link);
    void relay(uint32_t sessionId, GameLink& link, const std::string& frame);
    void closeLink(uint32_t sessionId);
    void writeToClient(const std::string& bytes);
    void wake();

    int m_listener = -1;
    int m_stopEvent = -1;
    int m_wakeEvent = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex;
    int m_client = -1;
    std::string m_clientPending;
    std::vector<Packet> m_received;
    size_t m_connections = 0;
    bool m_clientClosed = false;
    bool m_holdPongs = false;
    size_t m_heldPongs = 0;
    bool m_silent = false;
    RelayFault m_fault = RelayFault::None;
    std::map<uint32_t, GameLink> m_links;

    std::thread m_thread;
};
