/*
 * Opens a listening socket and passes accepted connections to a script event. create takes the
 * acceptor through open, option, bind and listen, and turns the first failure into a log line and
 * a null result. Each acceptNext starts a single asynchronous accept, whose completion fills in
 * the connection before the script sees it.
 */
#include "framework/net/Server.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/net/Connection.h"
#include "framework/net/NetworkContext.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

using boost::asio::ip::tcp;

// A failed step of opening or closing, named for the error text.
struct StepFailed
{
    const char* step;
    boost::system::error_code error;
};

void check(const char* step, const boost::system::error_code& error)
{
    if (error)
        throw StepFailed{step, error};
}

}

struct Server::Io
{
    Io() : acceptor(networkContext()) {}

    tcp::acceptor acceptor;
};

Server::Server() : m_io(std::make_unique<Io>())
{}

// Defined here, where Io is complete, as destroying the unique_ptr to it requires.
Server::~Server() = default;

ServerPtr Server::create(int port)
{
    const auto server = std::make_shared<Server>();
    tcp::acceptor& acceptor = server->m_io->acceptor;
    try {
        // Tested before the cast to 16 bits, which would turn 65536 into 0 and so let the system
        // choose a port.
        if (port < 0 || port > 65535)
            throw StepFailed{"bind", boost::asio::error::invalid_argument};
        boost::system::error_code error;
        acceptor.open(tcp::v4(), error);
        check("open", error);
        // Has to precede bind, which is where the option takes effect.
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        check("set_option", error);
        acceptor.bind(tcp::endpoint(boost::asio::ip::address_v4::any(), static_cast<uint16_t>(port)), error);
        check("bind", error);
        acceptor.listen(tcp::socket::max_listen_connections, error);
        check("listen", error);
    } catch (const StepFailed& failed) {
        g_logger.error("Failed to initialize server: {}: {}", failed.step, failed.error.message());
        return nullptr;
    }
    return server;
}

void Server::acceptNext()
{
    const auto connection = std::make_shared<Connection>();
    connection->beginAccept();
    // The handler holds the server and the connection, so both last until the accept completes or
    // is cancelled.
    m_io->acceptor.async_accept(
        [self = static_self_cast<Server>(), connection](boost::system::error_code error, tcp::socket peer) {
            int nativeSocket = -1;
            if (!error)
                nativeSocket = peer.release(error);
            connection->onAccepted(error, nativeSocket);
            self->callLuaField("onAccept", connection, error.message(), error.value());
        });
}

void Server::close()
{
    // Cleared first, so isOpen answers false even when a step below throws.
    m_open = false;
    boost::system::error_code error;
    m_io->acceptor.cancel(error);
    if (error)
        throw stdext::exception("cancel: {}", error.message());
    m_io->acceptor.close(error);
    if (error)
        throw stdext::exception("close: {}", error.message());
}

uint16_t Server::getLocalPort() const
{
    boost::system::error_code error;
    const tcp::endpoint endpoint = m_io->acceptor.local_endpoint(error);
    return error ? 0 : endpoint.port();
}
