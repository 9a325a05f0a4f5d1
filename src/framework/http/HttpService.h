#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
}

// How long the HTTP service's waits last, and its progress clock. Tests
// shorten the second so that time-outs are met in milliseconds.
struct HttpTimings
{
    // The length of one second of a script's time-out.
    std::chrono::milliseconds second{1000};
    // The least a time-out of one second or more lasts: a shortened second
    // must not turn a few seconds into less than a loaded machine's pause.
    std::chrono::milliseconds shortestWait{0};
    // The transfer time-out, in seconds, while time-outs on reads and writes are off.
    int32_t defaultTransferTimeout = 1800;
    // How long terminate lets closing connections finish.
    std::chrono::milliseconds closeWait{1000};
    // How often an open WebSocket pings its server.
    std::chrono::milliseconds pingInterval{10000};
    // Steady milliseconds for progress reports and speeds.
    std::function<int64_t()> now;
};

// The one I/O thread of the HTTP service with its io_context, and the TLS
// context every secure connection is made with: peers are verified against the
// system's trust store (or a test store), host names in the handshake.
class HttpService
{
public:
    HttpService();
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    void start();
    // Lets the work that is left finish for up to the close wait, then stops
    // whatever remains and joins the thread.
    void stop();
    bool isStarted() const;

    // Runs the call on the I/O thread.
    void post(std::function<void()> call);
    boost::asio::io_context& ioContext();
    boost::asio::ssl::context& tlsContext();

    // A trust store of PEM certificates that replaces the system's from the
    // next start; empty gives the system's back.
    void setTrustStore(std::string pem) { m_trustStore = std::move(pem); }
    void setTimings(HttpTimings timings);
    const HttpTimings& getTimings() const { return m_timings; }
    std::chrono::milliseconds duration(int32_t seconds) const
    {
        const std::chrono::milliseconds wait = m_timings.second * seconds;
        return seconds > 0 ? std::max(wait, m_timings.shortestWait) : wait;
    }
    int64_t now() const { return m_timings.now(); }

private:
    struct Running;

    std::unique_ptr<Running> m_running;
    std::string m_trustStore;
    HttpTimings m_timings;
};
