/*
 * Runs proxies and sessions on one thread with its own I/O context, and keeps lists of them for
 * the calling side. The lists hold weak references, so an object that ended by itself merely
 * expires and is dropped on a later pass. A call finds its target in a list and leaves the rest to
 * that object. Nothing posted is handled before start; stop ends sessions and proxies first, then
 * lets the context run dry and joins the thread.
 */
#include "framework/net/ProxyManager.h"

#include "framework/core/ThreadSignalStack.h"
#include "framework/core/stdext/Exception.h"
#include "framework/net/NetworkClock.h"
#include "framework/net/NetworkError.h"
#include "framework/net/Proxy.h"
#include "framework/net/ProxyContext.h"
#include "framework/net/Session.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <openssl/rand.h>

namespace {

uint32_t randomWord()
{
    uint32_t word = 0;
    // RAND_bytes reports success with 1 alone; any other result throws, so a word left at 0 by a
    // failure is never handed out.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof(word)) != 1)
        throw stdext::exception("no random bytes for a proxy identifier");
    return word;
}

// The I/O contexts of the running managers. Their timers wait in the system's
// time; when tests move the network clock, a timer due at once makes each
// look at its timers again.
std::mutex s_runningMutex;
std::vector<boost::asio::io_context*> s_running;

void wakeTimers()
{
    std::lock_guard lock(s_runningMutex);
    for (boost::asio::io_context* io : s_running) {
        const auto kick = std::make_shared<boost::asio::basic_waitable_timer<NetworkClock>>(*io);
        kick->expires_at(NetworkClock::time_point());
        // The handler's copy of the pointer keeps the timer alive until it fires; without it the
        // timer would be destroyed, and its wait cancelled, at the end of each pass.
        kick->async_wait([kick](const boost::system::error_code&) {});
    }
}

}

ProxyManager g_proxy;

struct ProxyManager::Thread
{
    Thread() : context(io) {}

    boost::asio::io_context io{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workGuard;
    std::thread thread;
    ProxyContext context;
};

ProxyManager::ProxyManager() : m_thread(std::make_unique<Thread>())
{}

ProxyManager::~ProxyManager()
{
    // Destroying a std::thread that is still joinable ends the program, so the join in stop has to
    // come first.
    stop();
}

// The thread

void ProxyManager::start()
{
    if (m_started)
        return;
    m_started = true;
    // Drawn here rather than with the global: nothing random runs before main.
    m_thread->context.clientId = randomWord();
    // A context whose run has returned for lack of work stays stopped; without this, the thread of
    // a second start would end at once.
    m_thread->io.restart();
    // Taken before the thread begins, or run could find nothing to do and return.
    m_thread->workGuard.emplace(m_thread->io.get_executor());
    {
        std::lock_guard lock(s_runningMutex);
        s_running.push_back(&m_thread->io);
    }
    NetworkClock::setAdvanceListener(&wakeTimers);
    m_thread->thread = std::thread([io = &m_thread->io] {
        prepareThreadSignalStack();
        io->run();
    });
}

void ProxyManager::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Done while the guard still holds run; once the guard is gone, run returns as soon as no
    // handler or timer is left.
    clear();
    m_thread->workGuard.reset();
    m_thread->thread.join();
    std::lock_guard lock(s_runningMutex);
    std::erase(s_running, &m_thread->io);
}

// Proxies

template<typename Visit>
void ProxyManager::forEachProxy(Visit visit)
{
    std::erase_if(m_proxies, [](const std::weak_ptr<Proxy>& entry) { return entry.expired(); });
    for (const std::weak_ptr<Proxy>& entry : m_proxies)
        if (const std::shared_ptr<Proxy> proxy = entry.lock())
            visit(*proxy);
}

void ProxyManager::addProxy(const std::string& host, uint16_t port, int32_t priority)
{
    bool listed = false;
    forEachProxy([&](Proxy& proxy) { listed = listed || (proxy.getHost() == host && proxy.getPort() == port); });
    if (listed)
        return;
    const auto proxy = std::make_shared<Proxy>(m_thread->context, host, port, priority);
    proxy->start();
    m_proxies.push_back(proxy);
}

void ProxyManager::removeProxy(const std::string& host, uint16_t port)
{
    std::erase_if(m_proxies, [&](const std::weak_ptr<Proxy>& entry) {
        const std::shared_ptr<Proxy> proxy = entry.lock();
        if (!proxy)
            return true;
        if (proxy->getHost() != host || proxy->getPort() != port)
            return false;
        proxy->terminate();
        return true;
    });
}

void ProxyManager::clear()
{
    // Sessions go first, so that their endings are posted ahead of whatever terminating the
    // proxies brings about.
    for (const std::weak_ptr<Session>& entry : m_sessions)
        if (const std::shared_ptr<Session> session = entry.lock())
            session->terminate(NetworkError::endOfFile());
    m_sessions.clear();
    for (const std::weak_ptr<Proxy>& entry : m_proxies)
        if (const std::shared_ptr<Proxy> proxy = entry.lock())
            proxy->terminate();
    m_proxies.clear();
}

void ProxyManager::setMaxActiveProxies(int32_t max)
{
    // Session::selectProxies relies on at least 1: with 0 a session would never open a proxy, and
    // a negative number, cast to size_t, would let it add another at each check. Sessions already
    // started keep their number.
    m_maxActiveProxies = std::max(max, 1);
}

std::map<std::string, uint32_t> ProxyManager::getProxies()
{
    std::map<std::string, uint32_t> proxies;
    forEachProxy(
        [&](Proxy& proxy) { proxies[proxy.getHost() + ":" + std::to_string(proxy.getPort())] = proxy.getRealPing(); });
    return proxies;
}

std::map<std::string, std::string> ProxyManager::getProxiesDebugInfo()
{
    std::map<std::string, std::string> info;
    forEachProxy(
        [&](Proxy& proxy) { info[proxy.getHost() + ":" + std::to_string(proxy.getPort())] = proxy.getDebugInfo(); });
    return info;
}

uint32_t ProxyManager::getPing()
{
    uint32_t best = 0;
    forEachProxy([&](Proxy& proxy) {
        const uint32_t ping = proxy.getRealPing();
        // A best of 0 means none found yet, and a ping of 0 is not yet measured: 0, 80 and 45 give
        // 45.
        if (ping != 0 && (best == 0 || ping < best))
            best = ping;
    });
    return best;
}

void ProxyManager::setResolverFactory(HostResolver::Factory factory)
{
    m_thread->context.resolverFactory = std::move(factory);
}

void ProxyManager::sync()
{
    // With no thread to run the handler, the wait below would never end; for the same reason the
    // proxy thread itself must not call this.
    if (!m_started)
        return;
    // Timers found due in one turn run after what was posted during it: the
    // second round comes after both.
    for (int round = 0; round < 2; ++round) {
        std::promise<void> handled;
        boost::asio::post(m_thread->io, [&handled] { handled.set_value(); });
        handled.get_future().wait();
    }
}

// Sessions

bool ProxyManager::isActive()
{
    // Tells whether proxies are listed, not whether one is ready; expired entries count until the
    // next pass that drops them.
    return !m_proxies.empty();
}

uint32_t ProxyManager::newSessionId()
{
    // Random, so that no one can guess another client's sessions; never 0,
    // which is the proxy connection's own, and never one in use.
    for (;;) {
        const uint32_t id = randomWord();
        if (id == 0)
            continue;
        const bool used = std::any_of(m_sessions.begin(), m_sessions.end(), [id](const std::weak_ptr<Session>& entry) {
            const std::shared_ptr<Session> session = entry.lock();
            return session && session->getId() == id;
        });
        if (!used)
            return id;
    }
}

uint32_t ProxyManager::addSession(uint16_t port, PacketCallback onPacket, DisconnectCallback onDisconnect)
{
    std::erase_if(m_sessions, [](const std::weak_ptr<Session>& entry) { return entry.expired(); });
    const auto session = std::make_shared<Session>(m_thread->context, newSessionId(), port, std::move(onPacket),
                                                   std::move(onDisconnect));
    session->start(m_maxActiveProxies);
    // Only a weak reference stays here: the handler posted by start, and then the session's own
    // pending timer, keep it alive until its checks stop.
    m_sessions.push_back(session);
    return session->getId();
}

void ProxyManager::removeSession(uint32_t sessionId)
{
    std::erase_if(m_sessions, [&](const std::weak_ptr<Session>& entry) {
        const std::shared_ptr<Session> session = entry.lock();
        if (!session)
            return true;
        if (session->getId() != sessionId)
            return false;
        // The session's disconnect callback still runs, on the proxy thread, unless the session
        // had already ended by itself.
        session->terminate(NetworkError::endOfFile());
        return true;
    });
}

void ProxyManager::send(uint32_t sessionId, const PacketBytes& frame)
{
    for (const std::weak_ptr<Session>& entry : m_sessions) {
        const std::shared_ptr<Session> session = entry.lock();
        if (session && session->getId() == sessionId) {
            session->send(frame);
            return;
        }
    }
}
