#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HttpService;
class WebSocketSession;

struct WebSocketSettings
{
    // A peer that reads nothing holds no more than this of a script's sends.
    static constexpr uint64_t DefaultSendQueueLimit = uint64_t(16) << 20;

    // A ws or wss URL.
    std::string url;
    // Seconds for resolving, connecting, TLS and the upgrade together; a
    // closing handshake may last as long.
    int32_t handshakeTimeout = 2;
    // Added to the upgrade request in order; the fields the upgrade itself
    // needs are kept.
    std::vector<std::pair<std::string, std::string>> headers;
    // The bytes of messages handed over and not yet written that the
    // connection keeps at most.
    uint64_t sendQueueLimit = DefaultSendQueueLimit;
};

// What a connection tells its owner, on the I/O thread and in order: opened
// once, then each message received, then exactly one of closed and failed
// (failed may come without opened). Nothing follows the last.
struct WebSocketCallbacks
{
    std::function<void()> opened;
    std::function<void(std::string message)> received;
    // A closing handshake, begun by either side, or a close that was asked for.
    std::function<void()> closed;
    // The fixed text of the failure (or the network's own message).
    std::function<void(const std::string& reason)> failed;
};

// A WebSocket client connection on the HTTP service's I/O thread, through
// Beast: no compression is offered, and a received message may hold at most
// 16 MiB. This object is a handle that any thread may hold and use; the
// connection itself lives on the I/O thread while it has work there, and is
// gone with the service.
class WebSocketConnection
{
public:
    static constexpr uint64_t MessageLimit = uint64_t(16) << 20;

    static std::shared_ptr<WebSocketConnection> create(HttpService& service, WebSocketSettings settings, WebSocketCallbacks callbacks);
    WebSocketConnection(HttpService& service, std::shared_ptr<WebSocketSession> session, uint64_t sendQueueLimit);
    ~WebSocketConnection();

    // Connects; nothing happens before this.
    void start();
    // Sends a text message once the connection is open, after every message
    // handed over before; dropped once a close was asked for or the
    // connection ended. False, taking nothing, when the messages waiting to
    // be written would pass the send queue's limit with it.
    bool send(std::string message);
    // Closes after the messages already handed over; while connecting, the
    // attempt is given up. Either way the connection ends as closed.
    void close(uint16_t code, std::string reason);

private:
    HttpService& m_service;
    // Held until start: from then on the I/O thread's work keeps it.
    std::shared_ptr<WebSocketSession> m_starting;
    std::weak_ptr<WebSocketSession> m_session;
    uint64_t m_sendQueueLimit;
    // The bytes handed over and not yet written or dropped.
    std::shared_ptr<std::atomic<uint64_t>> m_queued = std::make_shared<std::atomic<uint64_t>>(0);
};
