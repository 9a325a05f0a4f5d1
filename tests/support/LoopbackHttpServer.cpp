#include "support/LoopbackHttpServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <fmt/format.h>

#include <set>
#include <sstream>

#include <openssl/ssl.h>
#include <sys/socket.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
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
    size_t connections = 0;
    std::set<int> openDescriptors;
    std::vector<std::thread> servers;
};

namespace {

template<class Stream>
class StreamConnection : public LoopbackHttpServer::Connection
{
public:
    StreamConnection(Stream& stream, tcp::socket& socket, std::mutex& mutex, std::condition_variable& changed, const bool& stopping)
        : m_stream(stream), m_socket(socket), m_mutex(mutex), m_changed(changed), m_stopping(stopping)
    {}

    bool write(std::string_view bytes) override
    {
        error_code ec;
        asio::write(m_stream, asio::buffer(bytes.data(), bytes.size()), ec);
        return !ec;
    }

    // The server closes the socket once the script returns; with a zero linger
    // time that close sends a reset instead of a FIN.
    void reset() override
    {
        error_code ignored;
        m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
        m_reset = true;
    }

    bool waitForStop(std::chrono::milliseconds time) override
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, time, [this] { return m_stopping; });
    }

private:
    Stream& m_stream;
    tcp::socket& m_socket;
    std::mutex& m_mutex;
    std::condition_variable& m_changed;
    const bool& m_stopping;
};

bool equalsNoCase(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

}

std::optional<std::string> LoopbackHttpServer::Request::header(std::string_view name) const
{
    for (const auto& [field, value] : headers) {
        if (equalsNoCase(field, name))
            return value;
    }
    return std::nullopt;
}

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
    m_port = acceptor.local_endpoint().port();
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { stop(); }

std::string LoopbackHttpServer::url(std::string_view path, std::string_view host) const
{
    return fmt::format("{}://{}:{}{}", m_tls ? "https" : "http", host, m_port, path);
}

void LoopbackHttpServer::on(const std::string& path, Script script)
{
    std::lock_guard lock(m_shared->mutex);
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

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::milliseconds time) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, time, [&] { return m_shared->requests.size() >= count; });
}

void LoopbackHttpServer::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        m_shared->stopping = true;
        // Blocked reads of the connections return at once.
        for (const int descriptor : m_shared->openDescriptors)
            ::shutdown(descriptor, SHUT_RDWR);
    }
    m_shared->changed.notify_all();
    // The acceptor waits in a blocking accept: a connection of our own ends it.
    {
        error_code ignored;
        tcp::socket wake(m_shared->io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ignored);
        m_acceptor.join();
    }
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
        if (m_shared->stopping)
            return;
        if (ec)
            continue;
        ++m_shared->connections;
        const int descriptor = socket.release(ec);
        if (ec)
            continue;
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
    const auto run = [&](auto& stream, std::string serverName) {
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.header_limit(1 << 20);
            parser.body_limit(uint64_t(1) << 32);
            http::read(stream, buffer, parser, ec);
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

            Script script;
            {
                std::lock_guard lock(shared.mutex);
                shared.requests.push_back(request);
                const std::string path = request.target.substr(0, request.target.find('?'));
                const auto it = shared.scripts.find(path);
                if (it != shared.scripts.end())
                    script = it->second;
            }
            shared.changed.notify_all();
            if (!script)
                script = respond(404, "not found");
            StreamConnection connection(stream, socket, shared.mutex, shared.changed, shared.stopping);
            script(connection, request);
            reset = connection.wasReset();
            if (reset || !connection.keptOpen() || !message.keep_alive())
                return;
        }
    };

    if (shared.tls) {
        asio::ssl::stream<tcp::socket&> stream(socket, *shared.tls);
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (!ec) {
            const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
            run(stream, name ? name : "");
        }
    } else
        run(socket, "");

    // Closed under the lock, so stop never shuts down a number already reused.
    std::lock_guard lock(shared.mutex);
    shared.openDescriptors.erase(descriptor);
    error_code ignored;
    if (!reset)
        socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// Scripts

LoopbackHttpServer::Script LoopbackHttpServer::respond(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers)
{
    return [status, body = std::move(body), headers = std::move(headers)](Connection& connection, const Request&) {
        http::response<http::string_body> response(static_cast<http::status>(status), 11);
        for (const auto& [name, value] : headers)
            response.set(name, value);
        response.body() = body;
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
    return raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body);
}

LoopbackHttpServer::Script LoopbackHttpServer::drip(std::string body, std::chrono::milliseconds pause)
{
    return [body = std::move(body), pause](Connection& connection, const Request&) {
        connection.write(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", body.size()));
        for (const char c : body) {
            if (connection.waitForStop(pause) || !connection.write(std::string_view(&c, 1)))
                return;
        }
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::raw(std::string bytes)
{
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
    return [](Connection& connection, const Request&) { connection.waitForStop(std::chrono::hours(1)); };
}

LoopbackHttpServer::Script LoopbackHttpServer::endless()
{
    return [](Connection& connection, const Request&) {
        connection.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        const std::string chunk = fmt::format("{:x}\r\n{}\r\n", 16384, std::string(16384, 'x'));
        while (connection.write(chunk)) {
            if (connection.waitForStop(std::chrono::milliseconds(0)))
                return;
        }
    };
}

LoopbackHttpServer::Script LoopbackHttpServer::redirect(int status, std::string location)
{
    return respond(status, {}, {{"Location", std::move(location)}});
}
