#include "framework/net/Connection.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/core/Stats.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/NetworkContext.h"
#include "framework/net/NetworkError.h"

#include <algorithm>

#include <unistd.h>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace {

using boost::asio::ip::tcp;

// How long the system may sleep before a timer is due. Once tests have moved
// the network clock, the system's own sense of time no longer matches it, so
// every poll looks at the timers.
struct NetworkWaitTraits
{
    static NetworkClock::duration to_wait_duration(const NetworkClock::duration& d)
    {
        return NetworkClock::isShifted() ? NetworkClock::duration::zero() : d;
    }
    static NetworkClock::duration to_wait_duration(const NetworkClock::time_point& t)
    {
        const NetworkClock::time_point now = NetworkClock::now();
        if (NetworkClock::isShifted() || t <= now)
            return NetworkClock::duration::zero();
        return t - now;
    }
};

using NetworkTimer = boost::asio::basic_waitable_timer<NetworkClock, NetworkWaitTraits>;

constexpr auto NoDeadline = NetworkClock::time_point::max();

// Emptied buffers of finished writes, taken again by the next writes, so that
// steady traffic allocates none.
std::vector<std::shared_ptr<std::vector<uint8_t>>> s_outputPool;

HostResolver::Factory s_resolverFactory;

bool isAborted(const std::error_code& error)
{
    return error == std::errc::operation_canceled;
}

}

boost::asio::io_context& networkContext()
{
    // Polled by one thread at a time; other threads only post.
    static boost::asio::io_context context(1);
    return context;
}

struct Connection::Io
{
    Io() : readTimer(networkContext()), writeTimer(networkContext()), socket(networkContext()) {}

    NetworkTimer readTimer;
    NetworkTimer writeTimer;
    tcp::socket socket;
};

Connection::Connection() : m_io(std::make_unique<Io>())
{}

Connection::~Connection()
{
    // No handler holds this connection any more, so no write can start here.
    m_outputStream = nullptr;
    close();
}

// Service

void Connection::poll()
{
    StatsScope scope(STATS_POLL, "PollConnection");
    boost::asio::io_context& context = networkContext();
    context.restart();
    for (;;) {
        try {
            context.poll();
            return;
        } catch (const std::exception& e) {
            // The context stays usable: the handlers after the failed one run.
            g_logger.error("network handler failed: {}", e.what());
        }
    }
}

void Connection::stopService()
{
    networkContext().stop();
    s_outputPool.clear();
}

bool Connection::hasWork()
{
    // A poll leaves the context stopped exactly when nothing is left to run
    // or wait for.
    return !networkContext().stopped();
}

void Connection::post(std::function<void()> work)
{
    boost::asio::post(networkContext(), std::move(work));
    g_dispatcher.nextPoll().wake();
}

void Connection::setResolverFactory(HostResolver::Factory factory)
{
    s_resolverFactory = std::move(factory);
}

void Connection::advanceClock(NetworkClock::duration by)
{
    NetworkClock::advance(by);
    // The system was told when the earliest timer falls due in its own time.
    // A new earliest timer makes it look at the timers again, and from then on
    // the waits it is given are zero.
    const auto kick = std::make_shared<NetworkTimer>(networkContext(), NetworkClock::time_point());
    kick->async_wait([kick](const boost::system::error_code&) {});
}

void Connection::holdClock(bool held)
{
    NetworkClock::hold(held);
}

// Connecting

void Connection::connect(const std::string& host, uint16_t port, ConnectCallback callback)
{
    m_connected = false;
    m_connecting = true;
    m_closing = false;
    m_error.clear();
    m_connectCallback = std::move(callback);
    m_port = port;

    m_resolver = s_resolverFactory ? s_resolverFactory() : HostResolver::system();
    m_resolver->resolve(host, port, [self = self()](const std::error_code& error, std::vector<std::string> addresses) {
        self->onResolved(error, addresses);
    });
    armTimer(TimerKind::Read);
}

void Connection::onResolved(const std::error_code& error, const std::vector<std::string>& addresses)
{
    m_readDeadline.at = NoDeadline;
    if (isAborted(error) || !m_connecting)
        return;
    if (error) {
        reportError(error);
        return;
    }

    std::vector<tcp::endpoint> endpoints;
    for (const std::string& text : addresses) {
        boost::system::error_code invalid;
        const auto address = boost::asio::ip::make_address(text, invalid);
        if (!invalid)
            endpoints.emplace_back(address, m_port);
    }
    if (endpoints.empty()) {
        reportError(boost::system::error_code(boost::asio::error::host_not_found));
        return;
    }
    boost::asio::async_connect(
        m_io->socket, endpoints,
        [self = self()](const boost::system::error_code& error, const tcp::endpoint&) { self->onConnected(error); });
    armTimer(TimerKind::Read);
}

void Connection::onConnected(const std::error_code& error)
{
    m_readDeadline.at = NoDeadline;
    m_lastActivity = NetworkClock::now();
    if (isAborted(error))
        return;
    if (error) {
        reportError(error);
    } else {
        m_connected = true;
        // The connection collects its own writes, so small segments are never
        // held back; a socket that refuses the option works all the same.
        boost::system::error_code ignored;
        m_io->socket.set_option(tcp::no_delay(true), ignored);
        if (m_connectCallback) {
            const ConnectCallback callback = m_connectCallback;
            callback();
        }
    }
    m_connecting = false;
}

// Accepting

void Connection::beginAccept()
{
    m_connected = false;
    m_connecting = true;
    m_error.clear();
}

void Connection::onAccepted(const std::error_code& error, int nativeSocket)
{
    m_connecting = false;
    if (error) {
        m_error = error;
        return;
    }
    boost::system::error_code failed;
    m_io->socket.assign(tcp::v4(), nativeSocket, failed);
    if (failed) {
        ::close(nativeSocket);
        m_error = failed;
        return;
    }
    m_connected = true;
    m_lastActivity = NetworkClock::now();
}

// Reading

void Connection::read(uint16_t count, ReadCallback callback)
{
    if (!m_connected)
        return;
    m_readCallback = std::move(callback);
    const size_t index = m_nextInput;
    m_nextInput ^= 1;
    std::vector<uint8_t>& input = m_inputStreams[index];
    if (input.size() < count)
        input.resize(count);
    m_readSizes[index] = count;
    boost::asio::async_read(m_io->socket, boost::asio::buffer(input.data(), count),
                            [self = self(), index](const boost::system::error_code& error, size_t) {
                                self->onReadCompleted(error, index);
                            });
    armTimer(TimerKind::Read);
}

void Connection::onReadCompleted(const std::error_code& error, size_t buffer)
{
    m_readDeadline.at = NoDeadline;
    m_lastActivity = NetworkClock::now();
    if (isAborted(error) || !m_connected)
        return;
    if (error) {
        reportError(error);
        return;
    }
    if (m_readCallback) {
        // Kept here while it runs: it may store the next read's callback.
        const ReadCallback callback = std::exchange(m_readCallback, nullptr);
        callback(m_inputStreams[buffer].data(), m_readSizes[buffer]);
    }
}

// Writing

void Connection::write(const uint8_t* bytes, size_t count)
{
    if (!m_connected)
        return;
    if (!m_outputStream) {
        if (s_outputPool.empty()) {
            m_outputStream = std::make_shared<std::vector<uint8_t>>();
        } else {
            m_outputStream = std::move(s_outputPool.back());
            s_outputPool.pop_back();
        }
        // Everything written before this runs leaves in one socket write.
        post([self = self()] { self->onWriteDelayElapsed(); });
    }
    m_outputStream->insert(m_outputStream->end(), bytes, bytes + count);
}

void Connection::onWriteDelayElapsed()
{
    if (m_connected)
        flushPendingWrite();
}

void Connection::flushPendingWrite()
{
    if (!m_connected || !m_outputStream)
        return;
    Buffer buffer = std::exchange(m_outputStream, nullptr);
    // One write in flight at a time: the bytes of later flushes wait their
    // turn, so that no two writes ever interleave on the wire.
    if (m_writing)
        m_writeQueue.push_back(std::move(buffer));
    else
        startWrite(std::move(buffer));
}

void Connection::startWrite(Buffer buffer)
{
    m_writing = true;
    ++m_socketWrites;
    const auto bytes = boost::asio::buffer(*buffer);
    boost::asio::async_write(
        m_io->socket, bytes,
        [self = self(), buffer = std::move(buffer)](const boost::system::error_code& error, size_t) mutable {
            self->onWriteCompleted(error, std::move(buffer));
        });
    armTimer(TimerKind::Write);
}

void Connection::onWriteCompleted(const std::error_code& error, Buffer buffer)
{
    m_writeDeadline.at = NoDeadline;
    if (isAborted(error))
        return;
    buffer->clear();
    s_outputPool.push_back(std::move(buffer));

    if (error) {
        m_writing = false;
        m_writeQueue.clear();
        if (m_connected)
            reportError(error);
        else if (m_closing)
            finishClose();
        return;
    }
    if (!m_writeQueue.empty() && (m_connected || m_closing)) {
        Buffer next = std::move(m_writeQueue.front());
        m_writeQueue.erase(m_writeQueue.begin());
        startWrite(std::move(next));
        return;
    }
    m_writing = false;
    if (m_closing)
        finishClose();
}

// Timers

void Connection::armTimer(TimerKind kind)
{
    Deadline& deadline = kind == TimerKind::Read ? m_readDeadline : m_writeDeadline;
    deadline.at = NetworkClock::now() + Timeout;
    if (!deadline.waiting)
        startWait(kind);
}

void Connection::startWait(TimerKind kind)
{
    Deadline& deadline = kind == TimerKind::Read ? m_readDeadline : m_writeDeadline;
    NetworkTimer& timer = kind == TimerKind::Read ? m_io->readTimer : m_io->writeTimer;
    deadline.waiting = true;
    timer.expires_at(deadline.at);
    timer.async_wait(
        [self = self(), kind](const boost::system::error_code& error) { self->onTimerExpired(kind, error); });
}

void Connection::onTimerExpired(TimerKind kind, const std::error_code& error)
{
    Deadline& deadline = kind == TimerKind::Read ? m_readDeadline : m_writeDeadline;
    deadline.waiting = false;
    // Nothing is guarded any more.
    if (deadline.at == NoDeadline)
        return;
    // Cancelled, but armed again since; or fired for an earlier deadline.
    if (isAborted(error) || NetworkClock::now() < deadline.at) {
        startWait(kind);
        return;
    }
    deadline.at = NoDeadline;
    reportError(NetworkError::timedOut());
    if (kind == TimerKind::Write && m_closing)
        finishClose();
}

// Errors and closing

void Connection::reportError(const std::error_code& error)
{
    if (isAborted(error))
        return;
    m_error = error;
    if (m_errorCallback) {
        const ErrorCallback callback = m_errorCallback;
        callback(error);
    }
    if (m_connected || m_connecting)
        close();
}

void Connection::close()
{
    if (!m_connected && !m_connecting)
        return;
    if (m_connected && !m_error && m_outputStream)
        flushPendingWrite();
    const bool finishWrites = m_connected && !m_error && m_writing;

    m_connecting = false;
    m_connected = false;
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_readCallback = nullptr;
    m_outputStream = nullptr;

    if (m_resolver)
        m_resolver->cancel();
    m_io->readTimer.cancel();
    m_readDeadline.at = NoDeadline;

    boost::system::error_code ignored;
    if (finishWrites && m_io->socket.is_open()) {
        // The write timer keeps guarding the last writes; reading ends now.
        m_io->socket.shutdown(tcp::socket::shutdown_receive, ignored);
        m_closing = true;
        return;
    }
    m_writing = false;
    m_writeQueue.clear();
    m_io->writeTimer.cancel();
    m_writeDeadline.at = NoDeadline;
    if (m_io->socket.is_open()) {
        m_io->socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_io->socket.close(ignored);
    }
}

void Connection::finishClose()
{
    m_closing = false;
    m_io->writeTimer.cancel();
    m_writeDeadline.at = NoDeadline;
    boost::system::error_code ignored;
    m_io->socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_io->socket.close(ignored);
}

// Queries

int64_t Connection::ticksSinceLastRead() const
{
    if (!m_connected)
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(NetworkClock::now() - m_lastActivity).count();
}

uint32_t Connection::getIp() const
{
    boost::system::error_code error;
    const tcp::endpoint endpoint = m_io->socket.remote_endpoint(error);
    if (error) {
        g_logger.error("Getting remote ip");
        return 0;
    }
    if (!endpoint.address().is_v4())
        throw stdext::exception("bad address cast: {} is no IPv4 address", endpoint.address().to_string());
    const auto octets = endpoint.address().to_v4().to_bytes();
    return static_cast<uint32_t>(octets[0]) | static_cast<uint32_t>(octets[1]) << 8 |
        static_cast<uint32_t>(octets[2]) << 16 | static_cast<uint32_t>(octets[3]) << 24;
}
