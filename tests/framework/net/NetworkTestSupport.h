#pragma once

#include "framework/net/Connection.h"
#include "framework/net/HostResolver.h"
#include "framework/net/NetworkClock.h"

#include <chrono>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Polls the network until the condition holds. Loopback traffic needs a few
// polls; the limit only ends a test that would otherwise hang. It is generous:
// under the sanitizers on a busy machine, eight megabytes through a server
// holding a 4 KiB window took half a minute.
template<typename Condition>
[[nodiscard]] bool pollUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Connection::poll();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// A few polls, for bytes that have certainly reached this side's socket by now.
inline void pollSome()
{
    for (int i = 0; i < 5; ++i) {
        Connection::poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The network clock moved on; the timers see it at the next poll.
inline void advanceNetworkClock(std::chrono::milliseconds by)
{
    Connection::advanceClock(by);
}

// Resolves from a table instead of the system's name service, answering in
// the next poll: a listed name gives its addresses, "hang.test" never answers,
// any other name fails with NotFound. Installed while it lives.
class TableResolver
{
public:
    static inline const std::error_code NotFound = std::make_error_code(std::errc::address_not_available);

    explicit TableResolver(std::map<std::string, std::vector<std::string>> table) : m_table(std::move(table))
    {
        Connection::setResolverFactory([this] { return std::make_unique<Resolver>(*this); });
    }
    ~TableResolver() { Connection::setResolverFactory({}); }
    TableResolver(const TableResolver&) = delete;
    TableResolver& operator=(const TableResolver&) = delete;

    int lookups() const { return m_lookups; }

private:
    class Resolver final : public HostResolver
    {
    public:
        explicit Resolver(TableResolver& owner) : m_owner(owner) {}

        void resolve(const std::string& host, uint16_t, Completion completion) override
        {
            ++m_owner.m_lookups;
            if (host == "hang.test") {
                m_pending = std::move(completion);
                return;
            }
            const auto it = m_owner.m_table.find(host);
            const bool found = it != m_owner.m_table.end();
            Connection::post([completion = std::move(completion), found,
                              addresses = found ? it->second : std::vector<std::string>()] {
                completion(found ? std::error_code() : NotFound, addresses);
            });
        }

        void cancel() override
        {
            if (m_pending)
                Connection::post([completion = std::move(m_pending)] {
                    completion(std::make_error_code(std::errc::operation_canceled), {});
                });
            m_pending = nullptr;
        }

    private:
        TableResolver& m_owner;
        Completion m_pending;
    };

    std::map<std::string, std::vector<std::string>> m_table;
    int m_lookups = 0;
};
