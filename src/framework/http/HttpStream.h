#pragma once

// Included only by this area's .cpp files that speak over a connection.
//
// One stream type for plain and TLS connections alike, so that Beast's
// composed operations are compiled once rather than once per transport: the
// stream hands each read and write, with a type-erased handler, to whichever
// transport it was made over. A WebSocket runs over it too: it closes the
// stream on a time-out and tears it down after the closing handshake.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/role.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <utility>

namespace boost::asio::ssl {
template<typename Stream>
class stream;
}

class HttpStream
{
public:
    using executor_type = boost::asio::any_io_executor;
    using Socket = boost::asio::ip::tcp::socket;
    using TlsStream = boost::asio::ssl::stream<Socket>;
    using Handler = boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
    using TeardownHandler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

    explicit HttpStream(Socket& socket) : m_socket(&socket) {}
    explicit HttpStream(TlsStream& tls);

    executor_type get_executor();
    // The TCP connection under the stream.
    Socket& lowestLayer();
    // Ends the connection at once; what is under way completes with an error.
    void close();

    // How long a teardown waits for the peer before it closes the connection.
    void setTeardownLimit(std::chrono::milliseconds limit) { m_teardownLimit = limit; }
    // The end of a WebSocket after its closing handshake: TLS says goodbye,
    // TCP is read until the peer closes, so that the peer reads everything
    // sent before. It always reports success: the closing handshake already
    // settled how the connection ended.
    void asyncTeardown(boost::beast::role_type role, TeardownHandler handler);

    template<class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token)
    {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](Handler handler, boost::asio::mutable_buffer buffer) { readSome(buffer, std::move(handler)); }, token,
            firstBuffer<boost::asio::mutable_buffer>(buffers));
    }

    template<class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token)
    {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](Handler handler, const WriteBuffers& first) { writeSome(first, std::move(handler)); }, token,
            firstBuffers(buffers));
    }

private:
    // The first few buffers of a write, gathered into one send: a frame's
    // header and its payload leave together.
    using WriteBuffers = std::array<boost::asio::const_buffer, 4>;

    template<class ConstBuffers>
    static WriteBuffers firstBuffers(const ConstBuffers& buffers)
    {
        WriteBuffers first;
        size_t count = 0;
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end && count < first.size(); ++it) {
            const boost::asio::const_buffer buffer(*it);
            if (buffer.size() > 0)
                first[count++] = buffer;
        }
        return first;
    }

    // One buffer per call: a partial read is what read_some may do.
    template<class Buffer, class Buffers>
    static Buffer firstBuffer(const Buffers& buffers)
    {
        const auto end = boost::asio::buffer_sequence_end(buffers);
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != end; ++it) {
            const Buffer buffer(*it);
            if (buffer.size() > 0)
                return buffer;
        }
        return Buffer();
    }

    void readSome(boost::asio::mutable_buffer buffer, Handler handler);
    // A TLS stream writes the first of them.
    void writeSome(const WriteBuffers& buffers, Handler handler);

    Socket* m_socket = nullptr;
    TlsStream* m_tls = nullptr;
    std::chrono::milliseconds m_teardownLimit{1000};
};

// Found by Beast's WebSocket through argument-dependent lookup.
template<class Handler>
void async_teardown(boost::beast::role_type role, HttpStream& stream, Handler&& handler)
{
    stream.asyncTeardown(role, std::forward<Handler>(handler));
}

inline void beast_close_socket(HttpStream& stream) { stream.close(); }
