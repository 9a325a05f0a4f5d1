#include "framework/net/HostResolver.h"

#include "framework/net/NetworkContext.h"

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
                if (foundNothing && flags != tcp::resolver::flags()) {
                    start(resolver, host, service, tcp::resolver::flags(), std::move(completion));
                    return;
                }
                std::vector<std::string> addresses;
                for (const auto& entry : results)
                    addresses.push_back(entry.endpoint().address().to_string());
                completion(error, std::move(addresses));
            });
    }

    std::shared_ptr<tcp::resolver> m_resolver = std::make_shared<tcp::resolver>(networkContext());
};

}

std::unique_ptr<HostResolver> HostResolver::system()
{
    return std::make_unique<SystemHostResolver>();
}
