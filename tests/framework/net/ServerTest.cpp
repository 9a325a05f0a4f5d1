/*
 * Drives a listening server from a script while real loopback sockets connect to it, and checks
 * what the script's accept callback receives on success, after a close and when a port cannot be
 * opened. The fixture creates the server natively, hands it to the script and lets the callback
 * append to a script table, which the tests read back through eval. Accepts complete
 * asynchronously, so a check on that table first polls until the expected entry is there.
 */
#include "NetworkTestSupport.h"
#include "ScriptTestSupport.h"

#include "framework/net/Server.h"
#include "support/LogCapture.h"

#include <cerrno>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A blocking client socket connected to 127.0.0.1 at the port: on loopback
// the system completes the handshake from its backlog, accepted or not.
class Client
{
public:
    // A failed connect does not throw but leaves `connected` false, so a test checks that before
    // relying on the socket.
    explicit Client(uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { ::close(m_socket); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Blocks until something arrives, then returns what a single recv gave, at most 64 bytes. A
    // close by the peer (0) and an error (-1) both come back as an empty string.
    std::string readSome()
    {
        char bytes[64];
        const ssize_t n = ::recv(m_socket, bytes, sizeof(bytes), 0);
        return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    }

    bool connected = false;

private:
    int m_socket = -1;
};

// A server made natively (for its port) and handed to the script as `server`,
// whose "onAccept" keeps every call in `accepted`.
class ScriptServer : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Port 0 lets the system pick a free port, which avoids clashes with other programs;
        // getLocalPort() tells which one it was.
        server = Server::create(0);
        ASSERT_TRUE(server);
        g_lua.pushValues(server);
        g_lua.setGlobal("server");
        run(R"(
            accepted = {}
            function server:onAccept(connection, text, code)
                table.insert(accepted, {connection = connection, text = text, code = code})
            end
        )");
    }

    void TearDown() override
    {
        if (server->isOpen())
            server->close();
        // A cancelled accept still calls back into the script, so it gets its chance to arrive
        // before the base class terminates the Lua engine.
        pollSome();
        ScriptTest::TearDown();
    }

    int acceptedCount() { return eval<int>("#accepted"); }

    std::shared_ptr<Server> server;
    LogCapture log;
};

TEST_F(ScriptServer, EachAcceptNextHandsOneConnectionToTheScriptAndTheNextWaitsInTheBacklog)
{
    EXPECT_TRUE(eval<bool>("server:isOpen()"));
    run("server:acceptNext()");
    Client first(server->getLocalPort());
    Client second(server->getLocalPort());
    ASSERT_TRUE(first.connected && second.connected);
    ASSERT_TRUE(pollUntil([&] { return acceptedCount() == 1; }));

    EXPECT_EQ(eval<int>("accepted[1].code"), 0);
    EXPECT_EQ(eval<std::string>("accepted[1].text"), "Success");
    const auto connection = eval<ConnectionPtr>("accepted[1].connection");
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->isConnected());
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_EQ(eval<int64_t>("accepted[1].connection:getIp()"), 16777343);
    // An ordinary connection: what it writes reaches the client.
    const uint8_t hello[] = {'h', 'i'};
    connection->write(hello, sizeof(hello));
    // Lets the write go out first: the read below blocks, so without data it would hang the test.
    pollSome();
    EXPECT_EQ(first.readSome(), "hi");

    // Polls once more although the count is already right, so that an accept nobody asked for
    // would show up.
    pollSome();
    EXPECT_EQ(acceptedCount(), 1) << "the second client waits until the script asks for it";
    run("server:acceptNext()");
    ASSERT_TRUE(pollUntil([&] { return acceptedCount() == 2; }));
    EXPECT_EQ(eval<int>("accepted[2].code"), 0);
    connection->close();
    eval<ConnectionPtr>("accepted[2].connection")->close();
}

TEST_F(ScriptServer, CloseCancelsAPendingAcceptWhichArrivesOnceWithTheCancellation)
{
    run("server:acceptNext()");
    run("server:close()");
    EXPECT_FALSE(eval<bool>("server:isOpen()"));
    ASSERT_TRUE(pollUntil([&] { return acceptedCount() == 1; }));
    pollSome();
    EXPECT_EQ(acceptedCount(), 1);
    EXPECT_EQ(eval<int>("accepted[1].code"), ECANCELED);
    EXPECT_EQ(eval<std::string>("accepted[1].text"), std::system_category().message(ECANCELED));
    const auto connection = eval<ConnectionPtr>("accepted[1].connection");
    // Even a cancelled accept passes a connection object rather than nil, one that is neither
    // connected nor connecting.
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_FALSE(connection->isConnecting());
}

TEST_F(ScriptServer, AcceptNextAfterCloseStillReportsToTheScriptWithAnError)
{
    run("server:close()");
    run("server:acceptNext()");
    ASSERT_TRUE(pollUntil([&] { return acceptedCount() == 1; }));
    EXPECT_NE(eval<int>("accepted[1].code"), 0);
    EXPECT_FALSE(eval<ConnectionPtr>("accepted[1].connection")->isConnected());
}

TEST_F(ScriptServer, APortInUseOrOutOfRangeGivesNilAndTheErrorLine)
{
    // Cut to 16 bits, -1 would turn into 65535 and 65536 into 0, both valid port numbers, so these
    // two cases catch a range check that is lost to narrowing.
    for (const std::string port : {std::to_string(server->getLocalPort()), std::string("-1"), std::string("65536")}) {
        SCOPED_TRACE(port);
        const int before = log.count(Fw::LogError, "Failed to initialize server: ");
        EXPECT_TRUE(eval<bool>("Server.create(" + port + ") == nil"));
        EXPECT_EQ(log.count(Fw::LogError, "Failed to initialize server: "), before + 1);
    }
    // Only the port the fixture already listens on may give this reason; the two range failures
    // must not.
    EXPECT_EQ(log.count(Fw::LogError, "Address already in use"), 1);
}

TEST_F(ScriptServer, AClosedPortCanBeListenedOnAgainAtOnce)
{
    const uint16_t port = server->getLocalPort();
    run("server:acceptNext()");
    {
        Client client(port);
        ASSERT_TRUE(pollUntil([&] { return acceptedCount() == 1; }));
        // The server's end closes while the client is still open, because in TCP the side that
        // closes first is the one left in time-wait.
        eval<ConnectionPtr>("accepted[1].connection")->close();
        pollSome();
    }
    server->close();
    // Address reuse: the closed connection's time-wait does not hold the port.
    const auto again = Server::create(port);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isOpen());
    again->close();
}

}
