/*
 * Runs Lua scripts that create a protocol, give it event functions and talk to the loopback
 * server, then reads the script's globals back to check them. The events append to a table while
 * pollUntil drives the network, so a test waits for the table's length before it looks at the
 * entries.
 */
#include "NetworkTestSupport.h"
#include "ScriptTestSupport.h"

#include "support/LogCapture.h"
#include "support/LoopbackGameServer.h"

#include <string>

namespace {

// A script's protocol on the system's own resolver (a numeric address asks
// no name service), speaking to the loopback server through its events.
class ProtocolScript : public ScriptTest
{
protected:
    void TearDown() override
    {
        // Works on the global named protocol, so each test has to leave one, and runs before the
        // base class takes the script engine down.
        run("protocol:disconnect()");
        ScriptTest::TearDown();
    }

    LoopbackGameServer server;
    LogCapture log;
};

TEST_F(ProtocolScript, TalksToTheServerThroughItsEvents)
{
    ServerScript script;
    // A string travels as a two-byte length and its characters, so this body is 7 bytes.
    script.expectFrame().send(gamewire::u16(5) + "world").close();
    server.addScript(std::move(script));

    run(R"(
        events = {}
        protocol = Protocol.create()
        function protocol:onConnect()
            table.insert(events, 'connect ' .. self:getConnection():getIp())
            local message = OutputMessage.create()
            message:addString('hello')
            self:send(message)
            self:recv()
        end
        function protocol:onRecv(message)
            table.insert(events, 'recv ' .. message:getString())
            self:recv()
        end
        function protocol:onError(text, code)
            table.insert(events, 'error ' .. text .. ' ' .. code)
        end
        protocol:connect('127.0.0.1', )" +
        std::to_string(server.port()) + R"()
    )");
    EXPECT_TRUE(eval<bool>("protocol:isConnecting()"));
    ASSERT_TRUE(pollUntil([&] { return eval<int>("#events") == 3; }));

    // The address comes as a number with the first octet lowest: 127 + 1 * 16777216 = 16777343.
    EXPECT_EQ(eval<std::string>("events[1]"), "connect 16777343");
    EXPECT_EQ(eval<std::string>("events[2]"), "recv world");
    EXPECT_EQ(eval<std::string>("events[3]"), "error End of file 2");
    EXPECT_FALSE(eval<bool>("protocol:isConnected()"));
    EXPECT_EQ(server.record(0).received[0].frame.body, gamewire::u16(5) + "hello");
}

TEST_F(ProtocolScript, KeepsItsXteaKeyAndSwitches)
{
    run(R"(
        protocol = Protocol.create()
        protocol:setXteaKey(1, 2, 3, 4294967295)
        key = protocol:getXteaKey()
        protocol:generateXteaKey()
        fresh = protocol:getXteaKey()
    )");
    // The last word is the largest 32-bit value, which must not come back negative or rounded.
    EXPECT_EQ(eval<std::string>("table.concat(key, ' ')"), "1 2 3 4294967295");
    EXPECT_EQ(eval<int>("#fresh"), 4);
    // Fails only if all four words are unchanged, since a generated key may repeat a single one.
    EXPECT_FALSE(eval<bool>("fresh[1] == 1 and fresh[2] == 2 and fresh[3] == 3 and fresh[4] == 4294967295"));
    EXPECT_FALSE(eval<bool>("protocol:isConnected()"));
    EXPECT_FALSE(eval<bool>("protocol:isConnecting()"));
    EXPECT_TRUE(eval<bool>("protocol:getConnection() == nil"));
}

}
