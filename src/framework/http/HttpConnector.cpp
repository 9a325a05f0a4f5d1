/*
 * Opens one connection at a time as a chain of asynchronous steps. connect resolves the host and
 * tries its addresses, then either puts m_stream over the plain socket or hands on to handshake,
 * which does so once TLS is up. Each step carries the m_attempt value it began with and close
 * raises that counter, so a late callback of an abandoned attempt ends without calling done.
 * Errors from the libraries pass through faultOf to become the HttpFault that done receives.
 */
#include "framework/http/HttpConnector.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include <fmt/format.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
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
        case HttpFailure::MessageTooBig: return "message too big";
        case HttpFailure::CacheFull: return "download cache full";
        case HttpFailure::Other: return "network error";
    }
    return {};
}

// Uses message only for Other, and when that is empty falls back on the number: code 5 gives
// "http_error_code::5". None gives an empty string.
std::string HttpFault::text() const
{
    if (failure == HttpFailure::Other)
        return message.empty() ? fmt::format("http_error_code::{}", code) : message;
    return std::string(httpFailureText(failure));
}

// Expects an error that is set: a success code matches no case and comes out as Other. The single
// cases must precede the category test, since header_limit, body_limit, partial_message and
// message_too_big belong to those categories and would otherwise become InvalidResponse.
HttpFault faultOf(const error_code& ec)
{
    namespace error = asio::error;
    namespace http = beast::http;
    namespace websocket = beast::websocket;
    const auto fault = [](HttpFailure failure) { return HttpFault{failure, {}}; };
    if (ec == error::connection_refused)
        return fault(HttpFailure::Refused);
    if (ec == error::host_not_found || ec == error::host_not_found_try_again || ec == error::no_data)
        return fault(HttpFailure::HostNotFound);
    if (ec == error::timed_out || ec == beast::error::timeout)
        return fault(HttpFailure::TimedOut);
    if (ec == http::error::header_limit)
        return fault(HttpFailure::HeaderTooLarge);
    if (ec == http::error::body_limit)
        return fault(HttpFailure::BodyTooLarge);
    if (ec == websocket::error::message_too_big)
        return fault(HttpFailure::MessageTooBig);
    if (ec == http::error::partial_message || ec == http::error::end_of_stream || ec == error::eof ||
        ec == error::connection_reset || ec == error::connection_aborted || ec == error::broken_pipe ||
        ec == asio::ssl::error::stream_truncated)
        return fault(HttpFailure::ClosedEarly);
    // Whatever else the peer sent that breaks HTTP or a WebSocket's framing.
    if (ec.category() == http::make_error_code(http::error::bad_version).category() ||
        ec.category() == websocket::make_error_code(websocket::error::bad_opcode).category())
        return fault(HttpFailure::InvalidResponse);
    return {HttpFailure::Other, ec.message(), ec.value()};
}

HttpConnector::HttpConnector(asio::io_context& io, asio::ssl::context& tls)
    : m_io(io), m_tlsContext(tls), m_resolver(io), m_socket(io)
{}

HttpConnector::~HttpConnector() = default;

void HttpConnector::connect(const HttpUrl& url, Done done)
{
    close();
    // m_stream was built over m_tls or m_socket, so it goes first. The socket is made anew because
    // a secure connection moved the old one into m_tls.
    m_stream.reset();
    m_tls.reset();
    m_socket = tcp::socket(m_io);
    m_url = url;
    // Taken after close() raised the counter: a first connect runs as attempt 1, a later close
    // makes it 2, and callbacks still holding 1 return at once.
    const unsigned attempt = m_attempt;

    m_resolver.async_resolve(m_url.host, std::to_string(m_url.port),
                             [this, attempt, done = std::move(done)](const error_code& ec, const tcp::resolver::results_type& results) mutable {
                                 // Tested before ec, because a canceled step also ends with an
                                 // error, which must not reach done.
                                 if (attempt != m_attempt)
                                     return;
                                 if (ec)
                                     return done(faultOf(ec));
                                 asio::async_connect(m_socket, results, [this, attempt, done = std::move(done)](const error_code& ec, const tcp::endpoint&) mutable {
                                     if (attempt != m_attempt)
                                         return;
                                     if (ec)
                                         return done(faultOf(ec));
                                     if (!m_url.secure) {
                                         m_stream.emplace(m_socket);
                                         return done({});
                                     }
                                     handshake(attempt, std::move(done));
                                 });
                             });
}

void HttpConnector::handshake(unsigned attempt, Done done)
{
    // The socket now belongs to m_tls, so closing m_socket no longer ends this connection.
    m_tls.emplace(std::move(m_socket), m_tlsContext);
    SSL* ssl = m_tls->native_handle();
    bool configured;
    // An address is matched against the certificate's IP entries and sends no server name, which
    // TLS allows only for DNS names. A host name is both sent, so the server can pick its
    // certificate, and checked.
    if (m_url.isIpAddress())
        configured = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), m_url.host.c_str()) == 1;
    else
        configured = SSL_set_tlsext_host_name(ssl, m_url.host.c_str()) == 1 && SSL_set1_host(ssl, m_url.host.c_str()) == 1;
    if (!configured)
        return done({HttpFailure::WrongHost, {}});

    m_tls->async_handshake(asio::ssl::stream_base::client, [this, attempt, done = std::move(done)](const error_code& ec) {
        if (attempt != m_attempt)
            return;
        if (!ec) {
            m_stream.emplace(*m_tls);
            return done({});
        }
        // The handshake error alone doesn't tell why verification failed. X509_V_OK means the
        // trouble lay elsewhere, such as a reset connection; an expired certificate ends as
        // UntrustedCertificate.
        const long verify = SSL_get_verify_result(m_tls->native_handle());
        if (verify == X509_V_OK)
            return done(faultOf(ec));
        if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
            return done({HttpFailure::WrongHost, {}});
        done({HttpFailure::UntrustedCertificate, {}});
    });
}

// Can be called at any stage, even before the first connect, as errors from closing are ignored.
// m_tls and m_stream stay until the next connect, since operations being canceled may still refer
// to them.
void HttpConnector::close()
{
    ++m_attempt;
    m_resolver.cancel();
    error_code ignored;
    m_socket.close(ignored);
    if (m_tls)
        m_tls->lowest_layer().close(ignored);
}
