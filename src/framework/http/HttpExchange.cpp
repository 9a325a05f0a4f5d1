// The HTTP client's exchanges, the only place that speaks HTTP through Beast.
#include "framework/http/HttpExchange.h"

#include "framework/http/HttpConnector.h"
#include "framework/http/HttpService.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cstring>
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

// The one error of the counted body: its budget had no room for it.
class BodyBudgetCategory final : public boost::system::error_category
{
public:
    const char* name() const noexcept override { return "http body budget"; }
    std::string message(int) const override { return "no room for the body"; }
};

const BodyBudgetCategory& bodyBudgetCategory()
{
    static const BodyBudgetCategory category;
    return category;
}

const error_code NoRoomForBody(1, bodyBudgetCategory());

// A response body counted as it arrives, whose room never passes its limit:
// an announced length (which the parser has held to the limit) is taken at
// once, a body of unknown length doubles its room up to the limit. Room is
// taken from the budget, when there is one, before it is allocated, and given
// back when the body goes, unless its new keeper took it over.
struct CountedBody
{
    static constexpr uint64_t FirstRoom = 4096;

    struct value_type
    {
        std::string bytes;
        uint64_t limit = HttpRequest::DefaultBodyLimit;
        std::shared_ptr<HttpBodyBudget> budget;
        uint64_t room = 0;

        value_type() = default;
        value_type(value_type&& other) noexcept
            : bytes(std::move(other.bytes)), limit(other.limit), budget(std::move(other.budget)),
              room(std::exchange(other.room, 0))
        {}
        value_type& operator=(value_type&& other) noexcept
        {
            if (this != &other) {
                giveBack();
                bytes = std::move(other.bytes);
                limit = other.limit;
                budget = std::move(other.budget);
                room = std::exchange(other.room, 0);
            }
            return *this;
        }
        ~value_type() { giveBack(); }

        void giveBack()
        {
            if (budget)
                budget->give(std::exchange(room, 0));
        }

        // The room the bytes hold, for their next keeper to give back.
        uint64_t handOver() { return std::exchange(room, 0); }
        // Frees the bytes and gives their room back.
        void drop()
        {
            std::string().swap(bytes);
            giveBack();
        }
    };

    class reader
    {
    public:
        template<bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>& header, value_type& body) : m_body(body)
        {
            // A redirect's body is never read: its length takes no room.
            if constexpr (!isRequest)
                m_takesAnnouncedLength = header.result_int() / 100 != 3;
        }

        void init(const boost::optional<std::uint64_t>& length, error_code& ec)
        {
            ec = {};
            if (m_takesAnnouncedLength && length && *length > 0)
                grow(*length, ec);
        }

        template<class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, error_code& ec)
        {
            ec = {};
            const size_t extra = beast::buffer_bytes(buffers);
            const size_t size = m_body.bytes.size();
            if (size + extra > m_body.bytes.capacity()) {
                const uint64_t doubled = std::max<uint64_t>(FirstRoom, uint64_t{m_body.bytes.capacity()} * 2);
                grow(std::max<uint64_t>(size + extra, std::min(doubled, m_body.limit)), ec);
                if (ec)
                    return 0;
            }
            m_body.bytes.resize(size + extra);
            char* to = m_body.bytes.data() + size;
            for (const auto buffer : beast::buffers_range_ref(buffers)) {
                std::memcpy(to, buffer.data(), buffer.size());
                to += buffer.size();
            }
            return extra;
        }

        void finish(error_code& ec) { ec = {}; }

    private:
        // A new string of exactly that room: the string's own reserve would
        // double past the limit.
        void grow(uint64_t room, error_code& ec)
        {
            if (room <= m_body.room)
                return;
            if (m_body.budget && !m_body.budget->take(room - m_body.room)) {
                ec = NoRoomForBody;
                return;
            }
            m_body.room = room;
            std::string grown;
            grown.reserve(static_cast<size_t>(room));
            grown.append(m_body.bytes);
            m_body.bytes.swap(grown);
        }

        value_type& m_body;
        bool m_takesAnnouncedLength = true;
    };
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
        m_parser->get().body().limit = m_request->bodyLimit;
        m_parser->get().body().budget = m_request->budget;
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
            const uint64_t received = self->m_parser->get().body().bytes.size();
            if (!self->m_callbacks.progress(received, length.value_or(0)))
                return self->fail(HttpFailure::Canceled);
            self->readBody();
        });
    }

    void complete()
    {
        auto& message = m_parser->get();
        // A body of unknown length has reached its end.
        if (!m_parser->content_length() && !m_callbacks.progress(message.body().bytes.size(), message.body().bytes.size()))
            return fail(HttpFailure::Canceled);
        HttpResponse response;
        describeHeader(response);
        response.body = std::move(message.body().bytes);
        response.bodyRoom = message.body().handOver();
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

    void fail(const error_code& ec) { fail(ec == NoRoomForBody ? HttpFault{HttpFailure::CacheFull, {}} : faultOf(ec)); }

    void fail(HttpFailure failure) { fail(HttpFault{failure, {}}); }

    void fail(const HttpFault& fault)
    {
        if (m_done)
            return;
        HttpResponse response;
        response.failure = fault.failure;
        if (fault.failure == HttpFailure::Other) {
            response.failureMessage = fault.message;
            response.failureCode = fault.code;
        }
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
        // What was received goes now, not when the last handler lets go of
        // this exchange: a failed body gives its room back at once. The parser
        // itself stays, since a read under way still refers to it.
        if (m_parser)
            m_parser->get().body().drop();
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
    std::optional<http::response_parser<CountedBody>> m_parser;
};

}

void startHttpExchange(HttpService& service, std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks)
{
    auto exchange = std::make_shared<HttpExchange>(service, std::move(request), std::move(callbacks));
    service.post([exchange] { exchange->start(); });
}
