/*
 * Drives a ProxyManager against fake proxies on the loopback address: how sessions choose proxies,
 * order and acknowledge frames, cope with malformed packets and silence, and end. The manager
 * works on a thread of its own, so a test changes something, lets sync() or advance() wait for
 * that thread, and uses pollUntil for whatever has to cross a socket. The network clock is held,
 * so check periods and time-outs pass when the test moves it. Session callbacks write into locked
 * logs. The last tests put a protocol on top of the manager and follow its messages to the game
 * server and back.
 */
#include "ProtocolTestSupport.h"

#include "framework/net/NetworkError.h"
#include "framework/net/ProxyManager.h"
#include "support/FakeProxy.h"

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// The packet id that closes a session. Id 0 opens one, with the port in the third field; the ids
// between are sequence numbers of data, whose third field acknowledges the last frame received in
// order.
constexpr uint32_t CloseId = 0xFFFFFFFF;
constexpr uint16_t GamePort = 7171;

// Names ending in ".test" resolve to 127.0.0.1 at once; "hang.test" answers
// only when the test says so. Runs on the proxy thread, as the proxies call it.
class ProxyResolver
{
public:
    // A cancelled lookup of the system's resolver may still finish on its own
    // thread: when set, cancel leaves the completion for the test to call.
    std::atomic<bool> completesAfterCancel{false};

    HostResolver::Factory factory()
    {
        // Every resolver made here refers back to this object, which therefore has to outlive the
        // manager that uses the factory.
        return [this] { return std::make_unique<Resolver>(*this); };
    }

    size_t pendingCount()
    {
        // Cancelled lookups are counted too: cancel empties their entry but leaves it in the list.
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }
    int cancels() const { return m_cancels; }
    void completeAll(const std::vector<std::string>& addresses)
    {
        std::vector<HostResolver::Completion> pending;
        {
            std::lock_guard lock(m_mutex);
            // The list is taken out under the lock and the completions run without it. A
            // completion that started or cancelled a lookup while the lock was held would block on
            // the same mutex.
            pending.swap(m_pending);
        }
        for (auto& completion : pending)
            if (completion)
                completion({}, addresses);
    }

private:
    class Resolver final : public HostResolver
    {
    public:
        explicit Resolver(ProxyResolver& owner) : m_owner(owner) {}
        void resolve(const std::string& host, uint16_t, Completion completion) override
        {
            // This name is parked and its position remembered for cancel. The others are answered
            // before resolve returns, on the thread that called it.
            if (host == "hang.test") {
                std::lock_guard lock(m_owner.m_mutex);
                m_index = m_owner.m_pending.size();
                m_owner.m_pending.push_back(std::move(completion));
                return;
            }
            // A numeric address does not end in .test, so it fails here like an unknown name, with
            // an error and an empty list; what happens next is up to the proxy.
            const bool known = host.ends_with(".test");
            completion(known ? std::error_code() : std::make_error_code(std::errc::address_not_available),
                       known ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>());
        }
        void cancel() override
        {
            // Counts calls, whether or not a lookup was pending, so the tests can check how often
            // the manager cancels.
            ++m_owner.m_cancels;
            std::lock_guard lock(m_owner.m_mutex);
            // completeAll may have emptied the list in the meantime, hence the bounds check. The
            // entry is nulled rather than erased, because erasing would shift the positions other
            // resolvers remember.
            if (m_index && !m_owner.completesAfterCancel && *m_index < m_owner.m_pending.size())
                m_owner.m_pending[*m_index] = nullptr;
        }

    private:
        ProxyResolver& m_owner;
        std::optional<size_t> m_index;
    };

    std::mutex m_mutex;
    std::vector<HostResolver::Completion> m_pending;
    std::atomic<int> m_cancels{0};
};

// What a session handed to its callbacks, on the proxy thread.
struct SessionLog
{
    std::vector<std::string> frames() const
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, so a test can compare it while the proxy thread goes
        // on appending.
        return m_frames;
    }
    std::vector<std::error_code> errors() const
    {
        std::lock_guard lock(mutex);
        return m_errors;
    }
    PacketCallback onPacket()
    {
        // The callback holds a bare pointer to this log, so the log must neither move nor go away
        // while the manager can still call it.
        return [this](const PacketBytes& bytes) {
            std::lock_guard lock(mutex);
            m_frames.emplace_back(bytes->begin(), bytes->end());
        };
    }
    DisconnectCallback onDisconnect()
    {
        return [this](const std::error_code& error) {
            std::lock_guard lock(mutex);
            m_errors.push_back(error);
        };
    }

    mutable std::mutex mutex;
    std::vector<std::string> m_frames;
    std::vector<std::error_code> m_errors;
};

std::string frameOf(const std::string& bytes)
{
    return FakeProxy::carried(bytes);
}

PacketBytes bytesOf(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

// A manager of the test's own on a network clock that stands still but for
// advance(), so every check of the proxy thread happens when the test says.
class Proxies : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        // The clock is held and the test's resolver installed before start, so the proxy thread
        // begins with both in place.
        Connection::holdClock(true);
        manager.setResolverFactory(resolver.factory());
        manager.start();
    }

    void TearDown() override
    {
        // The base disconnects the protocols while the manager still runs and is still their
        // route. Stopping it then ends the session callbacks before the logs go. The fake proxies
        // are locals of the tests, so they are already gone when this runs.
        ProtocolTest::TearDown();
        manager.stop();
        Protocol::setProxyRoute(nullptr);
        Connection::holdClock(false);
    }

    // Moves the network clock on and waits for the checks that fall due.
    void advance(std::chrono::milliseconds by)
    {
        Connection::advanceClock(by);
        manager.sync();
    }

    static std::string keyOf(const std::string& host, const FakeProxy& fake)
    {
        return host + ":" + std::to_string(fake.port());
    }

    std::string debugOf(const std::string& key)
    {
        const auto info = manager.getProxiesDebugInfo();
        const auto entry = info.find(key);
        // A key that is not listed gives an empty text, so a search in it fails and a waiting
        // pollUntil simply tries again.
        return entry == info.end() ? std::string() : entry->second;
    }

    // Listed, and its first pong handled (the bytes of a pong are counted
    // in the handler that takes it).
    void addReady(FakeProxy& fake, const std::string& host, int32_t priority)
    {
        manager.addProxy(host, fake.port(), priority);
        // With the clock held no second ping goes out, so the count cannot run past 1 before it is
        // seen. A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(pollUntil([&] { return debugOf(keyOf(host, fake)).find("In: 1 (14)") != std::string::npos; }));
        // The bytes are counted inside the handler, perhaps before it is done with the pong.
        // Waiting for the thread once more makes sure the proxy is ready on return.
        manager.sync();
    }

    static std::vector<FakeProxy::Packet> packetsOf(const FakeProxy& fake, uint32_t sessionId)
    {
        std::vector<FakeProxy::Packet> packets;
        for (const FakeProxy::Packet& packet : fake.sessionPackets())
            if (packet.sessionId == sessionId)
                packets.push_back(packet);
        return packets;
    }

    // The sequence numbers of the session's data packets the proxy got, in order.
    static std::vector<uint32_t> dataSequences(const FakeProxy& fake, uint32_t sessionId)
    {
        std::vector<uint32_t> sequences;
        // Leaves out opens and closes but keeps repeats, so a packet sent twice through one proxy
        // shows up twice.
        for (const FakeProxy::Packet& packet : packetsOf(fake, sessionId))
            if (packet.packetId != 0 && packet.packetId != CloseId)
                sequences.push_back(packet.packetId);
        return sequences;
    }

    static bool opened(const FakeProxy& fake, uint32_t sessionId)
    {
        for (const FakeProxy::Packet& packet : packetsOf(fake, sessionId))
            if (packet.packetId == 0 && packet.third == GamePort)
                return true;
        return false;
    }

    static bool closed(const FakeProxy& fake, uint32_t sessionId)
    {
        for (const FakeProxy::Packet& packet : packetsOf(fake, sessionId))
            if (packet.packetId == CloseId)
                return true;
        return false;
    }

    uint32_t addSession(SessionLog& log)
    {
        const uint32_t id = manager.addSession(GamePort, log.onPacket(), log.onDisconnect());
        // Lets the proxy thread take the session in. If a proxy is ready, the session opens
        // through it without the clock moving.
        manager.sync();
        return id;
    }

    // Session callbacks may run until the manager stops: their logs outlive it.
    SessionLog& newLog() { return logs.emplace_back(); }

    // A deque, because adding a log leaves references to the earlier ones valid. Members are
    // destroyed in reverse, so the manager goes before the resolver and the logs its callbacks
    // point to.
    std::deque<SessionLog> logs;
    ProxyResolver resolver;
    ProxyManager manager;
};

// Choosing proxies

TEST_F(Proxies, ASessionTakesTheBestProxiesOneACheckAndReplacesOnlyAMuchWorseOne)
{
    FakeProxy p40, p70, p45, p55;
    addReady(p40, "a.test", 40);
    addReady(p70, "b.test", 70);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    ASSERT_TRUE(pollUntil([&] { return opened(p40, id); }));
    // Lower priority numbers win, so 40 is taken first; 70 has to wait for the check 500 ms later
    // although it was ready as well.
    EXPECT_FALSE(opened(p70, id)) << "one proxy a check";

    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return opened(p70, id); }));

    // 70 > 45 + 20: the new proxy opens, the worst closes.
    addReady(p45, "c.test", 45);
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return opened(p45, id) && closed(p70, id); }));
    // The session holds two proxies, so the new one pushes out the worst and leaves the best
    // alone.
    EXPECT_FALSE(closed(p40, id));

    // 45 is not > 55 + 20: nothing changes. What is sent next goes through
    // the two proxies of the session only.
    addReady(p55, "d.test", 55);
    advance(500ms);
    manager.send(id, bytesOf(frameOf("go")));
    // Waits for the data at both proxies of the session before checking that the others got none.
    ASSERT_TRUE(pollUntil([&] { return !dataSequences(p45, id).empty() && !dataSequences(p40, id).empty(); }));
    EXPECT_TRUE(packetsOf(p55, id).empty());
    EXPECT_TRUE(dataSequences(p70, id).empty());
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(Proxies, AMaximumBelowOneCountsAsOneAndAForeignProxysPacketsAreIgnored)
{
    FakeProxy chosen, other;
    addReady(chosen, "a.test", 10);
    addReady(other, "b.test", 50);
    manager.setMaxActiveProxies(0);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    // Two more checks, each of which would have opened the second proxy if the maximum allowed it.
    advance(500ms);
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return opened(chosen, id); }));
    EXPECT_FALSE(opened(other, id));

    // The other proxy never carried the session: its data and its close are
    // not the session's.
    other.sendData(id, 1, 0, frameOf("forged"));
    other.sendClose(id);
    // The count of 3 is the pong, the data and the close, so both foreign packets have been
    // handled before the real frame is sent.
    ASSERT_TRUE(pollUntil([&] { return debugOf(keyOf("b.test", other)).find("In: 3 (") != std::string::npos; }));
    // Uses the same sequence number as the forged frame. Had that one been accepted, this would be
    // dropped as a repeat.
    chosen.sendData(id, 1, 0, frameOf("real"));
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 1; }));
    manager.sync();
    EXPECT_EQ(log.frames(), std::vector<std::string>{frameOf("real")});
    EXPECT_TRUE(log.errors().empty());

    manager.setMaxActiveProxies(-3);
    SessionLog& second = newLog();
    const uint32_t next = addSession(second);
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return opened(chosen, next); }));
    EXPECT_FALSE(opened(other, next));
}

// Receiving

TEST_F(Proxies, FramesArriveOnceEachInSequenceOrderWhicheverProxyBringsThem)
{
    FakeProxy first, second;
    addReady(first, "a.test", 10);
    addReady(second, "b.test", 20);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return opened(first, id) && opened(second, id); }));

    // Sequence 2 arrives ahead of 1 or after it, depending on the sockets, and each of the two
    // comes by both proxies. The log must look the same in every case.
    second.sendData(id, 2, 0, frameOf("two"));
    first.sendData(id, 1, 0, frameOf("one"));
    second.sendData(id, 1, 0, frameOf("one"));
    first.sendData(id, 2, 0, frameOf("two"));
    // Both packets go out in one write on one stream, so 4 is certain to come before 3 and has to
    // be held back until 3 fills the gap.
    first.sendRaw(FakeProxy::packet(id, 4, 0, frameOf("four")) + FakeProxy::packet(id, 3, 0, frameOf("three")));
    second.sendData(id, 3, 0, frameOf("three"));
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 4; }));
    first.sendData(id, 5, 0, frameOf("five"));
    // The fifth frame follows the others on the first proxy, so a repeat delivered from that
    // stream would already be in the log when it is compared.
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 5; }));
    EXPECT_EQ(
        log.frames(),
        (std::vector<std::string>{frameOf("one"), frameOf("two"), frameOf("three"), frameOf("four"), frameOf("five")}));
}

TEST_F(Proxies, AFrameMoreThan4096AheadIsDropped)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    ASSERT_TRUE(pollUntil([&] { return opened(proxy, id); }));

    // 4,098 is 4,097 ahead of 1; 4,097 is just within reach.
    std::string ahead;
    // Sends 4,097 packets while sequence 1 is still missing, so their distance is measured from 1:
    // 4,098 - 1 = 4,097 is too far, 4,097 - 1 = 4,096 is kept.
    for (uint32_t sequence = 4098; sequence >= 2; --sequence)
        ahead += FakeProxy::packet(id, sequence, 0, frameOf("f"));
    proxy.sendRaw(ahead);
    proxy.sendData(id, 1, 0, frameOf("f"));
    // Sequence 1 releases the held frames 2 to 4,097, which makes 4,097 in all.
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 4097; }));
    manager.sync();
    EXPECT_EQ(log.frames().size(), 4097u);
    // The same number again with another body: it is accepted now, and the body shows that the
    // first copy was dropped and not merely kept waiting.
    proxy.sendData(id, 4098, 0, frameOf("last"));
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 4098; }));
    EXPECT_EQ(log.frames().back(), frameOf("last"));
}

struct MalformedCase
{
    const char* name;
    std::string bytes;
    // The proxy drops the connection rather than the packet.
    bool disconnects;
};

class MalformedProxyPacket : public Proxies, public testing::WithParamInterface<MalformedCase>
{};

TEST_P(MalformedProxyPacket, NeverReachesTheSession)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    ASSERT_TRUE(pollUntil([&] { return opened(proxy, id); }));

    // A copy, since the session id is known only now and the parameter cannot be changed. A case
    // without the four marker bytes is sent as it stands.
    std::string bytes = GetParam().bytes;
    // The session id goes in where the case leaves four 0xEE bytes.
    if (const size_t at = bytes.find("\xEE\xEE\xEE\xEE"); at != std::string::npos)
        bytes.replace(at, 4, gamewire::u32(id));
    proxy.sendRaw(bytes);
    if (GetParam().disconnects) {
        ASSERT_TRUE(pollUntil([&] { return proxy.clientClosed(); }));
        // A round trip of 5000 marks a disconnected proxy. The manager must have noticed the loss
        // before the clock moves, so that the next check finds a connection to renew.
        EXPECT_TRUE(pollUntil([&] { return debugOf(keyOf("a.test", proxy)).find("RP: 5000 ") != std::string::npos; }));
        advance(2500ms);
        ASSERT_TRUE(pollUntil([&] { return proxy.connectionCount() == 2; }));
    } else {
        // The malformed packets of this branch carried sequence 1 as well. That this frame gets
        // through under the same number shows they did not use it up.
        proxy.sendData(id, 1, 0, frameOf("after"));
        ASSERT_TRUE(pollUntil([&] { return !log.frames().empty(); }));
        EXPECT_EQ(proxy.connectionCount(), 1u);
    }
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.frames().empty() || log.frames() == std::vector<std::string>{frameOf("after")});
}

// The leading count covers what follows it: 12 bytes of header, 2 of length and the 3 of "abc"
// make 17. With one byte after the header it is 13, too little for a length field. A count of 11
// cannot even hold the header, so the stream has lost its footing and the connection is dropped.
const MalformedCase MalformedCases[] = {
    {"LengthShortOfTheBody",
     gamewire::u16(17) + "\xEE\xEE\xEE\xEE" + gamewire::u32(1) + gamewire::u32(0) + gamewire::u16(2) + "abc", false},
    {"LengthPastTheBody",
     gamewire::u16(17) + "\xEE\xEE\xEE\xEE" + gamewire::u32(1) + gamewire::u32(0) + gamewire::u16(9) + "abc", false},
    {"NoLengthField", gamewire::u16(13) + "\xEE\xEE\xEE\xEE" + gamewire::u32(1) + gamewire::u32(0) + "a", false},
    {"CountBelowTheHeader", gamewire::u16(11) + "\xEE\xEE\xEE\xEE" + gamewire::u32(1) + "abc", true},
    {"CountOfZero", gamewire::u16(0), true},
};

INSTANTIATE_TEST_SUITE_P(Packets, MalformedProxyPacket, testing::ValuesIn(MalformedCases),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

// Sending

TEST_F(Proxies, UnacknowledgedPacketsGoAgainThroughEachProxyThatJoins)
{
    FakeProxy late, joining;
    late.holdPongs(true);
    manager.addProxy("a.test", late.port(), 10);
    // The ping has arrived but its pong is held, so the proxy is connected without being ready,
    // and the seven frames have to wait in the session.
    ASSERT_TRUE(pollUntil([&] { return late.pingCount() == 1; }));
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    for (int i = 1; i <= 7; ++i)
        manager.send(id, bytesOf(frameOf("m" + std::to_string(i))));
    manager.sync();
    EXPECT_TRUE(packetsOf(late, id).empty()) << "no proxy is ready";

    // The first proxy to become ready gets everything, in order.
    late.holdPongs(false);
    ASSERT_TRUE(pollUntil([&] { return debugOf(keyOf("a.test", late)).find("In: 1 (14)") != std::string::npos; }));
    // Being ready is not enough: the session takes the proxy at its next check.
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return dataSequences(late, id).size() == 7; }));
    const std::vector<FakeProxy::Packet> packets = packetsOf(late, id);
    // The open comes first, so data packet n stands at index n, and index 3 below is the third
    // frame.
    EXPECT_EQ(packets[0].packetId, 0u);
    EXPECT_EQ(dataSequences(late, id), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(packets[3].third, 0u) << "nothing received yet";
    EXPECT_EQ(packets[3].rest, frameOf("m3"));

    // Acknowledged up to 5: only 6 and 7 go to the next proxy that joins.
    late.sendData(id, 1, 5, frameOf("in"));
    // The acknowledgement travels with this frame, so seeing the frame in the log means the
    // acknowledgement has been read too.
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 1; }));
    addReady(joining, "b.test", 20);
    advance(500ms);
    ASSERT_TRUE(pollUntil([&] { return dataSequences(joining, id).size() == 2; }));
    EXPECT_EQ(dataSequences(joining, id), (std::vector<uint32_t>{6, 7}));

    manager.send(id, bytesOf(frameOf("m8")));
    ASSERT_TRUE(pollUntil([&] { return dataSequences(joining, id).size() == 3; }));
    EXPECT_EQ(packetsOf(joining, id).back().third, 1u) << "the last frame received in order";
}

TEST_F(Proxies, AFrameTooLargeForAPacketEndsTheSessionWithEndOfFile)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    ASSERT_TRUE(pollUntil([&] { return opened(proxy, id); }));

    // A packet without a body takes 14 bytes, and 14 + 65,521 = 65,535 is the largest number two
    // bytes can hold. One byte more, as below, no longer fits, and the session ends instead of
    // sending a cut frame.
    manager.send(id, bytesOf(std::string(65521, 'x')));
    ASSERT_TRUE(pollUntil([&] { return dataSequences(proxy, id).size() == 1; }));
    EXPECT_EQ(packetsOf(proxy, id).back().rest.size(), 65521u);
    EXPECT_TRUE(log.errors().empty());

    manager.send(id, bytesOf(std::string(65522, 'x')));
    manager.sync();
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], NetworkError::endOfFile());
    ASSERT_TRUE(pollUntil([&] { return closed(proxy, id); }));
}

// Ending

TEST_F(Proxies, ThirtySecondsWithoutANewFrameTimeTheSessionOut)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    SessionLog& log = newLog();
    const uint32_t id = addSession(log);
    ASSERT_TRUE(pollUntil([&] { return opened(proxy, id); }));

    // In steps of one check period, each ping answered before the next step,
    // so the proxy stays ready throughout.
    size_t packetsIn = 1;
    const auto stepAnswered = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            advance(2500ms);
            ++packetsIn;
            // The answer has to be in before the clock moves again; otherwise pings would pile up
            // unanswered and the proxy could be dropped before the session times out.
            ASSERT_TRUE(pollUntil([&] {
                return debugOf(keyOf("a.test", proxy)).find("In: " + std::to_string(packetsIn) + " (") !=
                    std::string::npos;
            }));
        }
    };
    // Eight steps are 20 s. The frame after them starts the count again, so the next 20 s, 40 s
    // since the session opened, bring no time-out.
    stepAnswered(8);
    proxy.sendData(id, 1, 0, frameOf("alive"));
    ++packetsIn;
    ASSERT_TRUE(pollUntil([&] { return log.frames().size() == 1; }));
    stepAnswered(8);
    EXPECT_TRUE(log.errors().empty()) << "a frame counts as activity";
    // A frame already delivered is no activity.
    proxy.sendData(id, 1, 0, frameOf("alive"));
    ++packetsIn;
    // Four steps more make 20 + 10 = 30 s since the first copy, exactly the limit. If the repeat
    // had counted, the 500 ms below would bring the silence to 10.5 s and not to 30.5 s.
    stepAnswered(4);
    EXPECT_TRUE(log.errors().empty()) << "30 s are not more than 30 s";
    advance(500ms);
    // The time-out reaches the log from the proxy thread; the clock stays where
    // the test put it while the test waits for it.
    ASSERT_TRUE(pollUntil([&] { return !log.errors().empty(); }));
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0].value(), 10060);
    EXPECT_EQ(log.errors()[0], NetworkError::timedOut());
    ASSERT_TRUE(pollUntil([&] { return closed(proxy, id); }));
}

TEST_F(Proxies, ACloseFromTheProxyOrTheOwnerOrClearEndsTheSessionOnceWithEndOfFile)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    SessionLog& byProxy = newLog();
    SessionLog& byOwner = newLog();
    SessionLog& byClear = newLog();
    const uint32_t closedByProxy = addSession(byProxy);
    const uint32_t removed = addSession(byOwner);
    addSession(byClear);
    ASSERT_TRUE(pollUntil([&] { return opened(proxy, removed); }));

    // This close may still be on its way when clear runs. Whichever ends the session first, its
    // log must hold a single end of file.
    proxy.sendClose(closedByProxy);
    manager.removeSession(removed);
    // Removing the session again must not report its end a second time.
    manager.removeSession(removed);
    manager.clear();
    manager.sync();
    for (SessionLog* log : {&byProxy, &byOwner, &byClear})
        EXPECT_EQ(log->errors(), std::vector<std::error_code>{NetworkError::endOfFile()});
    EXPECT_EQ(NetworkError::endOfFile().message(), "End of file");
    EXPECT_TRUE(manager.getProxies().empty());
    EXPECT_FALSE(manager.isActive());
    ASSERT_TRUE(pollUntil([&] { return proxy.clientClosed(); })) << "clear drops the proxies";
}

// A ping unanswered for five check periods before the first pong, or three
// once ready, drops the connection; the check after it connects again.
struct SilenceCase
{
    const char* name;
    bool readyFirst;
    int stepsToDisconnect;
};

class SilentProxy : public Proxies, public testing::WithParamInterface<SilenceCase>
{};

TEST_P(SilentProxy, IsDisconnectedWhenItsPingIsOverdue)
{
    FakeProxy proxy;
    if (GetParam().readyFirst) {
        addReady(proxy, "a.test", 10);
        proxy.goSilent(true);
    } else {
        // Silenced before it is listed, so not even the first ping is answered.
        proxy.goSilent(true);
        manager.addProxy("a.test", proxy.port(), 10);
        ASSERT_TRUE(pollUntil([&] { return proxy.pingCount() == 1; }));
    }
    // Stops one step short of the limit, so the step after the loop is the one that must drop the
    // connection.
    for (int step = 1; step < GetParam().stepsToDisconnect; ++step)
        advance(2500ms);
    EXPECT_FALSE(proxy.clientClosed());
    // No proxy is disconnected yet and no round trip above 0 was measured, so there is nothing to
    // report.
    EXPECT_EQ(manager.getPing(), 0u);
    advance(2500ms);
    ASSERT_TRUE(pollUntil([&] { return proxy.clientClosed(); }));
    EXPECT_EQ(manager.getPing(), 5000u);
    advance(2500ms);
    ASSERT_TRUE(pollUntil([&] { return proxy.connectionCount() == 2; }));
}

// Before the first pong, the ping sent on connecting is the overdue one and five steps are five
// periods. Once ready, that ping has been answered: the first step only sends the next one, and
// three more periods make four steps.
const SilenceCase SilenceCases[] = {
    {"BeforeTheFirstPong", false, 5},
    {"WhenReady", true, 4},
};

INSTANTIATE_TEST_SUITE_P(Proxies, SilentProxy, testing::ValuesIn(SilenceCases),
                         [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

// The list

TEST_F(Proxies, AddingAListedHostAndPortChangesNothingAndTheDebugTextCountsTheTraffic)
{
    FakeProxy proxy, other;
    EXPECT_FALSE(manager.isActive());
    addReady(proxy, "a.test", 10);
    // The host and port are listed already, so the priority stays 10, as the debug text shows. The
    // same host with another port is an entry of its own.
    manager.addProxy("a.test", proxy.port(), 99);
    manager.addProxy("a.test", other.port(), 99);
    EXPECT_TRUE(manager.isActive());
    // The 18 bytes of a ping are 2 of count, 12 of header and 4 for the last round trip; a pong
    // lacks the last part.
    EXPECT_EQ(manager.getProxies().size(), 2u);
    // One ping of 18 bytes out, one pong of 14 in, over one connection.
    EXPECT_EQ(debugOf(keyOf("a.test", proxy)), "P: 10 RP: 0 In: 1 (14)  Out: 1 (18) Conns: 1 Sess: 0 R: 127.0.0.1");

    manager.removeProxy("a.test", other.port());
    EXPECT_EQ(manager.getProxies(), (std::map<std::string, uint32_t>{{keyOf("a.test", proxy), 0}}));
}

TEST_F(Proxies, GetPingIsTheSmallestMeasuredRoundTripAndADisconnectedProxyCountsWith5000)
{
    FakeProxy measured, zero;
    EXPECT_EQ(manager.getPing(), 0u);
    measured.holdPongs(true);
    manager.addProxy("a.test", measured.port(), 0);
    ASSERT_TRUE(pollUntil([&] { return measured.pingCount() == 1; }));
    manager.sync();
    EXPECT_EQ(manager.getPing(), 0u) << "nothing measured yet";

    // The pong is held while the clock moves on by 40 ms and then stands still, so the measured
    // round trip is exactly 40.
    advance(40ms);
    measured.holdPongs(false);
    ASSERT_TRUE(pollUntil([&] { return manager.getPing() == 40; }));
    EXPECT_EQ(manager.getProxies()[keyOf("a.test", measured)], 40u);

    // This pong comes back without the clock moving, which measures 0.
    addReady(zero, "b.test", 0);
    EXPECT_EQ(manager.getPing(), 40u) << "a round trip of 0 does not count";

    // Each ping carries the client's id and the proxy's last round trip.
    advance(2500ms);
    ASSERT_TRUE(pollUntil([&] { return measured.pingCount() == 2; }));
    const std::vector<FakeProxy::Packet> pings = measured.pings();
    EXPECT_EQ(pings[0].packetId, 0u);
    EXPECT_EQ(pings[0].rest, gamewire::u32(0));
    EXPECT_EQ(pings[1].rest, gamewire::u32(40));
    // The third field holds the client's id, the same in every ping compared here, also in the one
    // to the other proxy.
    EXPECT_EQ(pings[1].third, pings[0].third);
    EXPECT_EQ(zero.pings()[0].third, pings[0].third);
    measured.dropClient();
    // The other proxy still measures 0 and does not count, which leaves the 5000 of the dropped
    // one as the smallest.
    ASSERT_TRUE(pollUntil([&] { return manager.getPing() == 5000; }));
}

TEST_F(Proxies, ANameThatDoesNotResolveIsReadAsAnAddressOrRetriedAtTheNextCheck)
{
    FakeProxy proxy;
    // The resolver fails for this name, yet the ping arrives: the text itself is then taken as an
    // address.
    manager.addProxy("127.0.0.1", proxy.port(), 0);
    ASSERT_TRUE(pollUntil([&] { return proxy.pingCount() == 1; }));
    manager.addProxy("nowhere", proxy.port(), 0);
    manager.sync();
    advance(2500ms);
    // The count goes up with every attempt, even one that ends at the lookup: one when the proxy
    // was added and one at the next check.
    EXPECT_NE(debugOf("nowhere:" + std::to_string(proxy.port())).find("Conns: 2 "), std::string::npos);
}

TEST_F(Proxies, StopDoesNotWaitForALookupAndALateOneStartsNothing)
{
    FakeProxy proxy;
    resolver.completesAfterCancel = true;
    manager.addProxy("hang.test", proxy.port(), 0);
    ASSERT_TRUE(pollUntil([&] { return resolver.pendingCount() == 1; }));
    manager.removeProxy("hang.test", proxy.port());
    manager.sync();
    EXPECT_EQ(resolver.cancels(), 1);
    // Runs the completion after the cancel, and from the test's thread. It offers a good address,
    // so a connection would follow if the removed proxy still listened to it.
    resolver.completeAll({"127.0.0.1"});
    manager.sync();
    // Expects the wait to run out: 200 ms of real time in which no connection may appear.
    EXPECT_FALSE(pollUntil([&] { return proxy.connectionCount() > 0; }, 200ms));

    resolver.completesAfterCancel = false;
    manager.addProxy("hang.test", proxy.port(), 0);
    // completeAll emptied the list, so the count is back at 1 for the new lookup.
    ASSERT_TRUE(pollUntil([&] { return resolver.pendingCount() == 1; }));
    // Nobody answers this lookup, so the test gets past this line only if stop returns without it.
    manager.stop();
    EXPECT_EQ(resolver.cancels(), 2);
    EXPECT_FALSE(manager.isActive());
}

// Reading the list from the logic thread while the proxy thread writes what
// it reads: the suite runs under ThreadSanitizer as well.
TEST_F(Proxies, TheListCanBeReadWhileTheProxyThreadRuns)
{
    FakeProxy first, second;
    manager.addProxy("a.test", first.port(), 1);
    manager.addProxy("b.test", second.port(), 2);
    std::atomic<bool> done{false};
    // Only the clock moves on the other thread; the list stays with this one.
    std::thread mover([&] {
        for (int i = 0; i < 40; ++i) {
            Connection::advanceClock(2500ms);
            // Halfway through, a lost connection makes the proxy thread write its state for the
            // disconnect and the reconnect as well, while the list is being read.
            if (i == 20)
                first.dropClient();
            manager.sync();
        }
        done = true;
    });
    size_t reads = 0;
    while (!done) {
        // These checks must not leave the test: returning before the join would destroy a running
        // thread object, which ends the program.
        EXPECT_EQ(manager.getProxies().size(), 2u);
        EXPECT_EQ(manager.getProxiesDebugInfo().size(), 2u);
        manager.getPing();
        ++reads;
    }
    mover.join();
    EXPECT_GT(reads, 0u);
}

// Proxies look names up on a thread of their own, so that stop never waits
// for the name service.
TEST(DetachedResolver, AnswersFromItsOwnThread)
{
    const auto resolver = HostResolver::detached();
    std::promise<std::pair<std::vector<std::string>, std::thread::id>> answered;
    resolver->resolve("127.0.0.1", 80, [&](const std::error_code& error, std::vector<std::string> addresses) {
        EXPECT_FALSE(error);
        answered.set_value({std::move(addresses), std::this_thread::get_id()});
    });
    auto answer = answered.get_future();
    // A bounded wait, so a lookup that never answers fails the test instead of hanging it.
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    const auto [addresses, thread] = answer.get();
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(DetachedResolver, CanBeCancelledAndDestroyedWhileItsLookupRuns)
{
    // Under the sanitizers: the lookup's thread outlives the resolver and
    // touches nothing of it or of the test.
    auto resolver = HostResolver::detached();
    // Each completion holds its own share of the counter, so one that runs after the test has
    // ended still finds it.
    const auto calls = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 20; ++i) {
        resolver->resolve("127.0.0.1", 80, [calls](const std::error_code&, std::vector<std::string>) { ++*calls; });
        resolver->cancel();
    }
    resolver->resolve("127.0.0.1", 80, [calls](const std::error_code&, std::vector<std::string>) { ++*calls; });
    resolver.reset();
    // There are 20 cancelled lookups and one abandoned with its resolver. Whether any of them
    // still completes depends on timing, so just the upper bound is checked.
    EXPECT_LE(calls->load(), 21);
}

// Through the protocol

struct HostCase
{
    const char* name;
    std::string host;
    bool listed;
    bool throughProxy;
};

class ProxyHost : public Proxies, public testing::WithParamInterface<HostCase>
{};

TEST_P(ProxyHost, DecidesBetweenASessionAndADirectConnection)
{
    FakeProxy proxy;
    if (GetParam().listed)
        addReady(proxy, "a.test", 10);
    // The fixture leaves the route unset, so the tests that go through a protocol install the
    // manager themselves.
    Protocol::setProxyRoute(&manager);
    ServerScript script;
    script.expectFrame();
    server.addScript(std::move(script));

    const TestProtocolPtr protocol = makeProtocol();
    // The server's port serves both ways: it is dialled directly or becomes the port of the
    // session, which the proxy connects to.
    protocol->connect(GetParam().host, server.port());
    if (GetParam().throughProxy)
        EXPECT_EQ(protocol->connects, 1) << "a session is connected at once";
    ASSERT_TRUE(pollUntil([&] { return protocol->connects == 1; }));
    protocol->send(messageOf("hi"));
    // The session exists but has no proxy to carry it, so the message goes nowhere. The test ends
    // here, since waiting for the server would fail.
    if (GetParam().throughProxy && !GetParam().listed) {
        manager.sync();
        EXPECT_EQ(server.connectionCount(), 0u);
        return;
    }
    ASSERT_TRUE(serverDoneWith(1));
    // Session packets at the proxy show which way the message went: there are some exactly when
    // the case expects a session.
    EXPECT_EQ(proxy.sessionPackets().empty(), !GetParam().throughProxy);
}

const HostCase HostCases[] = {
    {"ProxyNameWithoutProxies", "proxy", false, true},     {"AnyAddressWithoutProxies", "0.0.0.0", false, true},
    {"ProxyNameWithAProxy", "proxy", true, true},          {"LoopbackWithAProxy", "127.0.0.1", true, true},
    {"LoopbackWithoutProxies", "127.0.0.1", false, false},
};

INSTANTIATE_TEST_SUITE_P(Hosts, ProxyHost, testing::ValuesIn(HostCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

// The proxy relays the server's two frames as they come, one twice, or the
// second before the first: the protocol reads each once, in order.
std::string relayName(const testing::TestParamInfo<FakeProxy::RelayFault>& info)
{
    // The default case only leaves the switch, so the return at the end serves it and any value
    // not named here.
    switch (info.param) {
        case FakeProxy::RelayFault::Duplicate: return "Duplicated";
        case FakeProxy::RelayFault::SwapWithNext: return "Swapped";
        case FakeProxy::RelayFault::None: break;
    }
    return "InOrder";
}

class ProxyConversation : public Proxies, public testing::WithParamInterface<FakeProxy::RelayFault>
{};

TEST_P(ProxyConversation, IsNumberedAcknowledgedAndEndsWithTheServersClose)
{
    FakeProxy proxy;
    addReady(proxy, "a.test", 10);
    // Set before the session exists, so the fault hits the first frames the proxy relays.
    proxy.faultNextRelay(GetParam());
    Protocol::setProxyRoute(&manager);
    ServerScript script;
    // The two frames are sent together, so the second is at hand when the relay is to swap them.
    script.expectFrame().sendTogether({"world", "again"}).expectFrame().close();
    server.addScript(std::move(script));

    const TestProtocolPtr protocol = makeProtocol();
    protocol->connect("proxy", server.port());
    protocol->startReading();
    protocol->send(messageOf("hello"));
    ASSERT_TRUE(pollUntil([&] { return protocol->messages.size() == 2; }));
    // Sent after both messages were read, so that its packet can acknowledge both; the first one
    // went out before anything had come in.
    protocol->send(messageOf("more"));
    ASSERT_TRUE(pollUntil([&] { return protocol->errors.size() == 1; }));
    // Gives a repeated message or a second error time to appear before the lists are compared.
    pollSome();

    EXPECT_EQ(protocol->messages, (std::vector<std::string>{"world", "again"}));
    EXPECT_EQ(protocol->errors, std::vector<std::error_code>{NetworkError::endOfFile()});
    const ConnectionRecord record = server.record(0);
    ASSERT_EQ(record.received.size(), 2u);
    EXPECT_EQ(record.received[0].frame.body, "hello");
    EXPECT_EQ(record.received[1].frame.body, "more");

    // The second data packet acknowledges the server's two frames.
    std::vector<FakeProxy::Packet> data;
    for (const FakeProxy::Packet& packet : proxy.sessionPackets())
        if (packet.packetId != 0 && packet.packetId != CloseId)
            data.push_back(packet);
    // A single proxy carries the session, so nothing is sent again on a join and each message
    // makes one data packet.
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].packetId, 1u);
    EXPECT_EQ(data[0].third, 0u);
    EXPECT_EQ(data[1].packetId, 2u);
    EXPECT_EQ(data[1].third, 2u);
}

INSTANTIATE_TEST_SUITE_P(Relays, ProxyConversation,
                         testing::Values(FakeProxy::RelayFault::None, FakeProxy::RelayFault::Duplicate,
                                         FakeProxy::RelayFault::SwapWithNext),
                         relayName);

}
