/*
 * Carries one game connection over several proxies at once. Outgoing frames are numbered, sent
 * through every current proxy and kept until acknowledged; incoming ones are put back in order and
 * stripped of duplicates before the callback gets them. A check every half second ends a silent
 * session and adjusts its choice of proxies. Work on the shared state is posted to the proxy
 * thread, so it needs no lock.
 */
#include "framework/net/Session.h"

#include "framework/net/NetworkError.h"
#include "framework/net/Proxy.h"
#include "framework/net/ProxyContext.h"
#include "framework/net/ProxyPacket.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace {

using namespace std::chrono_literals;

constexpr auto CheckInterval = 500ms;
constexpr auto InactivityLimit = 30000ms;
// A proxy replaces the worst of a session's proxies only when it is better by
// more than this.
constexpr uint64_t ReplaceMargin = 20;

}

struct Session::Io
{
    explicit Io(boost::asio::io_context& io) : timer(io) {}

    boost::asio::basic_waitable_timer<NetworkClock> timer;
};

Session::Session(ProxyContext& context, uint32_t id, uint16_t port, PacketCallback onPacket,
                 DisconnectCallback onDisconnect)
    : m_context(context), m_io(std::make_unique<Io>(context.io)), m_id(id), m_port(port),
      m_packetCallback(std::move(onPacket)), m_disconnectCallback(std::move(onDisconnect))
{}

Session::~Session() = default;

void Session::start(int32_t maxProxies)
{
    m_maxProxies = maxProxies;
    boost::asio::post(m_context.io, [self = shared_from_this()] {
        self->m_context.sessions[self->m_id] = self;
        self->m_lastActivity = NetworkClock::now();
        self->check();
    });
}

void Session::terminate(const std::error_code& error)
{
    // Whichever thread comes first wins, so the disconnect callback runs at most once and with the
    // first error.
    if (m_terminated.exchange(true))
        return;
    boost::asio::post(m_context.io, [self = shared_from_this(), error] {
        const auto entry = self->m_context.sessions.find(self->m_id);
        // The entry is left alone if another session now holds this id.
        if (entry != self->m_context.sessions.end() && entry->second.lock() == self)
            self->m_context.sessions.erase(entry);
        if (self->m_disconnectCallback)
            self->m_disconnectCallback(error);
        for (const std::shared_ptr<Proxy>& proxy : self->m_proxies)
            proxy->removeSession(self->m_id);
        self->m_proxies.clear();
        // Nothing is left to check: the proxy thread need not wait for it.
        self->m_io->timer.cancel();
    });
}

bool Session::isCarriedBy(const Proxy& proxy) const
{
    // Proxies are not taken out of m_carriers when the session drops them, so a former carrier is
    // still recognised.
    return m_carriers.contains(proxy.weak_from_this());
}

// The check

void Session::check()
{
    if (isTerminated())
        return;
    // Only accepted incoming packets renew the activity time; sending does not keep a session
    // alive.
    if (NetworkClock::now() - m_lastActivity > InactivityLimit) {
        terminate(NetworkError::timedOut());
        return;
    }
    selectProxies();
    m_io->timer.expires_after(CheckInterval);
    m_io->timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error)
            self->check();
    });
}

void Session::selectProxies()
{
    // Proxies removed from the manager leave their sessions.
    std::erase_if(m_proxies,
                  [this](const std::shared_ptr<Proxy>& proxy) { return !m_context.runningProxies.contains(proxy); });

    std::shared_ptr<Proxy> best;
    std::shared_ptr<Proxy> worst;
    std::shared_ptr<Proxy> candidate;
    // Opens at most one proxy per check, so a session allowed two needs two checks to get both.
    for (const std::shared_ptr<Proxy>& proxy : m_context.runningProxies) {
        const bool carrying = m_proxies.contains(proxy);
        if (!proxy->isConnected()) {
            // Left without a close: the proxy is gone or going.
            if (carrying)
                m_proxies.erase(proxy);
            continue;
        }
        const uint32_t value = proxy->getPing();
        if (carrying) {
            if (!best || value < best->getPing())
                best = proxy;
            if (!worst || value > worst->getPing())
                worst = proxy;
        } else if (!candidate || value < candidate->getPing()) {
            candidate = proxy;
        }
    }
    if (!candidate)
        return;

    // With worst at 100, a candidate at 79 replaces it and one at 80 does not. A lone carrier is
    // both best and worst, so it is never replaced while connected. The 64-bit sum cannot wrap.
    const bool replace =
        worst && worst != best && uint64_t{worst->getPing()} > uint64_t{candidate->getPing()} + ReplaceMargin;
    if (m_proxies.size() != static_cast<size_t>(m_maxProxies) || replace)
        openOn(candidate);
    // The replacement is opened before the worst is closed: with a limit of 2, carriers at 40 and
    // 100 and a candidate at 70, there are briefly three, then 100 goes.
    if (m_proxies.size() > static_cast<size_t>(m_maxProxies) && worst) {
        worst->removeSession(m_id);
        m_proxies.erase(worst);
    }
}

void Session::openOn(const std::shared_ptr<Proxy>& proxy)
{
    // The opening must be queued before the unacknowledged packets, which follow with their old
    // sequence numbers.
    proxy->addSession(m_id, m_port);
    m_proxies.insert(proxy);
    m_carriers.insert(proxy);
    for (const auto& [sequence, packet] : m_sent)
        proxy->send(packet);
}

// Sending

void Session::send(const PacketBytes& frame)
{
    // The largest frame accepted is 65,521 bytes, within what ProxyPacket::data can build, so
    // building does not throw on the proxy thread.
    if (!frame || frame->empty() || frame->size() + 2 + ProxyPacket::HeaderSize > ProxyPacket::MaxBodySize) {
        terminate(NetworkError::endOfFile());
        return;
    }
    boost::asio::post(m_context.io, [self = shared_from_this(), frame] {
        if (self->isTerminated())
            return;
        const uint32_t sequence = self->m_nextOutgoing++;
        // Built once, shared by every proxy and by the resend list.
        const PacketBytes packet = ProxyPacket::data(self->m_id, sequence, self->m_nextIncoming - 1, *frame);
        // Kept even when no proxy carries the session yet; openOn sends it later.
        self->m_sent.emplace(sequence, packet);
        for (const std::shared_ptr<Proxy>& proxy : self->m_proxies)
            proxy->send(packet);
    });
}

// Receiving

void Session::onProxyPacket(uint32_t sequence, uint32_t acknowledged, const PacketBytes& frame)
{
    // The order of the tests matters: the unsigned subtraction is reached only when it cannot wrap
    // below 0.
    if (isTerminated() || sequence < m_nextIncoming || sequence - m_nextIncoming > MaxSequenceLead)
        return;
    m_sent.erase(m_sent.begin(), m_sent.upper_bound(acknowledged));
    m_lastActivity = NetworkClock::now();

    const bool stored = m_received.emplace(sequence, frame).second;
    if (!stored || sequence != m_nextIncoming)
        return;
    // If 7 is expected while 8 and 9 are stored, the arrival of 7 delivers all three and 10 is
    // expected next; 8 alone would have waited.
    while (!m_received.empty() && m_received.begin()->first == m_nextIncoming) {
        ++m_nextIncoming;
        const PacketBytes next = m_received.begin()->second;
        m_received.erase(m_received.begin());
        if (m_packetCallback)
            m_packetCallback(next);
    }
}
