#pragma once

#include "MessageTestSupport.h"
#include "NetworkTestSupport.h"

#include "framework/app/FrameworkBindings.h"
#include "framework/lua/LuaBindings.h"
#include "framework/net/Protocol.h"
#include "support/LogCapture.h"
#include "support/LoopbackGameServer.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

inline const gamewire::XteaKey TestKey = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

// The unread bytes of a received message: what a parser would read.
inline std::string unreadBytes(const InputMessage& message)
{
    const std::string_view buffer = message.getBuffer();
    return std::string(buffer.substr(std::min<size_t>(static_cast<size_t>(message.getReadSize()), buffer.size())));
}

inline OutputMessagePtr messageOf(std::string_view body)
{
    auto message = std::make_shared<OutputMessage>();
    message->addBytes(body);
    return message;
}

// A protocol that keeps what reaches its handlers and asks for the next frame
// after each message, as the game's protocol does.
class TestProtocol : public Protocol
{
public:
    std::vector<std::string> messages;
    std::vector<std::error_code> errors;
    int connects = 0;
    // Set: messages are only counted and compared with this, which allocates nothing.
    std::string_view expectedBody;
    int matchingBodies = 0;
    int otherBodies = 0;

    using Protocol::send;
    void startReading() { recv(); }

    // Mirrors the server's framing.
    void useWire(const gamewire::WireFormat& format)
    {
        if (format.integrity == gamewire::WireFormat::Integrity::Checksum)
            enableChecksum();
        if (format.integrity == gamewire::WireFormat::Integrity::Sequence)
            enabledSequencedPackets();
        if (format.xtea) {
            setXteaKey((*format.xtea)[0], (*format.xtea)[1], (*format.xtea)[2], (*format.xtea)[3]);
            enableXteaEncryption();
        }
    }

protected:
    void onConnect() override
    {
        ++connects;
        Protocol::onConnect();
    }
    void onRecv(const InputMessagePtr& message) override
    {
        if (expectedBody.data()) {
            const std::string_view buffer = message->getBuffer().substr(static_cast<size_t>(message->getReadSize()));
            ++(buffer == expectedBody ? matchingBodies : otherBodies);
        } else {
            messages.push_back(unreadBytes(*message));
        }
        recv();
    }
    void onError(const std::error_code& error) override
    {
        errors.push_back(error);
        Protocol::onError(error);
    }
};

using TestProtocolPtr = std::shared_ptr<TestProtocol>;

// A script engine that knows the test protocol (the protocol raises its events
// there), the loopback server
// under the name "game.test", and the session's client version and world name.
class ProtocolTest : public testing::Test
{
public:
    void SetUp() override
    {
        g_lua.init();
        bindings::registerProtocol();
        g_lua.registerClass<TestProtocol, Protocol>();
        g_sessionInfo.setWorldNameLookup([] { return std::string("Meridian"); });
    }

    void TearDown() override
    {
        for (const TestProtocolPtr& protocol : made)
            protocol->disconnect();
        made.clear();
        pollSome();
        g_sessionInfo.setWorldNameLookup({});
        g_lua.terminate();
    }

    TestProtocolPtr makeProtocol()
    {
        made.push_back(std::make_shared<TestProtocol>());
        return made.back();
    }

    // Connected to the server, whose next connection plays the script, with
    // the framing switched on as the format says.
    TestProtocolPtr connectWith(ServerScript script, const gamewire::WireFormat& format = {})
    {
        server.addScript(std::move(script));
        TestProtocolPtr protocol = makeProtocol();
        protocol->connect("game.test", server.port());
        EXPECT_TRUE(pollUntil([&] { return protocol->connects == 1; }));
        protocol->useWire(format);
        return protocol;
    }

    bool serverDoneWith(size_t steps, size_t connection = 0)
    {
        return pollUntil([&] { return server.record(connection).stepsDone >= steps; });
    }

    SessionVersion version;
    LoopbackGameServer server;
    TableResolver resolver{{{"game.test", {"127.0.0.1"}}, {"127.0.0.1", {"127.0.0.1"}}}};
    LogCapture log;
    std::vector<TestProtocolPtr> made;
};

// A server script that first takes the world-name line when the client
// version sends one.
inline ServerScript scriptFor(uint16_t version)
{
    ServerScript script;
    if (version >= 1200)
        script.expectLine();
    return script;
}

inline gamewire::WireFormat byteCountWire(gamewire::WireFormat::Integrity integrity, bool xtea)
{
    gamewire::WireFormat format;
    format.integrity = integrity;
    if (xtea)
        format.xtea = TestKey;
    return format;
}

inline gamewire::WireFormat blockCountWire(bool xtea)
{
    gamewire::WireFormat format = byteCountWire(gamewire::WireFormat::Integrity::Sequence, xtea);
    format.layout = gamewire::WireFormat::Layout::BlockCount;
    return format;
}
