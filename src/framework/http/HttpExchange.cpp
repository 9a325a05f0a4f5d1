// The HTTP client's exchanges, the only place that speaks HTTP through Beast.
#include "framework/http/HttpExchange.h"

#include "framework/http/HttpService.h"
#include "framework/http/HttpStream.h"
#include "framework/http/HttpUrl.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <optional>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

std::string_view httpFailureText(HttpFailure failure)
{
    switch (failure) {
        case HttpFailure::None: return {};
        case HttpFailure::Canceled: return "canceled";
        case HttpFailure::Refused: return "connection refused";
        case HttpFailure::HostNotFound: return "host not found";
        case HttpFailure::TimedOut: return "timed out";
        case HttpFailure::UntrustedCertificate: return "untrusted certificate";
        case HttpFailure::WrongHost: return "wrong host";
        case HttpFailure::TooManyRedirects: return "too many redirects";
        case HttpFailure::HeaderTooLarge: return "header too large";
        case HttpFailure::BodyTooLarge: return "body too large";
        case HttpFailure::ClosedEarly: return "closed early";
        case HttpFailure::InvalidUrl: return "invalid URL";
        case HttpFailure::InvalidResponse: return "invalid response";
        case HttpFailure::Other: return "network error";
    }
    return {};
}

namespace {

// Fields that carry credentials: they never follow a redirect to another origin.
bool isCredentialField(std::string_view name)
{
    return beast::iequals(name, "Authorization") || beast::iequals(name, "Cookie") || beast::iequals(name, "Proxy-Authorization");
}

HttpResponse failed(HttpFailure failure)
{
    HttpResponse response;
    response.failure = failure;
    return response;
}

bool isRedirect(unsigned status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

class HttpExchange : public std::enable_shared_from_this<HttpExchange>
{
public:
    HttpExchange(HttpService& service, std::shared_ptr<HttpRequest> request, HttpExchangeCallbacks callbacks)
        : m_service(service), m_request(std::move(request)), m_callbacks(std::move(callbacks)),
          m_resolver(service.ioContext()), m_socket(service.ioContext()), m_connectTimer(service.ioContext()),
          m_transferTimer(service.ioContext())
    {
        m_verb = m_request->verb;
        m_body = m_request->body;
        m_headers = m_request->headers;
    }

    void start()
    {
        if (m_request->cancel)
            return finish(failed(HttpFailure::Canceled));
        m_request->abort = [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->fail(HttpFailure::Canceled);
        };

        const std::optional<HttpUrl> url = HttpUrl::parse(m_request->url);
        if (!url)
            return finish(failed(HttpFailure::InvalidUrl));
        m_url = *url;
        m_origin = *url;

        m_transferTimer.expires_after(m_service.duration(m_request->transferTimeout));
        m_transferTimer.async_wait([self = shared_from_this()](const error_code& ec) {
            if (!ec)
                self->fail(HttpFailure::TimedOut);
        });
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
        m_resolver.async_resolve(m_url.host, std::to_string(m_url.port),
                                 [self = shared_from_this()](const error_code& ec, const tcp::resolver::results_type& results) {
                                     if (ec)
                                         return self->fail(ec);
                                     self->connectTo(results);
                                 });
    }

    void connectTo(const tcp::resolver::results_type& results)
    {
        if (m_done)
            return;
        asio::async_connect(m_socket, results, [self = shared_from_this()](const error_code& ec, const tcp::endpoint&) {
            if (ec)
                return self->fail(ec);
            if (self->m_url.secure)
                self->handshake();
            else
                self->connected(self->m_stream.emplace(self->m_socket));
        });
    }

    void handshake()
    {
        if (m_done)
            return;
        m_tls.emplace(std::move(m_socket), m_service.tlsContext());
        SSL* ssl = m_tls->native_handle();
        bool configured;
        if (m_url.isIpAddress())
            configured = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), m_url.host.c_str()) == 1;
        else
            configured = SSL_set_tlsext_host_name(ssl, m_url.host.c_str()) == 1 && SSL_set1_host(ssl, m_url.host.c_str()) == 1;
        if (!configured)
            return fail(HttpFailure::WrongHost);

        m_tls->async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const error_code& ec) {
            if (ec)
                return self->failHandshake(ec);
            self->connected(self->m_stream.emplace(*self->m_tls));
        });
    }

    void failHandshake(const error_code& ec)
    {
        const long verify = SSL_get_verify_result(m_tls->native_handle());
        if (m_done || verify == X509_V_OK)
            return fail(ec);
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
            return fail(HttpFailure::WrongHost);
        fail(HttpFailure::UntrustedCertificate);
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

        http::async_write(stream, m_message, [self = shared_from_this()](const error_code& ec, size_t) {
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
        http::async_read_header(*m_stream, m_buffer, *m_parser, [self = shared_from_this()](const error_code& ec, size_t) {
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
        if (!isRedirect(status) || location == header.end())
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
        http::async_read_some(*m_stream, m_buffer, *m_parser, [self = shared_from_this()](const error_code& ec, size_t) {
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
        response.status = static_cast<int>(message.result_int());
        response.body = std::move(message.body());
        finish(std::move(response));
    }

    void fail(const error_code& ec)
    {
        if (m_done)
            return;
        HttpResponse response;
        response.failure = classify(ec);
        if (response.failure == HttpFailure::Other)
            response.failureMessage = ec.message();
        finish(std::move(response));
    }

    void fail(HttpFailure failure) { finish(failed(failure)); }

    static HttpFailure classify(const error_code& ec)
    {
        namespace error = asio::error;
        if (ec == error::connection_refused)
            return HttpFailure::Refused;
        if (ec == error::host_not_found || ec == error::host_not_found_try_again || ec == error::no_data)
            return HttpFailure::HostNotFound;
        if (ec == error::timed_out)
            return HttpFailure::TimedOut;
        if (ec == http::error::header_limit)
            return HttpFailure::HeaderTooLarge;
        if (ec == http::error::body_limit)
            return HttpFailure::BodyTooLarge;
        if (ec == http::error::partial_message || ec == http::error::end_of_stream || ec == error::eof ||
            ec == error::connection_reset || ec == error::connection_aborted || ec == error::broken_pipe ||
            ec == asio::ssl::error::stream_truncated)
            return HttpFailure::ClosedEarly;
        if (ec.category() == http::make_error_code(http::error::bad_version).category())
            return HttpFailure::InvalidResponse;
        return HttpFailure::Other;
    }

    void closeConnection()
    {
        error_code ignored;
        m_resolver.cancel();
        m_stream.reset();
        if (m_tls) {
            m_tls->lowest_layer().close(ignored);
            m_tls.reset();
        }
        m_socket = tcp::socket(m_service.ioContext());
        m_parser.reset();
    }

    void finish(HttpResponse response)
    {
        if (m_done)
            return;
        m_done = true;
        m_connectTimer.cancel();
        m_transferTimer.cancel();
        error_code ignored;
        m_socket.close(ignored);
        if (m_tls)
            m_tls->lowest_layer().close(ignored);
        m_resolver.cancel();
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
    bool m_done = false;

    tcp::resolver m_resolver;
    tcp::socket m_socket;
    std::optional<asio::ssl::stream<tcp::socket>> m_tls;
    // Reads and writes over whichever of the two carries this leg.
    std::optional<HttpStream> m_stream;
    asio::steady_timer m_connectTimer;
    asio::steady_timer m_transferTimer;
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
