#pragma once

#include "framework/net/HostResolver.h"
#include "framework/net/ProtocolHooks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Proxy;
class Session;

// Carries game connections through proxy servers that scripts register. The
// manager keeps a connection to every registered proxy and runs each game
// connection as a Session over the best of them; all of that happens on a
// thread of its own, with its own I/O context. Sessions hand what they receive
// to the protocol's callbacks on that thread; the protocol moves it into the
// game network's poll.
//
// The operations are called by one thread, the logic thread (the main thread
// before and after the loops run), which alone touches the lists; proxies and
// sessions are reached by posting to the proxy thread.
class ProxyManager final : public ProxyRoute
{
public:
    ProxyManager();
    ~ProxyManager() override;
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Starts the proxy thread; again after stop, it starts anew.
    void start();
    // Clears everything and joins the thread once what was pending has ended.
    void stop();

    // Nothing happens for a host and port already listed, whatever the priority.
    void addProxy(const std::string& host, uint16_t port, int32_t priority);
    // Sessions the proxy carries let it go at their next check.
    void removeProxy(const std::string& host, uint16_t port);
    // Ends every session (end of file), then drops every proxy.
    void clear();
    // How many proxies a new session uses at once; below 1 counts as 1.
    void setMaxActiveProxies(int32_t max);
    // Keyed by "host:port": the last measured round-trip time, or the debug text.
    std::map<std::string, uint32_t> getProxies();
    std::map<std::string, std::string> getProxiesDebugInfo();
    // The smallest round-trip time other than 0 among the listed proxies; 0 for none.
    uint32_t getPing();

    bool isActive() override;
    uint32_t addSession(uint16_t port, PacketCallback onPacket, DisconnectCallback onDisconnect) override;
    void removeSession(uint32_t sessionId) override;
    void send(uint32_t sessionId, const PacketBytes& frame) override;

    // Where proxies get their resolvers; empty for the system's, looked up on
    // a thread of their own. Set before the first proxy is added.
    void setResolverFactory(HostResolver::Factory factory);
    // Tests only: returns once the proxy thread has handled what was posted,
    // and the timers that were due, before the call.
    void sync();

private:
    struct Thread;

    template<typename Visit>
    void forEachProxy(Visit visit);
    uint32_t newSessionId();

    std::unique_ptr<Thread> m_thread;
    bool m_started = false;
    int32_t m_maxActiveProxies = 2;
    std::vector<std::weak_ptr<Proxy>> m_proxies;
    std::vector<std::weak_ptr<Session>> m_sessions;
};

extern ProxyManager g_proxy;
