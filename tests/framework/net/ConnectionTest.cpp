#include "NetworkTestSupport.h"

#include "framework/core/EventDispatcher.h"
#include "framework/net/NetworkError.h"
#include "support/LogCapture.h"
#include "support/LoopbackGameServer.h"

#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string pattern(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 % 251);
    return bytes;
}

const uint8_t* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// Public, so that the tables of cases can drive it.
class ConnectionTest : public testing::Test
{
public:
    // Closed when the test ends, so that none calls a finished test.
    ConnectionPtr makeConnection()
    {
        auto connection = std::make_shared<Connection>();
        connection->setErrorCallback([this](const std::error_code& error) { errors.push_back(error); });
        made.push_back(connection);
        return connection;
    }

    void TearDown() override
    {
        for (const ConnectionPtr& connection : made)
            connection->close();
    }

    // Connected to the loopback server, whose next connection plays the script.
    ConnectionPtr connectWith(ServerScript script)
    {
        server.addScript(std::move(script));
        ConnectionPtr connection = makeConnection();
        connection->connect("game.test", server.port(), [this] { ++connects; });
        EXPECT_TRUE(pollUntil([&] { return connection->isConnected(); }));
        return connection;
    }

    // Reads count bytes into reads when they come.
    void readInto(const ConnectionPtr& connection, uint16_t count)
    {
        connection->read(count, [this](const uint8_t* bytes, uint16_t n) {
            reads.emplace_back(reinterpret_cast<const char*>(bytes), n);
        });
    }

    LoopbackGameServer server;
    TableResolver resolver{{{"game.test", {"127.0.0.1"}}}};
    std::vector<std::error_code> errors;
    std::vector<std::string> reads;
    int connects = 0;
    std::vector<ConnectionPtr> made;
};

TEST_F(ConnectionTest, ReadsExactlyTheCountAskedForWhateverTheSegments)
{
    ServerScript script;
    script.drip("dripped").sendTogether({"one", "two"});
    const ConnectionPtr connection = connectWith(std::move(script));
    EXPECT_EQ(connects, 1);

    // The default framing is a 2-byte length and the body: read them apart.
    for (int frame = 0; frame < 3; ++frame) {
        readInto(connection, 2);
        ASSERT_TRUE(pollUntil([&] { return reads.size() == size_t(2 * frame + 1); }));
        const auto length = static_cast<uint16_t>(static_cast<uint8_t>(reads.back()[0]));
        readInto(connection, length);
        ASSERT_TRUE(pollUntil([&] { return reads.size() == size_t(2 * frame + 2); }));
    }
    EXPECT_EQ(
        reads,
        (std::vector<std::string>{gamewire::u16(7), "dripped", gamewire::u16(3), "one", gamewire::u16(3), "two"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionTest, AReadStartedInsideAReadCallbackLeavesThatCallbacksBytesAlone)
{
    ServerScript script;
    script.sendRaw("ABCD");
    const ConnectionPtr connection = connectWith(std::move(script));
    ASSERT_TRUE(pollUntil([&] { return server.record(0).scriptDone; }));

    std::string first, second;
    connection->read(2, [&](const uint8_t* bytes, uint16_t count) {
        // The next two bytes are already waiting, so this read may complete
        // at once; it must not land where these bytes are.
        connection->read(
            2, [&](const uint8_t* next, uint16_t n) { second.assign(reinterpret_cast<const char*>(next), n); });
        first.assign(reinterpret_cast<const char*>(bytes), count);
    });
    ASSERT_TRUE(pollUntil([&] { return !second.empty(); }));
    EXPECT_EQ(first, "AB");
    EXPECT_EQ(second, "CD");
}

TEST_F(ConnectionTest, WritesOfOnePollLeaveInOneSocketWrite)
{
    ServerScript script;
    script.expectBytes(9).expectBytes(1);
    const ConnectionPtr connection = connectWith(std::move(script));

    for (const std::string part : {"abc", "def", "ghi"})
        connection->write(bytesOf(part), part.size());
    ASSERT_TRUE(pollUntil([&] { return server.record(0).stepsDone == 1; }));
    EXPECT_EQ(connection->getSocketWriteCount(), 1u);
    EXPECT_EQ(server.record(0).received[0].bytes, "abcdefghi");

    connection->write(bytesOf("j"), 1);
    ASSERT_TRUE(pollUntil([&] { return server.record(0).stepsDone == 2; }));
    EXPECT_EQ(connection->getSocketWriteCount(), 2u);
}

TEST_F(ConnectionTest, ALargeWriteAndTheSmallOnesAfterItNeverInterleave)
{
    // More than the kernel takes at once from a writer (its send buffer
    // grows to 4 MiB), with the server's side held small.
    const std::string large = pattern(8 << 20, 'L');
    const std::vector<std::string> small = {std::string(10, 'a'), std::string(20, 'b'), std::string(30, 'c')};
    ServerScript script;
    script.awaitCue().expectBytes(large.size() + 60);
    server.limitReceiveBuffer(4096);
    const ConnectionPtr connection = connectWith(std::move(script));

    // The server reads nothing yet, so the large write is still in flight
    // while the small ones are flushed behind it.
    connection->write(bytesOf(large), large.size());
    for (const std::string& part : small) {
        Connection::poll();
        connection->write(bytesOf(part), part.size());
    }
    Connection::poll();
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return server.record(0).stepsDone == 2; }));
    EXPECT_TRUE(server.record(0).received[0].bytes == large + small[0] + small[1] + small[2]);
    EXPECT_EQ(connection->getSocketWriteCount(), 4u);
}

TEST_F(ConnectionTest, AnUnresolvableHostGivesOneErrorAndTheConnectionIdles)
{
    const ConnectionPtr connection = makeConnection();
    connection->connect("nowhere.test", 7171, [this] { ++connects; });
    EXPECT_TRUE(connection->isConnecting());
    ASSERT_TRUE(pollUntil([&] { return !errors.empty(); }));
    pollSome();

    EXPECT_EQ(errors, std::vector<std::error_code>{TableResolver::NotFound});
    EXPECT_EQ(connection->getError(), TableResolver::NotFound);
    EXPECT_FALSE(connection->isConnecting());
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(resolver.lookups(), 1);
}

// Each guarded phase ends with the time-out error 30 seconds after it began,
// and not a moment before.
struct TimeoutCase
{
    const char* name;
    // Starts the phase; the connection is connected unless the case connects it.
    std::function<void(ConnectionTest&, ConnectionPtr&)> start;
};

void PrintTo(const TimeoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// The network clock stands still but for the test's moves, so the time-out
// falls due at exactly thirty seconds however slow the machine.
class ConnectionTimeout : public ConnectionTest, public testing::WithParamInterface<TimeoutCase>
{
protected:
    void SetUp() override
    {
        Connection::holdClock(true);
        ConnectionTest::SetUp();
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        Connection::holdClock(false);
    }
};

TEST_P(ConnectionTimeout, ReportsTheTimeOutAfterThirtySeconds)
{
    ConnectionPtr connection;
    GetParam().start(*this, connection);
    pollSome();
    advanceNetworkClock(29'999ms);
    pollSome();
    EXPECT_TRUE(errors.empty()) << "timed out early";

    advanceNetworkClock(1ms);
    ASSERT_TRUE(pollUntil([&] { return !errors.empty(); }));
    pollSome();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].value(), 10060);
    EXPECT_EQ(errors[0].message(), "Connection timed out");
    EXPECT_EQ(errors[0], NetworkError::timedOut());
    EXPECT_FALSE(connection->isConnected());
    EXPECT_FALSE(connection->isConnecting());
}

const TimeoutCase TimeoutCases[] = {
    {"Connecting",
     [](ConnectionTest& test, ConnectionPtr& connection) {
         connection = test.makeConnection();
         connection->connect("hang.test", 7171, [] {});
     }},
    {"Reading",
     [](ConnectionTest& test, ConnectionPtr& connection) {
         connection = test.connectWith(ServerScript());
         test.readInto(connection, 2);
     }},
    {"Writing",
     [](ConnectionTest& test, ConnectionPtr& connection) {
         // More than the socket buffers of both ends hold, to a server that
         // never reads.
         ServerScript script;
         script.awaitCue();
         connection = test.connectWith(std::move(script));
         const std::string bytes = pattern(32 << 20, 'W');
         connection->write(bytesOf(bytes), bytes.size());
     }},
};

INSTANTIATE_TEST_SUITE_P(Phases, ConnectionTimeout, testing::ValuesIn(TimeoutCases),
                         [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, EachReadGetsItsOwnThirtySeconds)
{
    ServerScript script;
    script.awaitCue().sendRaw("xy").awaitCue().sendRaw("z");
    const ConnectionPtr connection = connectWith(std::move(script));

    readInto(connection, 2);
    advanceNetworkClock(20s);
    pollSome();
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return reads.size() == 1; }));

    // 35 s after the first read began, 15 s into the second.
    readInto(connection, 1);
    advanceNetworkClock(15s);
    pollSome();
    EXPECT_TRUE(errors.empty());
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return reads.size() == 2; }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ConnectionTest, TicksSinceLastReadCountFromTheLastConnectOrRead)
{
    ServerScript script;
    script.awaitCue().sendRaw("ok");
    const ConnectionPtr connection = makeConnection();
    EXPECT_EQ(connection->ticksSinceLastRead(), -1);
    server.addScript(std::move(script));
    connection->connect("game.test", server.port(), [] {});
    EXPECT_EQ(connection->ticksSinceLastRead(), -1) << "while connecting";
    ASSERT_TRUE(pollUntil([&] { return connection->isConnected(); }));

    EXPECT_GE(connection->ticksSinceLastRead(), 0);
    EXPECT_LT(connection->ticksSinceLastRead(), 1000);
    advanceNetworkClock(4000ms);
    EXPECT_GE(connection->ticksSinceLastRead(), 4000);
    EXPECT_LT(connection->ticksSinceLastRead(), 5000);

    readInto(connection, 2);
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return reads.size() == 1; }));
    EXPECT_LT(connection->ticksSinceLastRead(), 1000);

    connection->close();
    EXPECT_EQ(connection->ticksSinceLastRead(), -1);
}

TEST_F(ConnectionTest, GetIpGivesTheFirstOctetInTheLowestByte)
{
    const ConnectionPtr connection = connectWith(ServerScript());
    EXPECT_EQ(connection->getIp(), 16'777'343u);

    LogCapture log;
    connection->close();
    EXPECT_EQ(connection->getIp(), 0u);
    EXPECT_EQ(log.count(Fw::LogError, "Getting remote ip"), 1);
}

// Closing with output pending: a write collected but not yet flushed, or one
// still in flight; either way the server gets every byte before the end.
struct PendingOutputCase
{
    const char* name;
    size_t size;
    bool startWriting;
};

void PrintTo(const PendingOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConnectionCloseWithOutput : public ConnectionTest, public testing::WithParamInterface<PendingOutputCase>
{};

TEST_P(ConnectionCloseWithOutput, DeliversTheOutputBeforeTheConnectionEnds)
{
    const std::string bytes = pattern(GetParam().size, 'P');
    ServerScript script;
    script.awaitCue().expectBytes(bytes.size());
    server.limitReceiveBuffer(4096);
    const ConnectionPtr connection = connectWith(std::move(script));

    connection->write(bytesOf(bytes), bytes.size());
    if (GetParam().startWriting)
        Connection::poll();
    connection->close();
    EXPECT_FALSE(connection->isConnected());
    server.cue();

    ASSERT_TRUE(pollUntil([&] { return server.record(0).peerClosed; }));
    const ConnectionRecord record = server.record(0);
    EXPECT_EQ(record.stepsDone, 2u) << record.failure;
    ASSERT_FALSE(record.received.empty());
    EXPECT_TRUE(record.received[0].bytes == bytes);
    EXPECT_TRUE(errors.empty());
}

const PendingOutputCase PendingOutputCases[] = {
    {"Collected", 5, false},
    // More than the kernel takes at once: the write is still going on.
    {"InFlight", 8 << 20, true},
};

INSTANTIATE_TEST_SUITE_P(Output, ConnectionCloseWithOutput, testing::ValuesIn(PendingOutputCases),
                         [](const testing::TestParamInfo<PendingOutputCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, NoCallbackRunsAfterClose)
{
    ServerScript script;
    script.awaitCue().sendRaw("late");
    const ConnectionPtr connection = connectWith(std::move(script));
    readInto(connection, 4);
    connection->close();
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return server.record(0).peerClosed; }));
    pollSome();
    EXPECT_TRUE(reads.empty());
    EXPECT_TRUE(errors.empty());

    // Nor for a connect that was still under way.
    const ConnectionPtr pending = makeConnection();
    pending->connect("game.test", server.port(), [this] { ++connects; });
    pending->close();
    pollSome();
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(errors.empty());
}

// The server ends the connection while a read waits: the error callback hears
// of it once, and the connection is closed.
struct PeerEndCase
{
    const char* name;
    std::function<void(ServerScript&)> end;
};

void PrintTo(const PeerEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConnectionPeerEnd : public ConnectionTest, public testing::WithParamInterface<PeerEndCase>
{};

TEST_P(ConnectionPeerEnd, ReachesTheErrorCallbackOnce)
{
    ServerScript script;
    script.awaitCue();
    GetParam().end(script);
    const ConnectionPtr connection = connectWith(std::move(script));
    readInto(connection, 4);
    server.cue();
    ASSERT_TRUE(pollUntil([&] { return !errors.empty(); }));
    pollSome();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_TRUE(reads.empty());

    // Writes after the end are dropped without a word.
    connection->write(bytesOf("x"), 1);
    pollSome();
    EXPECT_EQ(errors.size(), 1u);
}

const PeerEndCase PeerEndCases[] = {
    {"Reset", [](ServerScript& script) { script.reset(); }},
    {"HalfClose", [](ServerScript& script) { script.halfClose(); }},
    {"ShortThenClose", [](ServerScript& script) { script.sendRaw("ab").close(); }},
};

INSTANTIATE_TEST_SUITE_P(Ends, ConnectionPeerEnd, testing::ValuesIn(PeerEndCases),
                         [](const testing::TestParamInfo<PeerEndCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, NothingAHandlerThrowsLeavesThePoll)
{
    LogCapture log;
    bool after = false;
    Connection::post([] { throw std::runtime_error("handler fault"); });
    Connection::post([&] { after = true; });
    EXPECT_NO_THROW(Connection::poll());
    EXPECT_TRUE(after);
    EXPECT_EQ(log.count(Fw::LogError, "handler fault"), 1);
}


// The logic loop does not watch sockets: it polls at its cap while anything of
// the network is under way, and sleeps once nothing is; work posted from
// another thread wakes it.
TEST_F(ConnectionTest, TheNetworkHasWorkWhileAConnectionLivesAndPostsWakeThePollingLoop)
{
    ASSERT_TRUE(pollUntil([] { return !Connection::hasWork(); }));

    ServerScript script;
    script.awaitCue();
    const ConnectionPtr connection = connectWith(std::move(script));
    Connection::poll();
    EXPECT_TRUE(Connection::hasWork());
    readInto(connection, 4);
    Connection::poll();
    EXPECT_TRUE(Connection::hasWork());

    connection->close();
    EXPECT_TRUE(pollUntil([] { return !Connection::hasWork(); })) << "a closed connection leaves nothing under way";

    NextPoll& next = g_dispatcher.nextPoll();
    next.sleep(0, 0); // forgets any wake-up asked for before
    ASSERT_FALSE(next.hasPendingWake());
    bool ran = false;
    std::thread([&ran] { Connection::post([&ran] { ran = true; }); }).join();
    EXPECT_TRUE(next.hasPendingWake());
    Connection::poll();
    EXPECT_TRUE(ran);
    Connection::poll();
    EXPECT_FALSE(Connection::hasWork());
}

}
