/*
 * Checks how a protocol picks what carries its messages: a direct connection, a proxy session or a
 * replay. Two doubles stand at the ends of the last two, keeping the callbacks the protocol gives
 * them and recording what it sends. A frame or an error handed to such a callback is queued, and
 * Connection::poll() on the test's thread passes it to the handlers, so the tests feed something,
 * poll, and then look at messages or errors. The remaining tests run direct connections against
 * the loopback server, through failures and a disconnect.
 */
#include "ProtocolTestSupport.h"

#include "framework/net/NetworkError.h"

#include <thread>

using namespace std::chrono_literals;
using namespace std::string_literals;
using Integrity = gamewire::WireFormat::Integrity;

namespace {

// A string literal is measured up to its first zero byte on the way into the view, so the literals
// passed here hold none. A frame that may contain zeros has to come with its length.
PacketBytes packetOf(std::string_view bytes)
{
    return std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

// Stands in for the proxy manager: records sessions and what is sent through
// them, and calls back from a thread of its own, as the manager does.
class ProxyDouble final : public ProxyRoute
{
public:
    // Entries are flagged when removed rather than erased: the ids are positions in the vector,
    // and the callbacks have to stay callable for the late deliveries below.
    struct Session
    {
        uint16_t port;
        PacketCallback onPacket;
        DisconnectCallback onDisconnect;
        bool removed = false;
    };

    bool active = false;
    std::vector<Session> sessions;
    std::vector<std::string> sent;

    bool isActive() override { return active; }
    uint32_t addSession(uint16_t port, PacketCallback onPacket, DisconnectCallback onDisconnect) override
    {
        sessions.push_back({port, std::move(onPacket), std::move(onDisconnect)});
        // The id is the size after the insertion, so the first session is 1 and sits at index 0.
        // Whoever takes an id subtracts one; an id of 0 would wrap around and make at() throw.
        return static_cast<uint32_t>(sessions.size());
    }
    void removeSession(uint32_t sessionId) override { sessions.at(sessionId - 1).removed = true; }
    void send(uint32_t, const PacketBytes& frame) override { sent.emplace_back(frame->begin(), frame->end()); }

    void deliver(uint32_t sessionId, std::string_view frame)
    {
        // Joining before the return means the callback has run to its end, so the test can look at
        // the results without a lock, although the call came from a foreign thread.
        std::thread([&] { sessions.at(sessionId - 1).onPacket(packetOf(frame)); }).join();
    }
    void drop(uint32_t sessionId, const std::error_code& error)
    {
        std::thread([&] { sessions.at(sessionId - 1).onDisconnect(error); }).join();
    }
};

class ProtocolRoutes : public ProtocolTest
{
public:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        Protocol::setProxyRoute(&proxy);
    }
    void TearDown() override
    {
        // The base goes first, as it disconnects the protocols while the route they may still use
        // is in place. The route is cleared after that, before the double it points to is
        // destroyed.
        ProtocolTest::TearDown();
        Protocol::setProxyRoute(nullptr);
        // The sessions hold their protocols.
        proxy.sessions.clear();
    }

    ProxyDouble proxy;
};

// Which hosts go through the proxy manager: the comparisons are exact.
struct RouteCase
{
    const char* host;
    bool proxyActive;
    bool proxied;
};

void PrintTo(const RouteCase& c, std::ostream* out)
{
    *out << c.host << (c.proxyActive ? " with a proxy listed" : " without a proxy");
}

class ProtocolRouteChoice : public ProtocolRoutes, public testing::WithParamInterface<RouteCase>
{};

TEST_P(ProtocolRouteChoice, FollowsTheHostAndWhetherAProxyIsListed)
{
    // Has to be set before connect, which chooses the route within the call.
    proxy.active = GetParam().proxyActive;
    const TestProtocolPtr protocol = makeProtocol();
    protocol->connect(GetParam().host, 7171);
    if (GetParam().proxied) {
        // An assertion that stops the test, because the next line indexes the first session.
        ASSERT_EQ(proxy.sessions.size(), 1u);
        EXPECT_EQ(proxy.sessions[0].port, 7171);
        EXPECT_EQ(protocol->connects, 1) << "onConnect within connect";
        EXPECT_TRUE(protocol->isConnected());
        EXPECT_FALSE(protocol->isConnecting());
        EXPECT_EQ(protocol->getConnection(), nullptr);
        EXPECT_EQ(protocol->ticksSinceLastRead(), -1);
    } else {
        EXPECT_TRUE(proxy.sessions.empty());
        EXPECT_EQ(protocol->connects, 0);
        EXPECT_NE(protocol->getConnection(), nullptr);
        // Nothing has been polled since connect, so a direct connection is still under way here
        // and onConnect has not run, whereas a session is up by the time connect returns.
        EXPECT_TRUE(protocol->isConnecting());
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProtocolRouteChoice,
                         testing::Values(RouteCase{"proxy", false, true}, RouteCase{"0.0.0.0", false, true},
                                         RouteCase{"127.0.0.1", false, false}, RouteCase{"127.0.0.1", true, true},
                                         RouteCase{"Proxy", true, false}, RouteCase{"game.test", true, false}),
                         [](const testing::TestParamInfo<RouteCase>& info) {
                             std::string name = info.param.host;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + (info.param.proxyActive ? "_Listed" : "_Unlisted");
                         });

TEST_F(ProtocolRoutes, AProxySessionCarriesWholeFramesThroughTheNetworkPoll)
{
    const gamewire::WireFormat format = byteCountWire(Integrity::Checksum, true);
    const TestProtocolPtr protocol = makeProtocol();
    protocol->connect("proxy", 7171);
    protocol->useWire(format);

    protocol->send(messageOf("to the proxy"));
    ASSERT_EQ(proxy.sent.size(), 1u);
    // The double recorded the bytes after framing, so they are decoded with the same format the
    // protocol was switched to; a mismatch would show as a problem or a wrong checksum.
    const gamewire::DecodedFrame sent = gamewire::decodeFrame(format, proxy.sent[0]);
    EXPECT_EQ(sent.problem, "");
    EXPECT_EQ(sent.body, "to the proxy");
    EXPECT_TRUE(sent.checksumValid);

    gamewire::FrameWriter writer;
    proxy.deliver(1, writer.frame(format, "from the proxy"));
    EXPECT_TRUE(protocol->messages.empty()) << "delivered in the poll, not on the manager's thread";
    Connection::poll();
    EXPECT_EQ(protocol->messages, std::vector<std::string>{"from the proxy"});

    // Too short to hold even its size field.
    proxy.deliver(1, "\x01");
    Connection::poll();
    // The bad frame costs one log line and not the session: the error list checked after the drop
    // below holds the time-out alone.
    EXPECT_EQ(log.count(Fw::LogError, "network message dropped: InputMessage eof reached"), 1);

    proxy.drop(1, NetworkError::timedOut());
    Connection::poll();
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{NetworkError::timedOut()});
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_TRUE(proxy.sessions[0].removed);

    // The double still has the callbacks of the removed session, so a frame and a second drop can
    // arrive late. Both counts must stay at 1 even after a poll.
    proxy.deliver(1, writer.frame(format, "late"));
    proxy.drop(1, NetworkError::timedOut());
    Connection::poll();
    EXPECT_EQ(protocol->messages.size(), 1u);
    EXPECT_EQ(protocol->errors.size(), 1u);
}

TEST_F(ProtocolTest, WithoutAProxyManagerTheProxyHostsFailAtOnce)
{
    const TestProtocolPtr protocol = makeProtocol();
    protocol->connect("proxy", 7171);
    // This fixture sets no route, and the error is there without a poll: connect raises it before
    // it returns.
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{std::make_error_code(std::errc::host_unreachable)});
    EXPECT_EQ(protocol->connects, 0);
    EXPECT_FALSE(protocol->isConnected());
}

TEST_F(ProtocolRoutes, SwitchingRoutesLeavesNothingOfTheLastOneBehind)
{
    const TestProtocolPtr protocol = connectWith(ServerScript());
    protocol->connect("proxy", 7171);
    EXPECT_EQ(protocol->getConnection(), nullptr);
    ASSERT_TRUE(pollUntil([&] { return server.record(0).peerClosed; })) << "the direct connection is closed";

    // Back to a direct connection: it is connecting, whatever the old session says.
    server.addScript(ServerScript());
    protocol->connect("game.test", server.port());
    EXPECT_TRUE(protocol->isConnecting());
    EXPECT_FALSE(protocol->isConnected());
    // The counter runs over the protocol's whole life: 1 from connectWith, 2 from the proxy
    // session, which connects at once, and 3 from this connection.
    ASSERT_TRUE(pollUntil([&] { return protocol->connects == 3; }));
    EXPECT_TRUE(protocol->isConnected());
}

// Stands in for the packet player.
class ReplayDouble final : public PacketReplay
{
public:
    PacketCallback onPacket;
    DisconnectCallback onDisconnect;
    std::vector<OutputMessagePtr> clientPackets;

    // Only stores the callbacks and plays nothing by itself, so packets arrive exactly when the
    // test calls onPacket.
    void start(PacketCallback packet, DisconnectCallback disconnect) override
    {
        onPacket = std::move(packet);
        onDisconnect = std::move(disconnect);
    }
    void onClientPacket(const OutputMessagePtr& message) override { clientPackets.push_back(message); }
};

TEST_F(ProtocolTest, AReplayFeedsRecordedBodiesAndSwallowsWhatTheClientSends)
{
    // At this version the client opens with the world-name line, so the first packet the player
    // sees is the name from the fixture's lookup and a newline.
    version.set(1405);
    auto player = std::make_shared<ReplayDouble>();
    const TestProtocolPtr protocol = makeProtocol();
    protocol->playRecord(player);
    EXPECT_EQ(protocol->connects, 1);
    ASSERT_EQ(player->clientPackets.size(), 1u);
    EXPECT_EQ(player->clientPackets[0]->getBuffer(), "Meridian\n");

    const OutputMessagePtr walk = messageOf("\x65");
    protocol->send(walk);
    ASSERT_EQ(player->clientPackets.size(), 2u);
    EXPECT_EQ(walk->getBuffer(), "\x65") << "neither framed nor reset";
    // A framed message would have used up a sequence number; 0 shows the body went to the player
    // before any framing.
    EXPECT_EQ(protocol->getFraming().getSendSequence(), 0u);

    // These two bytes are a bare body without size or checksum, and they reach onRecv unchanged.
    player->onPacket(packetOf("\x0A\x0B"));
    EXPECT_TRUE(protocol->messages.empty());
    Connection::poll();
    EXPECT_EQ(protocol->messages, std::vector<std::string>{"\x0A\x0B"});

    const std::error_code ended = std::make_error_code(std::errc::no_message_available);
    player->onDisconnect(ended);
    Connection::poll();
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{ended});
    player->onPacket(packetOf("\x0C"));
    Connection::poll();
    EXPECT_EQ(protocol->messages.size(), 1u);
    // The callbacks hold the protocol until the player lets them go.
    player->onPacket = nullptr;
    player->onDisconnect = nullptr;
}

// Failures of the connection reach onError once, and the protocol disconnects.
struct ConnectionFailureCase
{
    const char* name;
    std::function<TestProtocolPtr(ProtocolTest&)> start;
    // An empty code compares as false and means that some error must come, whichever it is; the
    // reset case uses that.
    std::error_code error;
};

void PrintTo(const ConnectionFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProtocolConnectionFailure : public ProtocolTest, public testing::WithParamInterface<ConnectionFailureCase>
{};

TEST_P(ProtocolConnectionFailure, RaisesOnErrorOnceAndDisconnects)
{
    const TestProtocolPtr protocol = GetParam().start(*this);
    ASSERT_TRUE(pollUntil([&] { return !protocol->errors.empty(); }));
    // The wait above ends at the first error, so a few more polls give a second one the chance to
    // show up.
    pollSome();
    ASSERT_EQ(protocol->errors.size(), 1u);
    if (GetParam().error) {
        EXPECT_EQ(protocol->errors[0], GetParam().error);
    }
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());
    EXPECT_EQ(protocol->getConnection(), nullptr);
    EXPECT_EQ(protocol->ticksSinceLastRead(), -1);
}

const ConnectionFailureCase ConnectionFailureCases[] = {
    {"UnresolvableHost",
     [](ProtocolTest& test) {
         TestProtocolPtr protocol = test.makeProtocol();
         protocol->connect("nowhere.test", 7171);
         return protocol;
     },
     TableResolver::NotFound},
    {"SilentServer",
     [](ProtocolTest& test) {
         TestProtocolPtr protocol = test.connectWith(ServerScript());
         protocol->startReading();
         pollSome();
         // The read is asked for and polled first, then the clock jumps, so the time-out needs no
         // real waiting.
         advanceNetworkClock(30s);
         return protocol;
     },
     NetworkError::timedOut()},
    {"ServerReset",
     [](ProtocolTest& test) {
         ServerScript script;
         script.reset();
         TestProtocolPtr protocol = test.connectWith(std::move(script));
         protocol->startReading();
         return protocol;
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Failures, ProtocolConnectionFailure, testing::ValuesIn(ConnectionFailureCases),
                         [](const testing::TestParamInfo<ConnectionFailureCase>& info) { return info.param.name; });

TEST_F(ProtocolTest, ADisconnectLetsWhatWasSentGoOutAndAConnectAfterItWorks)
{
    ServerScript script;
    script.expectFrame();
    const TestProtocolPtr protocol = connectWith(std::move(script));
    protocol->send(messageOf("last words"));
    protocol->disconnect();
    EXPECT_FALSE(protocol->isConnected());
    // The close travels behind the data on the same stream, so once the server has seen it the
    // frame is in the record and can be indexed.
    ASSERT_TRUE(pollUntil([&] { return server.record(0).peerClosed; }));
    EXPECT_EQ(server.record(0).received[0].frame.body, "last words");

    server.addScript(ServerScript());
    protocol->connect("game.test", server.port());
    ASSERT_TRUE(pollUntil([&] { return protocol->connects == 2; }));
    EXPECT_TRUE(protocol->isConnected());
}

}
