// WebSocket connections, the only place that speaks WebSocket through Beast.
#include "framework/http/WebSocketConnection.h"

#include "framework/http/HttpConnector.h"
#include "framework/http/HttpService.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fmt/format.h>

#include <deque>
#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using error_code = boost::system::error_code;

namespace {

// Fields the upgrade request sets itself; a custom header meant for plain
// requests must not turn it into something no server upgrades.
bool isUpgradeField(std::string_view name)
{
    // Header names are compared without regard to case, so "host" is held back just like "Host".
    for (const std::string_view field : {"Host", "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version", "Sec-WebSocket-Extensions"}) {
        if (beast::iequals(name, field))
            return true;
    }
    return false;
}

// A message handed over and not yet written: its bytes count in its
// connection's send queue until it goes, written or dropped.
class QueuedMessage
{
public:
    // Adds nothing to the counter: WebSocketConnection::send has already reserved the bytes, and
    // this object only gives them back. m_size is read from m_text, which is declared first and so
    // already holds the text.
    QueuedMessage(std::string text, std::shared_ptr<std::atomic<uint64_t>> queued)
        : m_text(std::move(text)), m_size(m_text.size()), m_queued(std::move(queued))
    {}
    // Moving the counter pointer leaves the source with null, so its destructor subtracts nothing
    // and the bytes are given back once.
    QueuedMessage(QueuedMessage&& other) noexcept
        : m_text(std::move(other.m_text)), m_size(other.m_size), m_queued(std::move(other.m_queued))
    {}
    QueuedMessage& operator=(QueuedMessage&& other) noexcept
    {
        if (this != &other) {
            // The message being replaced gives its bytes back before its size and counter are
            // overwritten.
            leave();
            m_text = std::move(other.m_text);
            m_size = other.m_size;
            m_queued = std::move(other.m_queued);
        }
        return *this;
    }
    ~QueuedMessage() { leave(); }

    const std::string& text() const { return m_text; }

private:
    void leave()
    {
        if (m_queued)
            *m_queued -= m_size;
    }

    std::string m_text;
    uint64_t m_size;
    std::shared_ptr<std::atomic<uint64_t>> m_queued;
};

}

// The connection itself, which WebSocketConnection reaches by posting to the I/O thread; that is
// why its state needs no lock. It goes from Connecting to Open to Ended, or straight to Ended.
// Each pending operation holds a shared pointer to it, so it lives as long as one is outstanding,
// and handlers that arrive after the end must check the state before acting.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession>
{
public:
    WebSocketSession(HttpService& service, WebSocketSettings settings, WebSocketCallbacks callbacks)
        : m_service(service), m_settings(std::move(settings)), m_callbacks(std::move(callbacks)),
          m_connector(service.ioContext(), service.tlsContext()), m_handshakeTimer(service.ioContext()),
          m_pingTimer(service.ioContext())
    {}

    void start()
    {
        const std::optional<HttpUrl> url = HttpUrl::parseWebSocket(m_settings.url);
        if (!url)
            return fail(HttpFault{HttpFailure::InvalidUrl, {}});
        m_url = *url;

        // One timer spans resolving, connecting, TLS and the upgrade; opened() or end() cancels
        // it. The state is tested too, because a handler already queued when cancel is called
        // still runs without an error.
        m_handshakeTimer.expires_after(handshakeTime());
        m_handshakeTimer.async_wait([self = shared_from_this()](const error_code& ec) {
            if (!ec && self->m_state == State::Connecting)
                self->fail(HttpFault{HttpFailure::TimedOut, {}});
        });
        m_connector.connect(m_url, [self = shared_from_this()](const HttpFault& fault) {
            // The time-out or a close may have ended the session while the connector was busy; its
            // result no longer counts then.
            if (self->m_state != State::Connecting)
                return;
            if (fault)
                return self->fail(fault);
            self->upgrade();
        });
    }

    void send(QueuedMessage message)
    {
        // A message dropped here returns its bytes to the send queue's count as it is destroyed.
        if (m_state == State::Ended || m_closeAsked)
            return;
        // While still connecting, the message just waits here: writeNext does nothing until
        // opened() calls it again.
        m_outbox.push_back(std::move(message));
        writeNext();
    }

    void close(uint16_t code, std::string reason)
    {
        if (m_state == State::Ended || m_closeAsked)
            return;
        m_closeAsked = true;
        m_closeReason = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
        // There is no open WebSocket to shut down politely yet, so the attempt ends at once and
        // messages waiting in the outbox are dropped.
        if (m_state == State::Connecting)
            return endClosed();
        writeNext();
    }

private:
    enum class State { Connecting, Open, Ended };

    std::chrono::milliseconds handshakeTime() const { return m_service.duration(m_settings.handshakeTimeout); }

    void upgrade()
    {
        HttpStream& stream = m_connector.stream();
        error_code ignored;
        // Messages are small and answered: none waits for the one before to be acknowledged.
        stream.lowestLayer().set_option(asio::ip::tcp::no_delay(true), ignored);
        stream.setTeardownLimit(handshakeTime());
        m_ws.emplace(stream);

        // The upgrade and a close asked for are bounded by the handshake
        // time-out; the connection's own timer sends the pings.
        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = handshakeTime();
        // Beast would otherwise end a connection that stays quiet; here silence alone does not end
        // it.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        m_ws->set_option(timeouts);
        m_ws->set_option(websocket::stream_base::decorator([headers = m_settings.headers](websocket::request_type& request) {
            for (const auto& [name, value] : headers) {
                // set replaces a field of the same name, so when a custom header is given twice
                // the later value is the one sent.
                if (!isUpgradeField(name))
                    request.set(name, value);
            }
        }));
        m_ws->read_message_max(WebSocketConnection::MessageLimit);

        m_ws->async_handshake(m_response, m_url.hostField(), m_url.target, [self = shared_from_this()](const error_code& ec) {
            if (self->m_state != State::Connecting)
                return;
            // The server answered but did not switch protocols. Its status becomes the reason, for
            // example "http_status::403".
            if (ec == websocket::error::upgrade_declined)
                return self->fail(fmt::format("http_status::{}", self->m_response.result_int()));
            if (ec)
                return self->fail(faultOf(ec));
            self->opened();
        });
    }

    void opened()
    {
        // The order counts. The state must be Open before writeNext will send anything, and the
        // owner is told before the first read starts, so no message can arrive ahead of opened.
        // The last call sends what was handed over while connecting.
        m_state = State::Open;
        m_handshakeTimer.cancel();
        m_response = {};
        m_callbacks.opened();
        read();
        schedulePing();
        writeNext();
    }

    void read()
    {
        // A read is kept pending for the whole life of the open connection, even if the peer sends
        // no messages, since Beast handles incoming pings and close frames only within a read.
        m_ws->async_read(m_readBuffer, [self = shared_from_this()](const error_code& ec, size_t) {
            if (self->m_state == State::Ended)
                return;
            if (ec)
                return self->lost(ec);
            std::string message = beast::buffers_to_string(self->m_readBuffer.data());
            // Without this the next message would be appended to the one just delivered.
            self->m_readBuffer.consume(self->m_readBuffer.size());
            self->m_callbacks.received(std::move(message));
            self->read();
        });
    }

    // One write at a time, in the order handed over; the close asked for
    // follows the last.
    void writeNext()
    {
        // Calls made too early or during a write can simply return, because opened() and the
        // write's completion both call this again.
        if (m_state != State::Open || m_writing)
            return;
        if (m_outbox.empty()) {
            if (m_closeAsked)
                closeNow();
            return;
        }
        m_writing = true;
        m_ws->text(true);
        // The buffer only points at the front message's text, so that element must stay in place
        // until the write ends. Adding to the back of a deque does not move it.
        m_ws->async_write(asio::buffer(m_outbox.front().text()), [self = shared_from_this()](const error_code& ec, size_t) {
            self->m_writing = false;
            // Written or not, the message is done with.
            self->m_outbox.pop_front();
            if (self->m_state == State::Ended) {
                self->m_outbox.clear();
                return;
            }
            if (ec)
                return self->lost(ec);
            self->writeNext();
        });
    }

    void closeNow()
    {
        // async_close may be started only once. m_closeAsked records the wish, and m_closing that
        // the queue has drained and the closing handshake has begun.
        if (m_closing)
            return;
        m_closing = true;
        m_pingTimer.cancel();
        // The error is ignored because a close that was asked for ends as closed even if the peer
        // never answers. The pending read may have ended the session first, hence the state check.
        m_ws->async_close(m_closeReason, [self = shared_from_this()](const error_code&) {
            if (self->m_state != State::Ended)
                self->endClosed();
        });
    }

    void schedulePing()
    {
        m_pingTimer.expires_after(m_service.getTimings().pingInterval);
        m_pingTimer.async_wait([self = shared_from_this()](const error_code& ec) {
            if (ec || self->m_state != State::Open || self->m_closing)
                return;
            // Beast allows one ping at a time, so if the previous one is still being written this
            // round is skipped and only the timer is set again.
            if (!self->m_pinging) {
                self->m_pinging = true;
                // A failed ping is the read's to report.
                self->m_ws->async_ping({}, [self](const error_code&) { self->m_pinging = false; });
            }
            self->schedulePing();
        });
    }

    // An operation of the open connection ended with an error: a closing
    // handshake (of either side) or a close asked for ends as closed,
    // anything else as failed.
    void lost(const error_code& ec)
    {
        // After close() has been called, even a broken connection is reported as closed, since the
        // owner wanted it gone.
        if (ec == websocket::error::closed || m_closeAsked)
            return endClosed();
        fail(faultOf(ec));
    }

    // The shared last step of endClosed and fail, which both test for Ended beforehand so that it
    // runs once. Setting the state first makes the handlers of operations cut off by closing the
    // connector return without reporting anything.
    void end()
    {
        m_state = State::Ended;
        m_handshakeTimer.cancel();
        m_pingTimer.cancel();
        m_connector.close();
        // What waits goes now; a write under way keeps its message until it ends.
        m_outbox.erase(m_writing ? std::next(m_outbox.begin()) : m_outbox.begin(), m_outbox.end());
    }

    void endClosed()
    {
        if (m_state == State::Ended)
            return;
        end();
        // The callbacks are moved out and called last: whatever they captured is released on
        // return, even while cancelled operations still hold the session.
        const WebSocketCallbacks callbacks = std::move(m_callbacks);
        callbacks.closed();
    }

    void fail(const HttpFault& fault) { fail(fault.text()); }

    void fail(const std::string& reason)
    {
        if (m_state == State::Ended)
            return;
        end();
        const WebSocketCallbacks callbacks = std::move(m_callbacks);
        callbacks.failed(reason);
    }

    HttpService& m_service;
    WebSocketSettings m_settings;
    WebSocketCallbacks m_callbacks;
    HttpUrl m_url;
    State m_state = State::Connecting;
    bool m_writing = false;
    bool m_pinging = false;
    bool m_closeAsked = false;
    bool m_closing = false;
    websocket::close_reason m_closeReason;
    // Messages handed over and not yet written; the front one is being written.
    std::deque<QueuedMessage> m_outbox;

    HttpConnector m_connector;
    asio::steady_timer m_handshakeTimer;
    asio::steady_timer m_pingTimer;
    // Over the connector's stream, so it goes first.
    std::optional<websocket::stream<HttpStream, false>> m_ws;
    websocket::response_type m_response;
    beast::flat_buffer m_readBuffer;
};

std::shared_ptr<WebSocketConnection> WebSocketConnection::create(HttpService& service, WebSocketSettings settings, WebSocketCallbacks callbacks)
{
    // Read before settings is moved from: the order in which the arguments below are evaluated is
    // not fixed.
    const uint64_t sendQueueLimit = settings.sendQueueLimit;
    return std::make_shared<WebSocketConnection>(
        service, std::make_shared<WebSocketSession>(service, std::move(settings), std::move(callbacks)), sendQueueLimit);
}

// m_session is set from m_starting, which works because m_starting is declared before it in the
// class.
WebSocketConnection::WebSocketConnection(HttpService& service, std::shared_ptr<WebSocketSession> session, uint64_t sendQueueLimit)
    : m_service(service), m_starting(std::move(session)), m_session(m_starting), m_sendQueueLimit(sendQueueLimit)
{}

// Destroying the handle does not close a started connection, which its pending operations keep
// alive; call close() for that. A session that was never started goes with the handle and calls no
// callback.
WebSocketConnection::~WebSocketConnection() = default;

void WebSocketConnection::start()
{
    if (!m_starting)
        return;
    // Moving the pointer out makes a second start do nothing and leaves the handle with only a
    // weak reference.
    m_service.post([session = std::move(m_starting)] { session->start(); });
}

bool WebSocketConnection::send(std::string message)
{
    // The room is checked and taken in one step: senders on several threads
    // never pass the limit together, while the I/O thread gives room back.
    const uint64_t size = message.size();
    // This must come first, as the subtraction in the loop would wrap for a larger size. With a
    // limit of 100 and 70 bytes queued, 30 more pass (70 is not above 70) and 40 more are refused
    // (70 is above 60).
    if (size > m_sendQueueLimit)
        return false;
    uint64_t queued = m_queued->load();
    do {
        if (queued > m_sendQueueLimit - size)
            return false;
    } while (!m_queued->compare_exchange_weak(queued, queued + size));
    // QueuedMessage can only be moved, so a shared pointer holds it to keep the lambda copyable.
    // If the session is gone when this runs, the message is destroyed unsent and gives back its
    // bytes, through a counter that may outlive this handle.
    m_service.post([session = m_session, message = std::make_shared<QueuedMessage>(std::move(message), m_queued)] {
        if (const auto self = session.lock())
            self->send(std::move(*message));
    });
    return true;
}

void WebSocketConnection::close(uint16_t code, std::string reason)
{
    m_service.post([session = m_session, code, reason = std::move(reason)]() mutable {
        // A connection that has already gone needs no closing, so a failed lock is simply ignored.
        if (const auto self = session.lock())
            self->close(code, std::move(reason));
    });
}
