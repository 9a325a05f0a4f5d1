#pragma once

#include "framework/net/HostResolver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace boost::asio {
class io_context;
}

class Proxy;
class Session;

// What the proxy thread's objects share: its I/O context, which runs every
// handler of every proxy and session one at a time, and the registries that
// only those handlers touch.
struct ProxyContext
{
    explicit ProxyContext(boost::asio::io_context& io) : io(io) {}

    boost::asio::io_context& io;
    // Started and not terminated; sessions choose among them in this order.
    std::set<std::shared_ptr<Proxy>> runningProxies;
    std::map<uint32_t, std::weak_ptr<Session>> sessions;
    // Every ping carries it; random, drawn once.
    uint32_t clientId = 0;
    // Where proxies get their resolvers; set before the first proxy is added.
    HostResolver::Factory resolverFactory;
};
