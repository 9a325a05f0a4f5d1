/*
 * Runs the thread that HTTP work is posted to and holds the TLS settings its connections share.
 * start builds the state, configures TLS and launches the thread; post queues calls onto it; stop
 * lets it run dry and joins it, as the destructor does. m_running is both the state and the
 * started flag, and no lock guards it, so start, stop and post must not race each other.
 */
#include "framework/http/HttpService.h"

#include "framework/core/Logger.h"
#include "framework/core/ThreadSignalStack.h"
#include "framework/core/stdext/Time.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <openssl/ssl.h>
#include <pthread.h>

namespace asio = boost::asio;

struct HttpService::Running
{
    asio::io_context io{1};
    // Keeps run from returning while nothing is queued.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::thread thread;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

void configureTls(asio::ssl::context& tls, const std::string& trustStore)
{
    SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
    // Set before the store is loaded: if loading throws, start only logs it and goes on, and peers
    // must still verify.
    tls.set_verify_mode(asio::ssl::verify_peer);
    // The system store honours SSL_CERT_FILE and SSL_CERT_DIR.
    if (trustStore.empty())
        tls.set_default_verify_paths();
    else
        tls.add_certificate_authority(asio::buffer(trustStore.data(), trustStore.size()));
}

}

HttpService::HttpService() { m_timings.now = stdext::steadyMillis; }

HttpService::~HttpService() { stop(); }

void HttpService::start()
{
    if (m_running)
        return;
    auto running = std::make_unique<Running>();
    try {
        configureTls(running->tls, m_trustStore);
    } catch (const std::exception& e) {
        g_logger.error("Unable to set up TLS for HTTP: {}", e.what());
    }

    Running* state = running.get();
    state->thread = std::thread([state] {
        pthread_setname_np(pthread_self(), "http-io");
        prepareThreadSignalStack();
        for (;;) {
            // A handler's exception leaves run; calling it again carries on with the handlers that
            // remain.
            try {
                state->io.run();
                break;
            } catch (const std::exception& e) {
                g_logger.error("HTTP I/O thread: {}", e.what());
            }
        }
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
    m_running = std::move(running);
}

void HttpService::stop()
{
    if (!m_running)
        return;
    // Without the guard, run returns as soon as no work is left.
    m_running->work.reset();
    {
        std::unique_lock lock(m_running->mutex);
        if (!m_running->ended.wait_for(lock, m_timings.closeWait, [this] { return m_running->done; }))
            m_running->io.stop();
    }
    // Joined outside the lock's scope: the thread needs the mutex to set done, so holding it here
    // would deadlock.
    m_running->thread.join();
    // Handlers still queued are destroyed with the context, on this thread.
    m_running.reset();
}

bool HttpService::isStarted() const { return m_running != nullptr; }

void HttpService::post(std::function<void()> call)
{
    // While the service is stopped the call is dropped.
    if (m_running)
        asio::post(m_running->io, std::move(call));
}

// Valid only between start and stop.
asio::io_context& HttpService::ioContext() { return m_running->io; }

asio::ssl::context& HttpService::tlsContext() { return m_running->tls; }

void HttpService::setTimings(HttpTimings timings)
{
    if (!timings.now)
        timings.now = stdext::steadyMillis;
    m_timings = std::move(timings);
}
