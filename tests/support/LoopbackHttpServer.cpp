/*
 * Runs an HTTP, HTTPS and WebSocket server on loopback whose answers are scripts chosen by request
 * path. One thread accepts; each connection gets a thread in serve that reads a request, logs it,
 * copies the script for its path and lets it answer through a StreamConnection, then reads on if
 * the connection is kept. All I/O is synchronous, so the io_context is never run. Requests,
 * scripts, records and open descriptors sit behind one mutex, and one condition variable announces
 * their changes and the stop. stop shuts down the open sockets to unblock their threads before it
 * joins them.
 */
#include "support/LoopbackHttpServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fmt/format.h>

#include <deque>
#include <set>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

struct LoopbackHttpServer::Shared
{
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::optional<asio::ssl::context> tls;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, Script> scripts;
    std::vector<Request> requests;
    // A deque: a record stays where it is while its connection writes to it.
    std::deque<WebSocketRecord> webSockets;
    // Also counts connections whose TLS handshake fails or that send no request, but not the one
    // stop makes to itself.
    size_t connections = 0;
    // Sockets still being served. Entries come and go under the mutex, which lets stop shut down
    // exactly those that are open.
    std::set<int> openDescriptors;
    std::vector<std::thread> servers;
};

namespace {

// Beast's server side of an upgraded connection, writing what it sees into
// its record.
template<class Stream>
class BeastWebSocketPeer : public LoopbackHttpServer::WebSocketPeer
{
public:
    using Record = LoopbackHttpServer::WebSocketRecord;

    BeastWebSocketPeer(websocket::stream<Stream&>& ws, std::mutex& mutex, std::condition_variable& changed, Record& record)
        : m_ws(ws), m_mutex(mutex), m_changed(changed), m_record(record)
    {}

    // Gives the next whole message, or nothing once the connection is over. Pings are handled
    // inside the read and do not end it.
    std::optional<std::string> read() override
    {
        beast::flat_buffer buffer;
        error_code ec;
        m_ws.read(buffer, ec);
        if (ec) {
            // Only a closing handshake brings a code and a reason; a dropped connection ends the
            // reading too but leaves the close fields of the record alone.
            if (ec == websocket::error::closed)
                recordClose();
            return std::nullopt;
        }
        std::string message = beast::buffers_to_string(buffer.data());
        update([&] { m_record.messages.push_back(message); });
        return message;
    }

    bool lastWasBinary() const override { return m_ws.got_binary(); }

    bool send(std::string_view message, bool binary) override
    {
        error_code ec;
        // The setting stays on the stream, so it is made anew for each message.
        m_ws.binary(binary);
        m_ws.write(asio::buffer(message.data(), message.size()), ec);
        return !ec;
    }

    void close(uint16_t code, std::string_view reason) override
    {
        error_code ec;
        // Sends the close frame and then reads until the client's own arrives, so this can block
        // until the client answers or stop shuts the socket down.
        m_ws.close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), ec);
        if (!ec)
            recordClose();
    }

private:
    void recordClose()
    {
        // The reason is what the client's close frame carried, also when the server closed first.
        update([this] {
            m_record.closeCode = m_ws.reason().code;
            m_record.closeReason = std::string(m_ws.reason().reason.data(), m_ws.reason().reason.size());
        });
    }

    // Changes the record under the lock its readers take, and notifies after letting go of it, so
    // that a woken waiter finds the mutex free.
    template<class Change>
    void update(const Change& change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    websocket::stream<Stream&>& m_ws;
    std::mutex& m_mutex;
    std::condition_variable& m_changed;
    Record& m_record;
};

// Lives for one request. It holds references to locals of serve, so a script must not keep it or
// hand it to a thread that outlasts the call.
template<class Stream>
class StreamConnection : public LoopbackHttpServer::Connection
{
public:
    StreamConnection(Stream& stream, tcp::socket& socket, beast::flat_buffer& buffer,
                     const http::request<http::string_body>& message, std::mutex& mutex, std::condition_variable& changed,
                     const bool& stopping, std::deque<LoopbackHttpServer::WebSocketRecord>& webSockets)
        : m_stream(stream), m_socket(socket), m_buffer(buffer), m_message(message), m_mutex(mutex), m_changed(changed),
          m_stopping(stopping), m_webSockets(webSockets)
    {}

    bool write(std::string_view bytes) override
    {
        error_code ec;
        // Writes everything or fails. Success means that the stream took the bytes, not that the
        // client has read them.
        asio::write(m_stream, asio::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }

    // What the request's reading took beyond the request comes first.
    std::string read() override
    {
        if (m_buffer.size() > 0) {
            std::string bytes = beast::buffers_to_string(m_buffer.data());
            m_buffer.consume(m_buffer.size());
            return bytes;
        }
        std::string bytes(4096, '\0');
        error_code ec;
        // Returns what is there, up to 4096 bytes; an error or the end of the stream comes out as
        // an empty string.
        const size_t count = m_stream.read_some(asio::buffer(bytes), ec);
        bytes.resize(ec ? 0 : count);
        return bytes;
    }

    void upgrade(const LoopbackHttpServer::WebSocketScript& script) override
    {
        LoopbackHttpServer::WebSocketRecord* record;
        {
            std::lock_guard lock(m_mutex);
            // Added before the handshake, so a refused upgrade leaves a record as well: ended,
            // with no messages.
            record = &m_webSockets.emplace_back();
        }
        m_changed.notify_all();
        websocket::stream<Stream&> ws(m_stream);
        // Runs on this connection's thread from within Beast's reads, so pings are counted only
        // while the script reads or closes. Pongs and close frames arrive here too and are passed
        // over.
        ws.control_callback([this, record](websocket::frame_type kind, beast::string_view) {
            if (kind != websocket::frame_type::ping)
                return;
            {
                std::lock_guard lock(m_mutex);
                ++record->pings;
            }
            m_changed.notify_all();
        });
        // Scripts send oversized messages on purpose; what the client sends may be as large.
        ws.read_message_max(0);
        error_code ec;
        // serve has already read the upgrade request off the stream, so the handshake is answered
        // from that message.
        ws.accept(m_message, ec);
        if (!ec) {
            BeastWebSocketPeer<Stream> peer(ws, m_mutex, m_changed, *record);
            script(peer);
        }
        {
            std::lock_guard lock(m_mutex);
            // Set last, and after a failed handshake too: once a waiter sees it, nothing writes to
            // this record any more.
            record->ended = true;
        }
        m_changed.notify_all();
    }

    // An abortive close: the server closes the socket once the script
    // returns, and with a zero linger time that close sends a reset.
    void reset() override
    {
        error_code ignored;
        m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
        m_reset = true;
    }

    bool waitForStop(std::chrono::milliseconds time) override
    {
        std::unique_lock lock(m_mutex);
        // True when the server is stopping, false when the time ran out first. A time of zero only
        // looks at the flag.
        return m_changed.wait_for(lock, time, [this] { return m_stopping; });
    }

private:
    Stream& m_stream;
    tcp::socket& m_socket;
    beast::flat_buffer& m_buffer;
    const http::request<http::string_body>& m_message;
    std::mutex& m_mutex;
    std::condition_variable& m_changed;
    // Refers to the flag in Shared, so it may be read only with m_mutex held.
    const bool& m_stopping;
    std::deque<LoopbackHttpServer::WebSocketRecord>& m_webSockets;
};

// HTTP field names ignore case: "content-type" finds "Content-Type".
bool equalsNoCase(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

}

// Gives the first of several fields with the name. A field sent with an empty value still counts
// as present, unlike a missing one.
std::optional<std::string> LoopbackHttpServer::Request::header(std::string_view name) const
{
    for (const auto& [field, value] : headers) {
        if (equalsNoCase(field, name))
            return value;
    }
    return std::nullopt;
}

// serve stores repeated fields one by one, so a field the client sent twice gives 2 here.
int LoopbackHttpServer::Request::headerCount(std::string_view name) const
{
    int count = 0;
    for (const auto& field : headers)
        count += equalsNoCase(field.first, name);
    return count;
}

LoopbackHttpServer::LoopbackHttpServer(std::optional<TestCertificate> certificate) : m_shared(std::make_shared<Shared>())
{
    if (certificate) {
        m_tls = true;
        // serve decides between TLS and plain text by whether this context is filled.
        auto& tls = m_shared->tls.emplace(asio::ssl::context::tls_server);
        tls.use_certificate_chain(asio::buffer(certificate->certificate));
        tls.use_private_key(asio::buffer(certificate->key), asio::ssl::context::pem);
    }
    tcp::acceptor& acceptor = m_shared->acceptor;
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // The bind asked for port 0, so the system's choice is known only now.
    m_port = acceptor.local_endpoint().port();
    // Started last, since the thread uses the acceptor and the TLS context set up above.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

std::string LoopbackHttpServer::url(std::string_view path, std::string_view host) const
{
    return fmt::format("{}://{}:{}{}", m_tls ? "https" : "http", host, m_port, path);
}

std::string LoopbackHttpServer::webSocketUrl(std::string_view path, std::string_view host) const
{
    return fmt::format("{}://{}:{}{}", m_tls ? "wss" : "ws", host, m_port, path);
}

void LoopbackHttpServer::on(const std::string& path, Script script)
{
    std::lock_guard lock(m_shared->mutex);
    // Replaces an earlier script for the path. A request already being answered goes on with its
    // own copy.
    m_shared->scripts[path] = std::move(script);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

size_t LoopbackHttpServer::requestCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests.size();
}

size_t LoopbackHttpServer::connectionCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->connections;
}

std::vector<LoopbackHttpServer::WebSocketRecord> LoopbackHttpServer::webSockets() const
{
    std::lock_guard lock(m_shared->mutex);
    // Copied under the lock, as connections may go on writing to their records.
    return {m_shared->webSockets.begin(), m_shared->webSockets.end()};
}

bool LoopbackHttpServer::waitForWebSockets(const std::function<bool(const std::vector<WebSocketRecord>&)>& done,
                                           std::chrono::milliseconds time) const
{
    std::unique_lock lock(m_shared->mutex);
    // The check runs with the mutex held, on a fresh copy at each wake-up. It must not call
    // methods of this server that lock, such as webSockets(), since the mutex is not recursive.
    // When the time runs out, the result is that of a last check.
    return m_shared->changed.wait_for(lock, time, [&] {
        return done({m_shared->webSockets.begin(), m_shared->webSockets.end()});
    });
}

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds time) const
{
    std::unique_lock lock(m_shared->mutex);
    // Counts from the server's start: after 3 requests, waiting for 4 waits for one more and
    // waiting for 3 returns at once.
    return m_shared->changed.wait_for(lock, time, [&] { return m_shared->requests.size() >= count; });
}

void LoopbackHttpServer::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        // Lets the destructor follow an explicit stop without joining the threads twice.
        if (m_shared->stopping)
            return;
        // Set under the same lock as the shutdowns below. acceptLoop tests the flag under this
        // lock before it adds a descriptor, so no connection slips in after the loop has passed.
        m_shared->stopping = true;
        // Blocked reads of the connections return at once.
        for (const int descriptor : m_shared->openDescriptors)
            ::shutdown(descriptor, SHUT_RDWR);
    }
    // Ends scripts that sit in waitForStop, which shutting down a socket would not wake.
    m_shared->changed.notify_all();
    // The acceptor waits in a blocking accept: a connection of our own ends it.
    {
        error_code ignored;
        tcp::socket wake(m_shared->io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ignored);
        m_acceptor.join();
    }
    // With the acceptor joined no thread is added any more. They are joined without the lock,
    // because serve needs it to close its socket.
    std::vector<std::thread> servers;
    {
        std::lock_guard lock(m_shared->mutex);
        servers.swap(m_shared->servers);
    }
    for (std::thread& server : servers)
        server.join();
}

void LoopbackHttpServer::acceptLoop()
{
    for (;;) {
        tcp::socket socket(m_shared->io);
        error_code ec;
        m_shared->acceptor.accept(socket, ec);
        std::lock_guard lock(m_shared->mutex);
        // The connection made by stop ends up here, before it is counted; its socket closes as the
        // function returns.
        if (m_shared->stopping)
            return;
        if (ec)
            continue;
        ++m_shared->connections;
        // Takes the descriptor out of this object, which would otherwise close it at the end of
        // the iteration. The socket in serve owns it from then on.
        const int descriptor = socket.release(ec);
        if (ec)
            continue;
        // Entered before the thread exists, so serve always finds its entry to erase.
        m_shared->openDescriptors.insert(descriptor);
        m_shared->servers.emplace_back([this, descriptor] { serve(descriptor); });
    }
}

void LoopbackHttpServer::serve(int descriptor)
{
    Shared& shared = *m_shared;
    error_code ec;
    tcp::socket socket(shared.io);
    socket.assign(tcp::v4(), descriptor, ec);

    bool reset = false;
    // Generic, so that plain and TLS connections share one loop. Whatever the stream, the
    // connection also gets the TCP socket beneath it, on which reset sets the linger time.
    const auto run = [&](auto& stream, std::string serverName) {
        // Outlives the single request: bytes read past its end stay here for the next request or
        // for the script's read.
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            // Allows 1 MiB of header and 4 GiB of body. Beyond Beast's smaller defaults the read
            // would fail and the connection would end without an answer.
            parser.header_limit(1 << 20);
            parser.body_limit(uint64_t(1) << 32);
            http::read(stream, buffer, parser, ec);
            // Also the normal way out: the client closed a kept connection, or stop shut it down.
            if (ec)
                return;
            const auto& message = parser.get();
            Request request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message)
                request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            request.body = message.body();
            request.serverName = serverName;

            // Copied out, so that it runs without the lock; waitForStop and upgrade take the same
            // mutex themselves.
            Script script;
            {
                std::lock_guard lock(shared.mutex);
                // Logged before the script runs, so waitForRequests sees the request even if the
                // script never answers.
                shared.requests.push_back(request);
                // Scripts are found without the query: "/a?b=1" looks up "/a". Without a question
                // mark find gives npos, and substr keeps the whole target.
                const std::string path = request.target.substr(0, request.target.find('?'));
                const auto it = shared.scripts.find(path);
                if (it != shared.scripts.end())
                    script = it->second;
            }
            shared.changed.notify_all();
            if (!script)
                script = respond(404, "not found");
            StreamConnection connection(stream, socket, buffer, message, shared.mutex, shared.changed, shared.stopping,
                                        shared.webSockets);
            script(connection, request);
            reset = connection.wasReset();
            // A further request is read only if the script asked for it with keepOpen and the
            // client's request allows it too.
            if (reset || !connection.keptOpen() || !message.keep_alive())
                return;
        }
    };

    if (shared.tls) {
        asio::ssl::stream<tcp::socket&> stream(socket, *shared.tls);
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (!ec) {
            // Null when the client named no server in its handshake; the request then carries an
            // empty name.
            const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
            run(stream, name ? name : "");
        }
    } else
        run(socket, "");

    // Closed under the lock, so stop never shuts down a number already reused.
    std::lock_guard lock(shared.mutex);
    shared.openDescriptors.erase(descriptor);
    error_code ignored;
    // A shutdown would send an orderly end first, so after a reset only the close may follow.
    if (!reset)
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// Scripts

LoopbackHttpServer::Script LoopbackHttpServer::respond(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers)
{
    return [status, body = std::move(body), headers = std::move(headers)](Connection& connection, const Request&) {
        // Beast writes the HTTP version as a number: 11 stands for HTTP/1.1.
        http::response<http::string_body> response(static_cast<http::status>(status), 11);
        for (const auto& [name, value] : headers)
            response.set(name, value);
        response.body() = body;
        // Derives Content-Length from the body, so the body has to be set first. On a connection
        // that stays open, the length is what tells the client where the answer ends.
        response.prepare_payload();
        std::ostringstream bytes;
        bytes << response;
        connection.write(bytes.str());
        connection.keepOpen();
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::chunked(std::string body)
{
    return [body = std::move(body)](Connection& connection, const Request&) {
        // Every byte becomes a chunk of its own: "ab" goes out as a chunk of size 1 with "a",
        // another with "b", then the chunk of size 0 that ends the body.
        connection.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        for (const char c : body) {
            if (!connection.write(std::string("1\r\n") + c + "\r\n"))
                return;
        }
        connection.write("0\r\n\r\n");
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::untilClose(std::string body)
{
    // With neither a length nor chunks, only the end of the connection marks the end of the body,
    // so the script must not keep it open.
    return raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
}

LoopbackHttpServer::Script LoopbackHttpServer::drip(std::string body, std::chrono::milliseconds pause)
{
    return [body = std::move(body), pause](Connection& connection, const Request&) {
        // The full length is announced at the start, so a client cut off by a stop can tell that
        // the body is short.
        connection.write(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body.size()));
        for (const char c : body) {
            // The pause comes before every byte, the first included: 5 bytes at 20 ms take at
            // least 100 ms. Waiting for the stop instead of sleeping lets the server end at once.
            if (connection.waitForStop(pause) || !connection.write(std::string_view(&c, 1)))
                return;
        }
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::raw(std::string bytes)
{
    // Sent exactly as given and without any check, so the bytes need not form a valid answer.
    return [bytes = std::move(bytes)](Connection& connection, const Request&) { connection.write(bytes); };
}

LoopbackHttpServer::Script LoopbackHttpServer::resetAfter(std::string bytes)
{
    return [bytes = std::move(bytes)](Connection& connection, const Request&) {
        connection.write(bytes);
        connection.reset();
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::silence()
{
    // Holds the connection without a byte until the server stops, or for an hour. It does not
    // read, so it does not notice the client leaving.
    return [](Connection& connection, const Request&) { connection.waitForStop(std::chrono::hours(1)); };
}

// The head, then the piece again and again until the peer goes or the server stops.
LoopbackHttpServer::Script LoopbackHttpServer::repeating(std::string head, std::string piece)
{
    return [head = std::move(head), piece = std::move(piece)](Connection& connection, const Request&) {
        connection.write(head);
        while (connection.write(piece)) {
            // Does not wait, only looks at the flag between two pieces. A write blocked on a
            // client that stopped reading ends when stop shuts the socket down.
            if (connection.waitForStop(std::chrono::milliseconds(0)))
                return;
        }
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::endless()
{
    // The size line is in hex, so 16384 is written as 4000. No chunk of size 0 follows, so the
    // body never comes to an end.
    return repeating("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                     fmt::format("{:x}\r\n{}\r\n", 16384, std::string(16384, 'x')));
}

LoopbackHttpServer::Script LoopbackHttpServer::endlessUntilClose()
{
    // The same flood without chunks: nothing in the stream tells the client how much is still to
    // come.
    return repeating("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::string(16384, 'x'));
}

LoopbackHttpServer::Script LoopbackHttpServer::redirect(int status, std::string location)
{
    // Built on respond, so the connection stays open and the client may send the follow-up request
    // over it.
    return respond(status, {}, {{"Location", std::move(location)}});
}

LoopbackHttpServer::Script LoopbackHttpServer::webSocket(WebSocketScript script)
{
    // upgrade returns when the script does. keepOpen is not called, so no further HTTP request is
    // read from this connection.
    return [script = std::move(script)](Connection& connection, const Request&) { connection.upgrade(script); };
}

LoopbackHttpServer::Script LoopbackHttpServer::webSocketEcho()
{
    return webSocket([](WebSocketPeer& peer) {
        // Each answer is text or binary like the message before it, as lastWasBinary tells of the
        // latest read. The loop ends when the client closes or a send fails.
        while (const std::optional<std::string> message = peer.read()) {
            if (!peer.send(*message, peer.lastWasBinary()))
                return;
        }
    });
}

// Only builds the text of the answer. A script can write it and then exchange frames by hand,
// where upgrade would leave the framing to Beast.
std::string LoopbackHttpServer::switchingProtocols(const Request& request)
{
    // RFC 6455, 4.2.2: the key with the protocol's GUID appended, SHA-1, base64.
    const std::string keyed = request.header("Sec-WebSocket-Key").value_or("") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size(), digest);
    // The 20 bytes of a SHA-1 digest make 7 groups of 4 characters; with the terminating zero that
    // EVP_EncodeBlock adds, this is 29 bytes. The zero is what lets the format call below take it
    // as a C string.
    unsigned char accept[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
    return fmt::format("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: {}\r\n\r\n",
                       reinterpret_cast<const char*>(accept));
}
