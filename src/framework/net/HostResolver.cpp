/*
 * Looks up a host's addresses in two ways: through Asio's resolver on the network context, or with
 * a blocking getaddrinfo on a detached thread. Both first ask only for address families configured
 * on the machine and, finding nothing, ask once more without that limit. A cancelled Asio lookup
 * still reaches its handler, with an error; a cancelled thread finds its completion gone.
 */
#include "framework/net/HostResolver.h"

#include "framework/core/ThreadSignalStack.h"
#include "framework/net/NetworkContext.h"

#include <mutex>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

using boost::asio::ip::tcp;

class SystemHostResolver final : public HostResolver
{
public:
    void resolve(const std::string& host, uint16_t port, Completion completion) override
    {
        start(m_resolver, host, std::to_string(port), tcp::resolver::address_configured, std::move(completion));
    }

    void cancel() override { m_resolver->cancel(); }

private:
    // The handler holds the resolver, so that a retry never reaches one the
    // connection has dropped meanwhile.
    static void start(const std::shared_ptr<tcp::resolver>& resolver, const std::string& host,
                      const std::string& service, tcp::resolver::flags flags, Completion completion)
    {
        resolver->async_resolve(
            host, service, flags,
            [resolver, host, service, flags, completion = std::move(completion)](
                const boost::system::error_code& error, const tcp::resolver::results_type& results) mutable {
                // Only families configured on this machine: a machine with
                // nothing but loopback finds no address for its own names.
                const bool foundNothing = error == boost::asio::error::host_not_found || (!error && results.empty());
                // The second round runs without flags, so this test fails there and the recursion
                // ends after at most two lookups.
                if (foundNothing && flags != tcp::resolver::flags()) {
                    // The completion moves on to the retry, so this round must return without
                    // touching it.
                    start(resolver, host, service, tcp::resolver::flags(), std::move(completion));
                    return;
                }
                // On an error the results are empty, and so is the list handed on beside the
                // error.
                std::vector<std::string> addresses;
                for (const auto& entry : results)
                    addresses.push_back(entry.endpoint().address().to_string());
                completion(error, std::move(addresses));
            });
    }

    // Shared with the handlers: destroying this object does not end a running lookup, only
    // cancel() does.
    std::shared_ptr<tcp::resolver> m_resolver = std::make_shared<tcp::resolver>(networkContext());
};

// A blocking lookup cannot be interrupted: the thread runs it to its end, and
// a cancelled completion is simply no longer there to call.
class DetachedHostResolver final : public HostResolver
{
public:
    // Once the object is gone, no completion may run into an owner that went with it.
    ~DetachedHostResolver() override { cancel(); }

    void resolve(const std::string& host, uint16_t port, Completion completion) override
    {
        // A new lookup silences the one before it, whose completion then never comes.
        cancel();
        m_pending = std::make_shared<Pending>();
        m_pending->completion = std::move(completion);
        // The thread holds the shared state and copies of the texts, not this object, which may be
        // destroyed while getaddrinfo still blocks.
        std::thread([pending = m_pending, host, service = std::to_string(port)] {
            prepareThreadSignalStack();
            std::vector<std::string> addresses = lookUp(host, service, AI_ADDRCONFIG);
            if (addresses.empty())
                addresses = lookUp(host, service, 0);
            // Taken before the addresses move into the call.
            const std::error_code error =
                addresses.empty() ? std::make_error_code(std::errc::address_not_available) : std::error_code();
            // The lock stays held while the completion runs, so a cancel() on another thread waits
            // for it to finish. The completion itself must not call cancel() or resolve() on this
            // resolver: the mutex is not recursive.
            std::lock_guard lock(pending->mutex);
            if (pending->completion)
                pending->completion(error, std::move(addresses));
        }).detach();
    }

    void cancel() override
    {
        // Held here until unlocked: the lookup's thread may have let go of it.
        const std::shared_ptr<Pending> pending = std::exchange(m_pending, nullptr);
        if (!pending)
            return;
        // Once the lock is gained, the completion has either run to its end or will not run at
        // all.
        std::lock_guard lock(pending->mutex);
        pending->completion = nullptr;
    }

private:
    // Owned jointly by the resolver and the lookup's thread; the last one to let go frees it. The
    // mutex guards the completion once the thread runs.
    struct Pending
    {
        std::mutex mutex;
        Completion completion;
    };

    static std::vector<std::string> lookUp(const std::string& host, const std::string& service, int flags)
    {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type, getaddrinfo would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags;
        addrinfo* results = nullptr;
        std::vector<std::string> addresses;
        // Any failure counts as no addresses, so the caller's retry covers it as well; nothing was
        // allocated that needs freeing.
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0)
            return addresses;
        for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            // inet_ntop wants the bare address, which lies at a different offset in each family's
            // structure.
            const void* address = entry->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
            if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
                ::inet_ntop(entry->ai_family, address, text, sizeof(text)))
                addresses.emplace_back(text);
        }
        ::freeaddrinfo(results);
        return addresses;
    }

    std::shared_ptr<Pending> m_pending;
};

}

std::unique_ptr<HostResolver> HostResolver::system()
{
    return std::make_unique<SystemHostResolver>();
}

std::unique_ptr<HostResolver> HostResolver::detached()
{
    return std::make_unique<DetachedHostResolver>();
}
