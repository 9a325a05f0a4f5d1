/*
 * Passes reads, writes and the close on to a socket or TLS stream that it points to but does not
 * own, so that object must outlive it. One of the two pointers is set, and the methods choose by
 * m_tls. A teardown keeps its own shared state, held by its pending handlers, and runs under a
 * time limit.
 */
#include "framework/http/HttpStream.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

HttpStream::HttpStream(TlsStream& tls) : m_tls(&tls) {}

HttpStream::executor_type HttpStream::get_executor() { return m_tls ? m_tls->get_executor() : m_socket->get_executor(); }

HttpStream::Socket& HttpStream::lowestLayer() { return m_tls ? m_tls->next_layer() : *m_socket; }

void HttpStream::close()
{
    boost::system::error_code ignored;
    lowestLayer().close(ignored);
}

void HttpStream::readSome(boost::asio::mutable_buffer buffer, Handler handler)
{
    if (m_tls)
        m_tls->async_read_some(buffer, std::move(handler));
    else
        m_socket->async_read_some(buffer, std::move(handler));
}

void HttpStream::writeSome(const WriteBuffers& buffers, Handler handler)
{
    // The plain socket gets all four slots; unused ones are empty and add nothing.
    if (m_tls)
        m_tls->async_write_some(buffers, std::move(handler));
    else
        m_socket->async_write_some(buffers, std::move(handler));
}

void HttpStream::asyncTeardown(boost::beast::role_type role, TeardownHandler handler)
{
    // The limit's timer and the teardown race; whichever ends first settles it.
    struct Teardown
    {
        explicit Teardown(const executor_type& executor, TeardownHandler handler) : timer(executor), handler(std::move(handler)) {}
        boost::asio::steady_timer timer;
        TeardownHandler handler;
        bool done = false;
        char scratch[4096];

        void finish()
        {
            if (done)
                return;
            done = true;
            timer.cancel();
            std::move(handler)(boost::system::error_code());
        }
    };
    auto teardown = std::make_shared<Teardown>(get_executor(), std::move(handler));
    teardown->timer.expires_after(m_teardownLimit);
    // The timer does not finish the teardown itself: closing makes the pending shutdown or read
    // fail, and that calls finish. Testing done keeps a timer handler that was already queued from
    // touching a stream that may be gone.
    teardown->timer.async_wait([teardown, this](const boost::system::error_code& ec) {
        if (!ec && !teardown->done)
            close();
    });

    if (m_tls) {
        m_tls->async_shutdown([teardown](const boost::system::error_code&) { teardown->finish(); });
        return;
    }
    // What the peer still sends is read and dropped until it closes: closing
    // with unread bytes would reset the connection, and the peer could lose
    // the close frame. (Beast's own teardown stops after one wait.)
    if (role == boost::beast::role_type::server) {
        // Half-closing shows the client the end of the stream while its last bytes can still be
        // read.
        boost::system::error_code ignored;
        m_socket->shutdown(Socket::shutdown_send, ignored);
    }
    // Each read takes a copy of this object as its handler, which keeps scratch alive until an
    // error or the end of the stream.
    struct Drain
    {
        Socket* socket;
        std::shared_ptr<Teardown> teardown;

        void operator()(const boost::system::error_code& ec, size_t) const
        {
            if (ec || teardown->done)
                return teardown->finish();
            socket->async_read_some(boost::asio::buffer(teardown->scratch), *this);
        }
    };
    Drain{m_socket, teardown}({}, 0);
}
