#pragma once

// Included only by this area's .cpp files that open connections.

#include "framework/http/HttpRequest.h"
#include "framework/http/HttpStream.h"
#include "framework/http/HttpUrl.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The failure an error of the network, of TLS or of Beast stands for.
HttpFault faultOf(const boost::system::error_code& ec);

// Resolves a URL's host, connects to each address in turn and, for a secure
// URL, makes the TLS handshake with the peer's certificate verified and its
// name (or address) checked: the one way this area opens a connection. Lives
// inside its owner, whose callback keeps both alive while a step is under way.
class HttpConnector
{
public:
    using Done = std::function<void(const HttpFault& fault)>;

    HttpConnector(boost::asio::io_context& io, boost::asio::ssl::context& tls);
    ~HttpConnector();
    HttpConnector(const HttpConnector&) = delete;
    HttpConnector& operator=(const HttpConnector&) = delete;

    // Opens a connection to the URL's host and port; done gets no fault once
    // stream() carries it. Starts afresh, so it may follow close() only once
    // nothing of the earlier connection is still under way.
    void connect(const HttpUrl& url, Done done);
    // Valid after a connect that succeeded.
    HttpStream& stream() { return *m_stream; }
    // Stops what is under way (its callback is never called) and closes the
    // connection.
    void close();

private:
    void handshake(unsigned attempt, Done done);

    boost::asio::io_context& m_io;
    boost::asio::ssl::context& m_tlsContext;
    HttpUrl m_url;
    // Counts connects and closes: a step of an earlier one finds it changed.
    unsigned m_attempt = 0;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_socket;
    std::optional<HttpStream::TlsStream> m_tls;
    std::optional<HttpStream> m_stream;
};
