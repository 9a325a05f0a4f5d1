#include "framework/net/Protocol.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Exception.h"
#include "framework/lua/LuaCallbacks.h"
#include "framework/net/SessionInfo.h"

#include <algorithm>

#include <openssl/rand.h>

namespace {

// From this client version on, a connection announces its world first.
constexpr uint16_t WorldNameVersion = 1200;

ProxyRoute* s_proxyRoute = nullptr;

void logDroppedMessage(const std::exception& e)
{
    g_logger.traceError("network message dropped: {}", e.what());
}

}

Protocol::Protocol() : m_inputMessage(std::make_shared<InputMessage>())
{}

Protocol::~Protocol()
{
    disconnect();
}

void Protocol::setProxyRoute(ProxyRoute* route)
{
    s_proxyRoute = route;
}

// Connecting

void Protocol::connect(const std::string& host, uint16_t port)
{
    const bool proxied =
        host == "proxy" || host == "0.0.0.0" || (host == "127.0.0.1" && s_proxyRoute && s_proxyRoute->isActive());
    m_disconnected = false;
    if (!proxied) {
        m_proxySessionId = 0;
        replaceConnection(std::make_shared<Connection>());
        const std::weak_ptr<Protocol> weak = asProtocol();
        m_connection->setErrorCallback([weak](const std::error_code& error) {
            if (const ProtocolPtr protocol = weak.lock())
                protocol->onError(error);
        });
        m_connection->connect(host, port, [weak] {
            if (const ProtocolPtr protocol = weak.lock(); protocol && !protocol->m_disconnected)
                protocol->onConnect();
        });
        return;
    }

    replaceConnection(nullptr);
    if (!s_proxyRoute) {
        onError(std::make_error_code(std::errc::host_unreachable));
        return;
    }
    m_proxySessionId = s_proxyRoute->addSession(port, standInPacketCallback(&Protocol::receiveProxyFrame),
                                                standInDisconnectCallback());
    onConnect();
}

void Protocol::playRecord(std::shared_ptr<PacketReplay> player)
{
    m_disconnected = false;
    m_player = std::move(player);
    m_player->start(standInPacketCallback(&Protocol::receiveRecordedMessage), standInDisconnectCallback());
    onConnect();
}

// The stand-ins for a socket call from their own thread or from a dispatcher:
// their work runs in the network poll, and both sides look at the
// disconnected mark.
PacketCallback Protocol::standInPacketCallback(void (Protocol::*receive)(const std::vector<uint8_t>&))
{
    return [self = asProtocol(), receive](const PacketBytes& bytes) {
        if (self->m_disconnected || !bytes)
            return;
        Connection::post([self, receive, bytes] {
            if (!self->m_disconnected)
                (*self.*receive)(*bytes);
        });
    };
}

DisconnectCallback Protocol::standInDisconnectCallback()
{
    return [self = asProtocol()](const std::error_code& error) {
        if (self->m_disconnected)
            return;
        Connection::post([self, error] {
            if (self->m_disconnected)
                return;
            self->m_disconnected = true;
            self->onError(error);
        });
    };
}

void Protocol::disconnect()
{
    m_disconnected = true;
    if (m_proxySessionId != 0) {
        if (s_proxyRoute)
            s_proxyRoute->removeSession(m_proxySessionId);
    } else if (m_connection) {
        m_connection->close();
        m_connection = nullptr;
    }
}

void Protocol::replaceConnection(ConnectionPtr connection)
{
    // A connection this protocol no longer holds must neither call it nor
    // fail in its name: it could outlive the protocol.
    if (m_connection && m_connection != connection)
        m_connection->close();
    m_connection = std::move(connection);
}

void Protocol::setConnection(const ConnectionPtr& connection)
{
    // Only the read callbacks point at this protocol without holding it.
    if (m_connection && m_connection != connection)
        m_connection->clearReadCallback();
    m_connection = connection;
}

bool Protocol::isConnected() const
{
    // A replay and a proxy session have no socket of their own.
    if (m_proxySessionId != 0 || m_player)
        return !m_disconnected;
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting() const
{
    if (m_proxySessionId != 0)
        return false;
    return m_connection && m_connection->isConnecting();
}

int64_t Protocol::ticksSinceLastRead() const
{
    return m_connection ? m_connection->ticksSinceLastRead() : -1;
}

// Keys

void Protocol::setXteaKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    m_framing.setXteaKey({k0, k1, k2, k3});
}

std::vector<uint32_t> Protocol::getXteaKey() const
{
    const XteaKey& key = m_framing.getXteaKey();
    return {key.begin(), key.end()};
}

void Protocol::generateXteaKey()
{
    XteaKey key;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), sizeof(key)) != 1)
        throw stdext::exception("no random bytes for an XTEA key");
    m_framing.setXteaKey(key);
}

// Sending

void Protocol::send(const OutputMessagePtr& message, bool raw)
{
    if (m_player) {
        m_player->onClientPacket(message);
        return;
    }
    if (m_recorder)
        m_recorder->recordSent(*message);
    if (!raw)
        m_framing.frame(*message);
    beforeWrite();

    const uint8_t* frame = message->messagePointer();
    const uint32_t size = message->getMessageSize();
    if (m_proxySessionId != 0) {
        if (s_proxyRoute)
            s_proxyRoute->send(m_proxySessionId, std::make_shared<std::vector<uint8_t>>(frame, frame + size));
    } else if (m_connection) {
        m_connection->write(frame, size);
    }
    message->reset();
}

// Receiving

void Protocol::recv()
{
    // A proxy session delivers whole frames by itself.
    if (m_proxySessionId != 0)
        return;
    m_framing.beginFrame(*m_inputMessage);
    // The protocol closes its connection before it goes, and a connection it
    // lets go of loses this callback, so the plain pointer stays valid.
    if (m_connection)
        m_connection->read(2, [this](const uint8_t* bytes, uint16_t count) { internalRecvHeader(bytes, count); });
}

void Protocol::internalRecvHeader(const uint8_t* bytes, uint16_t)
{
    uint32_t size = 0;
    try {
        size = m_framing.readSizeField(*m_inputMessage, bytes);
    } catch (const std::exception& e) {
        logDroppedMessage(e);
    }
    if (size == 0) {
        breakStream();
        return;
    }
    if (m_connection)
        m_connection->read(static_cast<uint16_t>(size),
                           [this](const uint8_t* body, uint16_t count) { internalRecvBody(body, count); });
}

void Protocol::internalRecvBody(const uint8_t* bytes, size_t count)
{
    if (!isConnected()) {
        g_logger.traceError("received data while disconnected");
        return;
    }
    if (!unframeBody(bytes, count)) {
        breakStream();
        return;
    }
    try {
        if (m_recorder)
            m_recorder->recordReceived(*m_inputMessage);
        onRecv(m_inputMessage);
    } catch (const std::exception& e) {
        logDroppedMessage(e);
    }
}

bool Protocol::unframeBody(const uint8_t* bytes, size_t count)
{
    try {
        switch (m_framing.readBody(*m_inputMessage, bytes, count)) {
            case MessageFraming::Body::Dropped: return false;
            case MessageFraming::Body::Compressed: return m_inflater.inflate(*m_inputMessage);
            case MessageFraming::Body::Plain: return true;
        }
    } catch (const std::exception& e) {
        logDroppedMessage(e);
    }
    return false;
}

void Protocol::breakStream()
{
    // A proxy session hands over whole frames, and the ones after a bad frame
    // still come. On a connection the stream is out of step after it and
    // nothing more is read: the connection ends as on any other failure, so
    // that the session hears of it instead of waiting for ever.
    if (m_proxySessionId == 0)
        onError(std::make_error_code(std::errc::bad_message));
}

void Protocol::receiveProxyFrame(const std::vector<uint8_t>& frame)
{
    try {
        m_framing.beginFrame(*m_inputMessage);
        // The session already cut the stream into frames: the size field is
        // read past, not used.
        m_inputMessage->appendBytes(frame.data(), std::min<size_t>(frame.size(), 2));
        m_inputMessage->getU16();
    } catch (const std::exception& e) {
        logDroppedMessage(e);
        return;
    }
    internalRecvBody(frame.data() + 2, frame.size() - 2);
}

void Protocol::receiveRecordedMessage(const std::vector<uint8_t>& body)
{
    try {
        m_inputMessage->resetForRead();
        m_inputMessage->appendBytes(body.data(), body.size());
        onRecv(m_inputMessage);
    } catch (const std::exception& e) {
        logDroppedMessage(e);
    }
}

// Default handlers

void Protocol::onConnect()
{
    if (g_sessionInfo.getClientVersion() >= WorldNameVersion) {
        const auto message = std::make_shared<OutputMessage>();
        message->addBytes(g_sessionInfo.getWorldName());
        message->addU8('\n');
        send(message, true);
        enabledSequencedPackets();
    }
    callLuaField("onConnect");
}

void Protocol::onRecv(const InputMessagePtr& message)
{
    callLuaField("onRecv", message);
}

void Protocol::onError(const std::error_code& error)
{
    callLuaField("onError", error.message(), error.value());
    disconnect();
}
