// The HTTP client's exchanges, the only place that speaks HTTP through Beast.
#include "framework/http/HttpExchange.h"

#include "framework/http/HttpConnector.h"
#include "framework/http/HttpService.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using error_code = boost::system::error_code;

namespace {

// Fields that carry credentials: they never follow a redirect to another origin.
bool isCredentialField(std::string_view name)
{
    return beast::iequals(name, "Authorization") || beast::iequals(name, "Cookie") || beast::iequals(name, "Proxy-Authorization");
}

bool isRedirect(unsigned status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The reason phrase as the status line had it: the header's own reason() puts
// the standard phrase in place of an empty one.
struct ReceivedReason : http::fields
{
    static std::string_view of(const http::fields& fields)
    {
        constexpr auto reason = &ReceivedReason::get_reason_impl;
        return (fields.*reason)();
    }
};

class HttpExchange : public std::enable_shared_from_this<HttpExchange>
{
public:
    HttpExchange(HttpService& service, std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks)
        : m_service(service), m_request(std::move(request)), m_callbacks(std::move(callbacks)),
          m_connector(service.ioContext(), service.tlsContext()), m_connectTimer(service.ioContext()),
          m_transferTimer(service.ioContext()), m_ioTimer(service.ioContext())
    {
        m_verb = m_request->verb;
        m_body = m_request->body;
        m_headers = m_request->headers;
    }

    void start()
    {
        if (m_request->cancel)
            return fail(HttpFailure::Canceled);
        m_request->abort = [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->fail(HttpFailure::Canceled);
        };

        const std::optional<HttpUrl> url = HttpUrl::parse(m_request->url);
        if (!url)
            return fail(HttpFailure::InvalidUrl);
        m_url = *url;
        m_origin = *url;

        if (m_request->transferTimeout > 0) {
            m_transferTimer.expires_after(m_service.duration(m_request->transferTimeout));
            m_transferTimer.async_wait([self = shared_from_this()](const error_code& ec) {
                if (!ec)
                    self->fail(HttpFailure::TimedOut);
            });
        }
        connect();
    }

private:
    void connect()
    {
        m_connectTimer.expires_after(m_service.duration(m_request->connectTimeout));
        m_connectTimer.async_wait([self = shared_from_this(), attempt = m_attempt](const error_code& ec) {
            if (!ec && attempt == self->m_attempt)
                self->fail(HttpFailure::TimedOut);
        });
        m_connector.connect(m_url, [self = shared_from_this()](const HttpFault& fault) {
            if (fault)
                return self->fail(fault);
            self->connected(self->m_connector.stream());
        });
    }

    void connected(HttpStream& stream)
    {
        if (m_done)
            return;
        ++m_attempt;
        m_connectTimer.cancel();

        m_message = {};
        m_message.method_string(m_verb);
        m_message.target(m_url.target);
        m_message.version(11);
        m_message.set(http::field::host, m_url.hostField());
        for (const auto& [name, value] : m_headers)
            m_message.set(name, value);
        m_message.body() = m_body;
        m_message.prepare_payload();

        armIoTimer(m_request->writeTimeout);
        http::async_write(stream, m_message, [self = shared_from_this()](const error_code& ec, size_t) {
            self->disarmIoTimer();
            if (ec)
                return self->fail(ec);
            self->readHeader();
        });
    }

    void readHeader()
    {
        if (m_done)
            return;
        m_parser.emplace();
        m_parser->header_limit(HttpRequest::HeaderLimit);
        m_parser->body_limit(m_request->bodyLimit);
        m_buffer.clear();
        armIoTimer(m_request->readTimeout);
        http::async_read_header(m_connector.stream(), m_buffer, *m_parser, [self = shared_from_this()](const error_code& ec, size_t) {
            self->disarmIoTimer();
            if (ec)
                return self->fail(ec);
            if (self->followRedirect())
                return;
            self->readBody();
        });
    }

    // Starts over at the Location of a redirect; false when the answer is the
    // response itself.
    bool followRedirect()
    {
        const auto& header = m_parser->get();
        const unsigned status = header.result_int();
        const auto location = header.find(http::field::location);
        if (!m_request->followRedirects || !isRedirect(status) || location == header.end())
            return false;

        const std::optional<HttpUrl> next = m_url.resolve(location->value());
        // Leaving TLS for plain HTTP is not followed: the redirect is the answer.
        if (next && m_url.secure && !next->secure)
            return false;
        if (++m_redirects > HttpRequest::MaxRedirects) {
            fail(HttpFailure::TooManyRedirects);
            return true;
        }
        if (!next) {
            fail(HttpFailure::InvalidUrl);
            return true;
        }

        if (status != 307 && status != 308 && m_verb != "GET") {
            m_verb = "GET";
            m_body.clear();
            std::erase_if(m_headers, [](const auto& field) { return beast::iequals(field.first, "Content-Type"); });
        }
        if (!next->sameOrigin(m_origin))
            std::erase_if(m_headers, [](const auto& field) { return isCredentialField(field.first); });

        closeConnection();
        m_url = *next;
        connect();
        return true;
    }

    void readBody()
    {
        if (m_done)
            return;
        if (m_parser->is_done())
            return complete();
        armIoTimer(m_request->readTimeout);
        http::async_read_some(m_connector.stream(), m_buffer, *m_parser, [self = shared_from_this()](const error_code& ec, size_t) {
            self->disarmIoTimer();
            if (ec)
                return self->fail(ec);
            if (self->m_done)
                return;
            const auto length = self->m_parser->content_length();
            const uint64_t received = self->m_parser->get().body().size();
            if (!self->m_callbacks.progress(received, length.value_or(0)))
                return self->fail(HttpFailure::Canceled);
            self->readBody();
        });
    }

    void complete()
    {
        auto& message = m_parser->get();
        // A body of unknown length has reached its end.
        if (!m_parser->content_length() && !m_callbacks.progress(message.body().size(), message.body().size()))
            return fail(HttpFailure::Canceled);
        HttpResponse response;
        describeHeader(response);
        response.body = std::move(message.body());
        if (m_redirects > 0)
            response.location = m_url.toString();
        finish(std::move(response));
    }

    // The status line and header fields read so far.
    void describeHeader(HttpResponse& response) const
    {
        const auto& header = m_parser->get();
        response.status = static_cast<int>(header.result_int());
        response.reason = ReceivedReason::of(header);
        response.version = header.version();
        for (const auto& field : header)
            response.headers.emplace_back(field.name_string(), field.value());
    }

    // A read or write that waits longer than this many seconds ends the
    // exchange; 0 lets it wait. Each arming outdates the waits before it.
    void armIoTimer(int32_t seconds)
    {
        ++m_ioSequence;
        if (seconds <= 0)
            return;
        m_ioTimer.expires_after(m_service.duration(seconds));
        m_ioTimer.async_wait([self = shared_from_this(), sequence = m_ioSequence](const error_code& ec) {
            if (!ec && sequence == self->m_ioSequence)
                self->fail(HttpFailure::TimedOut);
        });
    }

    void disarmIoTimer()
    {
        ++m_ioSequence;
        m_ioTimer.cancel();
    }

    void fail(const error_code& ec) { fail(faultOf(ec)); }

    void fail(HttpFailure failure) { fail(HttpFault{failure, {}}); }

    void fail(const HttpFault& fault)
    {
        if (m_done)
            return;
        HttpResponse response;
        response.failure = fault.failure;
        if (fault.failure == HttpFailure::Other)
            response.failureMessage = fault.message;
        // The parser stops at an announced length over the limit before it
        // marks the header done, but has read all of it.
        if (response.failure == HttpFailure::BodyTooLarge && m_parser)
            describeHeader(response);
        finish(std::move(response));
    }

    void closeConnection()
    {
        m_connector.close();
        m_parser.reset();
    }

    void finish(HttpResponse response)
    {
        if (m_done)
            return;
        m_done = true;
        m_connectTimer.cancel();
        m_transferTimer.cancel();
        m_ioTimer.cancel();
        m_connector.close();
        m_request->abort = nullptr;
        m_callbacks.complete(std::move(response));
    }

    HttpService& m_service;
    std::shared_ptr<HttpRequest> m_request;
    HttpExchangeCallbacks m_callbacks;

    // The current leg of the exchange; a redirect changes them.
    HttpUrl m_url;
    HttpUrl m_origin;
    std::string m_verb;
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_headers;
    int m_redirects = 0;
    // Counts connections made, so a connect time-out of an earlier leg is ignored.
    int m_attempt = 0;
    // Counts the armings of the read and write timer.
    uint64_t m_ioSequence = 0;
    bool m_done = false;

    // Carries the current leg.
    HttpConnector m_connector;
    asio::steady_timer m_connectTimer;
    asio::steady_timer m_transferTimer;
    // Bounds the read or write under way.
    asio::steady_timer m_ioTimer;
    http::request<http::string_body> m_message;
    beast::flat_buffer m_buffer;
    std::optional<http::response_parser<http::string_body>> m_parser;
};

}

void startHttpExchange(HttpService& service, std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks)
{
    auto exchange = std::make_shared<HttpExchange>(service, std::move(request), std::move(callbacks));
    service.post([exchange] { exchange->start(); });
}
