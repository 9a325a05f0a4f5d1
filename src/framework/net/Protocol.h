#pragma once

#include "framework/lua/LuaObject.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/MessageFraming.h"
#include "framework/net/MessageInflater.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/ProtocolHooks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class Protocol;
using ProtocolPtr = std::shared_ptr<Protocol>;

// Whole game messages over one byte stream: a connection, a proxy session or
// a packet player. Sent messages are framed in place and handed on in one
// piece; received frames are read one at a time into one reused message,
// checked, decrypted, unpadded and inflated in place, and passed to onRecv.
// The receive handler asks for the next frame (recv) when it is ready for it.
// Scripts handle the events "onConnect", "onRecv" and "onError"; the game's
// protocol overrides them.
//
// A frame that fails a check is logged and dropped. On a connection nothing
// after it can be read, so the connection ends with the error "bad message"
// through onError, as on any other failure; a proxy session, which hands over
// whole frames, goes on with the next one.
class Protocol : public LuaObject
{
public:
    Protocol();
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // The hosts "proxy" and "0.0.0.0", and "127.0.0.1" while a proxy is
    // listed, go through the proxy manager; every other host is connected
    // directly.
    void connect(const std::string& host, uint16_t port);
    void disconnect();
    bool isConnected() const;
    bool isConnecting() const;
    // Set by disconnect, cleared by connect and playRecord: a handler can tell
    // that the message it is in was given up.
    bool isDisconnected() const { return m_disconnected; }
    // The connection's; -1 without one (also through a proxy).
    int64_t ticksSinceLastRead() const;

    ConnectionPtr getConnection() const { return m_connection; }
    void setConnection(const ConnectionPtr& connection);

    void setXteaKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
    std::vector<uint32_t> getXteaKey() const;
    // Four words from the system's random source.
    void generateXteaKey();
    void enableXteaEncryption() { m_framing.enableXteaEncryption(); }
    void enabledSequencedPackets() { m_framing.enableSequencedPackets(); }
    void enableChecksum() { m_framing.enableChecksum(); }
    const MessageFraming& getFraming() const { return m_framing; }
    MessageInflater::Mode getInflateMode() const { return m_inflater.mode(); }

    void setPacketRecorder(std::shared_ptr<PacketRecording> recorder) { m_recorder = std::move(recorder); }
    // Replays a record instead of a network; counts as connected at once.
    void playRecord(std::shared_ptr<PacketReplay> player);

    // A raw message goes out as it is: no padding, encryption, sequence
    // number, checksum or size field. The message is reset afterwards.
    virtual void send(const OutputMessagePtr& message, bool raw = false);
    // Reads the next frame; it arrives through onRecv.
    virtual void recv();

    // The proxy manager, installed by the application; none routes nowhere.
    static void setProxyRoute(ProxyRoute* route);

protected:
    // From client version 1200 on, a connection starts with the world name and
    // a line feed, unframed, and frames carry sequence numbers.
    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& message);
    // Raises "onError" with the error's text and value, then disconnects.
    virtual void onError(const std::error_code& error);
    // After framing, before the frame is handed on.
    virtual void beforeWrite() {}

    ProtocolPtr asProtocol() { return static_self_cast<Protocol>(); }

private:
    void internalRecvHeader(const uint8_t* bytes, uint16_t count);
    void internalRecvBody(const uint8_t* bytes, size_t count);
    // Checks, decrypts, unpads and inflates the frame's body in the input
    // message; false, with the failure logged, when it does not come apart.
    bool unframeBody(const uint8_t* bytes, size_t count);
    void breakStream();
    void receiveProxyFrame(const std::vector<uint8_t>& frame);
    void receiveRecordedMessage(const std::vector<uint8_t>& body);
    PacketCallback standInPacketCallback(void (Protocol::*receive)(const std::vector<uint8_t>&));
    DisconnectCallback standInDisconnectCallback();
    void replaceConnection(ConnectionPtr connection);

    // Read by the proxy manager's thread, which only posts when it is clear.
    std::atomic<bool> m_disconnected{false};
    uint32_t m_proxySessionId = 0;
    MessageFraming m_framing;
    std::shared_ptr<PacketReplay> m_player;
    std::shared_ptr<PacketRecording> m_recorder;
    ConnectionPtr m_connection;
    InputMessagePtr m_inputMessage;
    MessageInflater m_inflater;
};
