#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// Turns a host name into the numeric addresses a connection tries in order.
// The system's name service sits behind it; tests put a table of names in its
// place. The completion runs inside Connection::poll, like every other network
// callback, and a cancelled resolution either completes with
// std::errc::operation_canceled or not at all.
class HostResolver
{
public:
    using Completion = std::function<void(const std::error_code& error, std::vector<std::string> addresses)>;
    // Makes the resolver of one connection.
    using Factory = std::function<std::unique_ptr<HostResolver>()>;

    virtual ~HostResolver() = default;
    virtual void resolve(const std::string& host, uint16_t port, Completion completion) = 0;
    virtual void cancel() = 0;

    // The system's resolver: any address family, only families configured on
    // this machine; when that finds nothing, once more with every family.
    static std::unique_ptr<HostResolver> system();
    // The same lookup on a thread of its own, for callers that must never wait
    // for one: cancelled, it completes not at all and holds nothing. Its
    // completion runs on that thread.
    static std::unique_ptr<HostResolver> detached();
};
