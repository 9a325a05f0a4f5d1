#pragma once

#include "framework/net/NetworkClock.h"
#include "framework/net/ProtocolHooks.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HostResolver;
struct ProxyContext;

// One connection to a proxy server, kept up by a check every 2.5 seconds on the
// proxy thread: it connects when down, pings when ready, and disconnects when a
// ping (or the connection attempt) goes unanswered for too long. A proxy is
// ready from its first pong on; its preference value, getPing, is its last
// round-trip time plus its priority, smaller being better. It hands the data
// and close packets it receives to the sessions it carries or carried.
//
// Everything runs on the proxy thread, but for terminate and the getters, which
// other threads call: the counters, the ping and the address they read are kept
// for that.
class Proxy : public std::enable_shared_from_this<Proxy>
{
public:
    enum State { Disconnected = 0, Connecting = 1, WaitingForPong = 2, Ready = 3 };

    // The round-trip time a proxy counts with after a disconnection.
    static constexpr uint32_t DisconnectedPing = 5000;

    Proxy(ProxyContext& context, std::string host, uint16_t port, int32_t priority);
    ~Proxy();
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    void start();
    // Any thread; once.
    void terminate();
    // Queued and written in order, whatever the state.
    void send(const PacketBytes& packet);
    void addSession(uint32_t sessionId, uint16_t port);
    void removeSession(uint32_t sessionId);

    uint32_t getPing() const { return getRealPing() + static_cast<uint32_t>(m_priority); }
    uint32_t getRealPing() const { return m_realPing.load(std::memory_order_relaxed); }
    bool isConnected() const { return m_state == Ready; }
    bool isTerminated() const { return m_terminated.load(); }
    const std::string& getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    // "P: 40 RP: 40 In: 12 (520)  Out: 9 (410) Conns: 1 Sess: 1 R: 10.0.0.1"
    std::string getDebugInfo() const;

private:
    struct Io;

    void check();
    void armTimer();
    void connect();
    void onResolved(uint64_t attempt, const std::error_code& error, const std::vector<std::string>& addresses);
    void onConnected(uint64_t attempt, const std::error_code& error);
    void disconnect();
    void ping();
    void onPong();
    void readHeader();
    void readBody(uint64_t attempt, uint16_t size);
    void onPacket(size_t size);
    void writeNext(uint64_t attempt);
    void setResolvedAddress(std::string address);

    ProxyContext& m_context;
    std::unique_ptr<Io> m_io;
    std::unique_ptr<HostResolver> m_resolver;
    int m_state = Disconnected;
    const std::string m_host;
    const uint16_t m_port;
    std::atomic<bool> m_terminated{false};
    std::vector<uint8_t> m_receiveBuffer;
    std::deque<PacketBytes> m_sendQueue;
    bool m_pingPending = false;
    std::atomic<uint32_t> m_realPing{0};
    const int32_t m_priority;
    NetworkClock::time_point m_lastPingTime;
    // Each connection attempt and each disconnection starts a new generation:
    // completions of an earlier one are stale and change nothing.
    uint64_t m_generation = 0;

    std::atomic<uint32_t> m_packetsIn{0};
    std::atomic<uint32_t> m_packetsOut{0};
    std::atomic<uint32_t> m_bytesIn{0};
    std::atomic<uint32_t> m_bytesOut{0};
    std::atomic<uint32_t> m_connectionAttempts{0};
    std::atomic<uint32_t> m_openSessions{0};
    mutable std::mutex m_addressMutex;
    std::string m_resolvedAddress;
};
