#pragma once

#include "framework/net/NetworkClock.h"
#include "framework/net/ProtocolHooks.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <system_error>

class Proxy;
struct ProxyContext;

// One game connection carried through proxies as a numbered, acknowledged
// packet stream. Every 500 ms it chooses its proxies among the ready ones (up
// to its maximum, the best first, one change a check) and sends through each
// of them; what the proxies have not acknowledged is sent again through every
// proxy that joins. Received frames reach the receive callback once each, in
// sequence order, whichever proxy brought them. Thirty seconds without a new
// frame end it with the time-out error; a close from a proxy, or a removal,
// with the end-of-file error.
//
// Everything runs on the proxy thread, but for send and terminate.
class Session : public std::enable_shared_from_this<Session>
{
public:
    // A frame further ahead than this is taken for a broken packet: the
    // frames kept for later stay few.
    static constexpr uint32_t MaxSequenceLead = 4096;

    Session(ProxyContext& context, uint32_t id, uint16_t port, PacketCallback onPacket,
            DisconnectCallback onDisconnect);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start(int32_t maxProxies);
    // Any thread; once.
    void terminate(const std::error_code& error);
    // Any thread: one whole game frame.
    void send(const PacketBytes& frame);
    void onProxyPacket(uint32_t sequence, uint32_t acknowledged, const PacketBytes& frame);

    uint32_t getId() const { return m_id; }
    bool isTerminated() const { return m_terminated.load(); }
    // Whether a session's packets were ever sent through this proxy.
    bool isCarriedBy(const Proxy& proxy) const;

private:
    struct Io;

    void check();
    void selectProxies();
    void openOn(const std::shared_ptr<Proxy>& proxy);

    ProxyContext& m_context;
    std::unique_ptr<Io> m_io;
    const uint32_t m_id;
    const uint16_t m_port;
    std::atomic<bool> m_terminated{false};
    PacketCallback m_packetCallback;
    DisconnectCallback m_disconnectCallback;
    std::set<std::shared_ptr<Proxy>> m_proxies;
    // Every proxy the session was opened on; held weakly, which keeps each
    // one's identity.
    std::set<std::weak_ptr<const Proxy>, std::owner_less<>> m_carriers;
    int32_t m_maxProxies = 1;
    std::map<uint32_t, PacketBytes> m_received;
    std::map<uint32_t, PacketBytes> m_sent;
    uint32_t m_nextIncoming = 1;
    uint32_t m_nextOutgoing = 1;
    NetworkClock::time_point m_lastActivity;
};
