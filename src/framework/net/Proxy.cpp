/*
 * Keeps a TCP connection to a proxy open and carries the packets of sessions over it. A timer runs
 * the check, which connects when there is no connection, gives up attempts and pings that take too
 * long, and pings a ready proxy. The state goes from Disconnected through Connecting and
 * WaitingForPong to Ready; a failure leads back to Disconnected, from where the next check tries
 * again. Callbacks of a connection carry its generation number and do nothing once that number is
 * no longer current. start and terminate post their work to the io_context, where the callbacks
 * run too.
 */
#include "framework/net/Proxy.h"

#include "framework/net/HostResolver.h"
#include "framework/net/NetworkError.h"
#include "framework/net/ProxyContext.h"
#include "framework/net/ProxyPacket.h"
#include "framework/net/Session.h"

#include <fmt/format.h>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto CheckInterval = 2500ms;
// How long a connection attempt, and a ping before the first pong, may take
// (five checks), and a ping of a ready proxy (three checks).
constexpr int64_t ConnectingLimit = 12500;
constexpr int64_t ReadyPingLimit = 7500;
// A check that comes a little early still counts its period.
constexpr int64_t CheckSlack = 50;
constexpr int SocketBufferSize = 65536;

int64_t millisSince(NetworkClock::time_point moment)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(NetworkClock::now() - moment).count();
}

}

// The callbacks hold the proxy by shared pointer, so the socket and the size field outlive a
// pending operation on them.
struct Proxy::Io
{
    explicit Io(boost::asio::io_context& io) : timer(io), socket(io) {}

    boost::asio::basic_waitable_timer<NetworkClock> timer;
    tcp::socket socket;
    uint8_t sizeField[2] = {};
};

Proxy::Proxy(ProxyContext& context, std::string host, uint16_t port, int32_t priority)
    : m_context(context), m_io(std::make_unique<Io>(context.io)), m_host(std::move(host)), m_port(port),
      m_receiveBuffer(ProxyPacket::MaxBodySize), m_priority(priority)
{}

// Defined here because deleting the unique_ptr needs the complete Io type.
Proxy::~Proxy() = default;

// Start and end

void Proxy::start()
{
    boost::asio::post(m_context.io, [self = shared_from_this()] {
        // A proxy terminated before this handler runs must not enter the running set or begin its
        // checks.
        if (self->isTerminated())
            return;
        self->m_context.runningProxies.insert(self);
        self->check();
    });
}

void Proxy::terminate()
{
    // The exchange lets only the first call through, so the shutdown is posted once.
    if (m_terminated.exchange(true))
        return;
    boost::asio::post(m_context.io, [self = shared_from_this()] {
        self->m_context.runningProxies.erase(self);
        // A lookup in progress is let go: nothing waits for it.
        if (self->m_resolver)
            self->m_resolver->cancel();
        self->disconnect();
        // The cancelled wait ends with an error and does not check again; one that had already
        // expired is stopped by isTerminated.
        self->m_io->timer.cancel();
    });
}

// The check

void Proxy::check()
{
    const int64_t elapsed = millisSince(m_lastPingTime);
    switch (m_state) {
        case Disconnected: connect(); break;
        case Connecting:
            // A check that comes at 12460 ms still ends the attempt, since 12460 + 50 is above
            // 12500. Without the slack the attempt would run on until the next check, near 15000.
            if (elapsed + CheckSlack > ConnectingLimit)
                disconnect();
            break;
        case WaitingForPong:
        case Ready:
            // No second ping goes out while one is unanswered, so m_lastPingTime stays the time of
            // the ping being waited for.
            if (m_pingPending) {
                if (elapsed + CheckSlack > (m_state == WaitingForPong ? ConnectingLimit : ReadyPingLimit))
                    disconnect();
            } else if (m_state == Ready) {
                ping();
            }
            break;
    }
    // Armed whatever the state, so a proxy disconnected by this check is connected again by the
    // next one.
    armTimer();
}

void Proxy::armTimer()
{
    m_io->timer.expires_after(CheckInterval);
    m_io->timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error && !self->isTerminated())
            self->check();
    });
}

// Connecting

void Proxy::connect()
{
    // send starts a write only when the queue is empty. A packet left from the old connection
    // would look like a write in flight, and the first ping of the new one would never go out.
    m_sendQueue.clear();
    m_pingPending = false;
    m_state = Connecting;
    ++m_connectionAttempts;
    m_openSessions = 0;
    // Callbacks of earlier attempts hold a lower number and are ignored from here on.
    const uint64_t attempt = ++m_generation;

    if (m_resolver)
        m_resolver->cancel();
    m_resolver = m_context.resolverFactory ? m_context.resolverFactory() : HostResolver::detached();
    // The lookup may finish on any thread; its result is handled on this one.
    m_resolver->resolve(
        m_host, m_port,
        [self = shared_from_this(), attempt](const std::error_code& error, std::vector<std::string> addresses) {
            boost::asio::post(self->m_context.io, [self, attempt, error, addresses = std::move(addresses)] {
                self->onResolved(attempt, error, addresses);
            });
        });
}

void Proxy::onResolved(uint64_t attempt, const std::error_code& error, const std::vector<std::string>& addresses)
{
    // A lookup that ends after the proxy was terminated starts nothing.
    if (attempt != m_generation || isTerminated())
        return;
    boost::system::error_code invalid;
    boost::asio::ip::address address;
    if (!error && !addresses.empty())
        address = boost::asio::ip::make_address(addresses.front(), invalid);
    // Without a usable first address from the lookup, the host itself is read as a literal
    // address. If it is a name instead, invalid stays set and the attempt ends.
    if (error || addresses.empty() || invalid)
        address = boost::asio::ip::make_address(m_host, invalid);
    if (invalid) {
        m_state = Disconnected;
        return;
    }

    setResolvedAddress(address.to_string());
    // After a failed connect the old socket may still be open, since onConnected only sets the
    // state. Assigning a new one closes it and leaves the next endpoint free to be IPv4 or IPv6.
    m_io->socket = tcp::socket(m_context.io);
    // No ping has been sent yet; this gives the check a start from which to measure the connection
    // attempt.
    m_lastPingTime = NetworkClock::now();
    m_io->socket.async_connect(tcp::endpoint(address, m_port),
                               [self = shared_from_this(), attempt](const boost::system::error_code& connectError) {
                                   self->onConnected(attempt, connectError);
                               });
}

void Proxy::onConnected(uint64_t attempt, const std::error_code& error)
{
    if (attempt != m_generation || isTerminated())
        return;
    if (error) {
        m_state = Disconnected;
        return;
    }
    // The options only tune the connection, so it is used even when one cannot be set.
    boost::system::error_code ignored;
    m_io->socket.set_option(tcp::no_delay(true), ignored);
    m_io->socket.set_option(boost::asio::socket_base::send_buffer_size(SocketBufferSize), ignored);
    m_io->socket.set_option(boost::asio::socket_base::receive_buffer_size(SocketBufferSize), ignored);
    m_state = WaitingForPong;
    readHeader();
    ping();
}

void Proxy::disconnect()
{
    // Raised before the socket is closed, so that the handlers the close aborts find themselves
    // outdated and do not disconnect a second time.
    ++m_generation;
    boost::system::error_code ignored;
    m_io->socket.close(ignored);
    m_state = Disconnected;
    m_realPing = DisconnectedPing;
}

void Proxy::setResolvedAddress(std::string address)
{
    std::lock_guard lock(m_addressMutex);
    m_resolvedAddress = std::move(address);
}

// Pings

void Proxy::ping()
{
    m_lastPingTime = NetworkClock::now();
    m_pingPending = true;
    send(ProxyPacket::ping(m_context.clientId, getRealPing()));
}

void Proxy::onPong()
{
    if (m_state == WaitingForPong)
        m_state = Ready;
    m_pingPending = false;
    // Held at 0 or above because a negative time would wrap when made unsigned: -1 would become
    // 4294967295.
    m_realPing = static_cast<uint32_t>(std::max<int64_t>(millisSince(m_lastPingTime), 0));
}

// Receiving: one read at a time, the size field and then the body.

void Proxy::readHeader()
{
    const uint64_t attempt = m_generation;
    boost::asio::async_read(m_io->socket, boost::asio::buffer(m_io->sizeField),
                            [self = shared_from_this(), attempt](const boost::system::error_code& error, size_t count) {
                                // Checked before the error: a late failure of an old connection
                                // must not close the one that replaced it.
                                if (attempt != self->m_generation)
                                    return;
                                if (error || count != 2) {
                                    self->disconnect();
                                    return;
                                }
                                ++self->m_packetsIn;
                                self->m_bytesIn += 2;
                                // The low byte comes first: the bytes 0x10 0x01 give 0x0110, a
                                // body of 272 bytes. The two bytes of the field itself are not
                                // part of the size.
                                const auto size =
                                    static_cast<uint16_t>(self->m_io->sizeField[0] | self->m_io->sizeField[1] << 8);
                                if (size < ProxyPacket::HeaderSize) {
                                    self->disconnect();
                                    return;
                                }
                                self->readBody(attempt, size);
                            });
}

void Proxy::readBody(uint64_t attempt, uint16_t size)
{
    boost::asio::async_read(m_io->socket, boost::asio::buffer(m_receiveBuffer.data(), size),
                            [self = shared_from_this(), attempt](const boost::system::error_code& error, size_t count) {
                                if (attempt != self->m_generation)
                                    return;
                                if (error || count < ProxyPacket::HeaderSize) {
                                    self->disconnect();
                                    return;
                                }
                                // The size field was counted when it arrived, so a body of 272
                                // bytes adds 274 in all.
                                self->m_bytesIn += static_cast<uint32_t>(count);
                                self->onPacket(count);
                            });
}

void Proxy::onPacket(size_t size)
{
    const std::optional<ProxyPacket::Received> packet = ProxyPacket::read({m_receiveBuffer.data(), size});
    // This read fills only the size field. The receive buffer is written again once its handler
    // has run, so the packet stays readable here as long as one thread runs the io_context.
    readHeader();
    if (packet->sessionId == 0) {
        onPong();
        return;
    }

    // Only a session this proxy carries or carried takes its packets.
    const auto entry = m_context.sessions.find(packet->sessionId);
    // The map does not keep sessions alive; the locked pointer does so until this call is over.
    const std::shared_ptr<Session> session = entry == m_context.sessions.end() ? nullptr : entry->second.lock();
    if (!session || !session->isCarriedBy(*this))
        return;
    if (packet->packetId == ProxyPacket::ClosePacketId) {
        session->terminate(NetworkError::endOfFile());
        return;
    }
    // A frame whose length does not match the packet is dropped.
    if (const auto frame = ProxyPacket::dataFrame(*packet))
        session->onProxyPacket(packet->packetId, packet->third,
                               std::make_shared<std::vector<uint8_t>>(frame->begin(), frame->end()));
}

// Sending: one write in flight, whole packets in order.

void Proxy::send(const PacketBytes& packet)
{
    // The front packet stays in the queue until its write completes, so a queue that is not empty
    // means a write is in flight, and its handler will send what is added here.
    const bool idle = m_sendQueue.empty();
    m_sendQueue.push_back(packet);
    if (idle)
        writeNext(m_generation);
}

void Proxy::writeNext(uint64_t attempt)
{
    // The handler holds this copy of the pointer, which keeps the bytes alive if connect clears
    // the queue during the write.
    const PacketBytes packet = m_sendQueue.front();
    boost::asio::async_write(
        m_io->socket, boost::asio::buffer(*packet),
        [self = shared_from_this(), attempt, packet](const boost::system::error_code& error, size_t count) {
            // After a reconnection the front belongs to the new connection, and popping it here
            // would lose a packet.
            if (attempt != self->m_generation)
                return;
            if (error) {
                self->disconnect();
                return;
            }
            ++self->m_packetsOut;
            self->m_bytesOut += static_cast<uint32_t>(count);
            self->m_sendQueue.pop_front();
            if (!self->m_sendQueue.empty())
                self->writeNext(attempt);
        });
}

void Proxy::addSession(uint32_t sessionId, uint16_t port)
{
    ++m_openSessions;
    send(ProxyPacket::openSession(sessionId, port));
}

void Proxy::removeSession(uint32_t sessionId)
{
    // A reconnection set the count back to 0 meanwhile.
    uint32_t open = m_openSessions.load();
    // The count is unsigned, so taking 1 from 0 would wrap to a huge number. The close packet is
    // sent in either case.
    if (open > 0)
        m_openSessions = open - 1;
    send(ProxyPacket::closeSession(sessionId));
}

std::string Proxy::getDebugInfo() const
{
    // The mutex covers the address string only. The counters are loaded one by one, so the figures
    // in a line may be from slightly different moments.
    std::lock_guard lock(m_addressMutex);
    return fmt::format("P: {} RP: {} In: {} ({})  Out: {} ({}) Conns: {} Sess: {} R: {}", getPing(), getRealPing(),
                       m_packetsIn.load(), m_bytesIn.load(), m_packetsOut.load(), m_bytesOut.load(),
                       m_connectionAttempts.load(), m_openSessions.load(), m_resolvedAddress);
}
