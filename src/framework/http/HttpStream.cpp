#include "framework/http/HttpStream.h"

#include <boost/asio/ssl/stream.hpp>

HttpStream::HttpStream(TlsStream& tls) : m_tls(&tls) {}

HttpStream::executor_type HttpStream::get_executor() { return m_tls ? m_tls->get_executor() : m_socket->get_executor(); }

void HttpStream::readSome(boost::asio::mutable_buffer buffer, Handler handler)
{
    if (m_tls)
        m_tls->async_read_some(buffer, std::move(handler));
    else
        m_socket->async_read_some(buffer, std::move(handler));
}

void HttpStream::writeSome(boost::asio::const_buffer buffer, Handler handler)
{
    if (m_tls)
        m_tls->async_write_some(buffer, std::move(handler));
    else
        m_socket->async_write_some(buffer, std::move(handler));
}
