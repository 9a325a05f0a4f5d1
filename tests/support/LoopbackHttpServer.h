#pragma once

#include "support/TestCertificates.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A scripted HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS, written
// from the protocol's description. Each connection is served by a thread of
// its own with blocking reads and writes; each request is recorded and
// answered by the script of its path (404 when there is none). Ready-made
// scripts answer through Beast; the others write raw bytes, so they can
// break the protocol on purpose. A script may upgrade its connection to a
// WebSocket (RFC 6455), served by Beast's server, whose side of the
// conversation is recorded too.
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The name the client asked for in TLS (empty without SNI or TLS).
        std::string serverName;

        // The value of the first field of that name (any case), or nothing.
        std::optional<std::string> header(std::string_view name) const;
        int headerCount(std::string_view name) const;
    };

    // What the server saw of one WebSocket connection.
    struct WebSocketRecord
    {
        // The messages the client sent, text and binary alike, in order.
        std::vector<std::string> messages;
        int pings = 0;
        // The client's close frame: its code (0 while none came) and reason.
        int closeCode = 0;
        std::string closeReason;
        // The server is done with the connection.
        bool ended = false;
    };

    // The server's side of an upgraded connection.
    class WebSocketPeer
    {
    public:
        virtual ~WebSocketPeer() = default;
        // The next message (recorded); nothing once the client closed (its
        // close frame recorded) or went away.
        virtual std::optional<std::string> read() = 0;
        // The last message read came as binary.
        virtual bool lastWasBinary() const = 0;
        // False once the client is gone.
        virtual bool send(std::string_view message, bool binary = false) = 0;
        // The closing handshake: this close frame, then the client's, recorded.
        virtual void close(uint16_t code, std::string_view reason) = 0;
    };
    using WebSocketScript = std::function<void(WebSocketPeer&)>;

    // The connection a script answers on.
    class Connection
    {
    public:
        virtual ~Connection() = default;
        // False once the peer is gone.
        virtual bool write(std::string_view bytes) = 0;
        // What the peer sent next; empty once it is gone.
        virtual std::string read() = 0;
        // Accepts the request as a WebSocket upgrade and runs the script on it.
        virtual void upgrade(const WebSocketScript& script) = 0;
        // An abortive close: the peer sees a reset.
        virtual void reset() = 0;
        // Waits until the server stops or the time passes; true when stopping.
        virtual bool waitForStop(std::chrono::milliseconds time) = 0;
        // The connection may carry another request after this answer.
        void keepOpen() { m_keepOpen = true; }
        bool keptOpen() const { return m_keepOpen; }
        bool wasReset() const { return m_reset; }

    protected:
        bool m_keepOpen = false;
        bool m_reset = false;
    };

    using Script = std::function<void(Connection&, const Request&)>;

    // Without a certificate the server speaks plain HTTP.
    explicit LoopbackHttpServer(std::optional<TestCertificate> certificate = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port><path>" (https with TLS); another host may be named.
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
    // The same with ws or wss.
    std::string webSocketUrl(std::string_view path, std::string_view host = "127.0.0.1") const;

    // The script for requests whose target, without its query, is the path.
    void on(const std::string& path, Script script);

    std::vector<Request> requests() const;
    size_t requestCount() const;
    bool waitForRequests(size_t count, std::chrono::milliseconds time = std::chrono::seconds(5)) const;
    // Connections accepted so far, including those whose handshake failed.
    size_t connectionCount() const;
    // The WebSocket connections, in the order they were upgraded.
    std::vector<WebSocketRecord> webSockets() const;
    bool waitForWebSockets(const std::function<bool(const std::vector<WebSocketRecord>&)>& done,
                           std::chrono::milliseconds time = std::chrono::seconds(5)) const;

    void stop();

    // Ready-made scripts. An answer through Beast with a Content-Length:
    static Script respond(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {});
    // The body in chunks of one byte each.
    static Script chunked(std::string body);
    // No length: the body ends when the connection closes.
    static Script untilClose(std::string body);
    // The status line and headers announce the length; the body comes one byte at
    // a time, with a pause before each.
    static Script drip(std::string body, std::chrono::milliseconds pause);
    // These bytes as they are, then the connection closes.
    static Script raw(std::string bytes);
    // These bytes, then a reset.
    static Script resetAfter(std::string bytes);
    // Reads the request and answers nothing until the server stops.
    static Script silence();
    // A 200 answer whose chunked body never ends.
    static Script endless();
    // A 200 answer without a length whose body never ends.
    static Script endlessUntilClose();
    static Script redirect(int status, std::string location);

    // WebSocket scripts. An upgrade through Beast that runs the script:
    static Script webSocket(WebSocketScript script);
    // Sends every message back as it came (text or binary) until the client closes.
    static Script webSocketEcho();
    // The 101 answer to the request's upgrade, written by hand from RFC 6455.
    static std::string switchingProtocols(const Request& request);

private:
    static Script repeating(std::string head, std::string piece);

    struct Shared;
    void acceptLoop();
    void serve(int descriptor);

    std::shared_ptr<Shared> m_shared;
    uint16_t m_port = 0;
    bool m_tls = false;
    std::thread m_acceptor;
};
