/*
 * Drives the client's WebSocket calls against a server on the loopback address and checks both
 * ends of the conversation. A test gives the server a script for a path, calls ws for an id, and
 * pumps the dispatcher until the events of that id arrive; what the server saw is then read from
 * its own records. Network work runs on the service's I/O thread, so tests wait for a condition
 * before they read a result, and block that thread with a promise where the order of calls must be
 * certain. One test skips the service's calls and uses a connection object directly.
 */
#include "HttpTestSupport.h"

#include "framework/http/WebSocketConnection.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Script = LoopbackHttpServer::Script;
using WebSocketPeer = LoopbackHttpServer::WebSocketPeer;
using WebSocketRecord = LoopbackHttpServer::WebSocketRecord;
using Records = std::vector<WebSocketRecord>;

// Gives a port that nothing listens on: the acceptor takes a free one and releases it when the
// function returns. A connection to it is then refused rather than left to time out.
uint16_t closedPort()
{
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port, which is why the number has to be read back from
    // the acceptor.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// An event without its id, its arguments after the name: "onWsMessage hello".
std::string describe(const HttpEvent& event)
{
    std::string text = event.name;
    // Starts at 1 because the first argument is the id, which differs between runs of a case. An
    // event with the arguments 7 and hello becomes its name and "hello".
    for (size_t i = 1; i < event.args.size(); ++i)
        text += " " + event.arg(i);
    return text;
}

// Keeps the order of the events, so a comparison with a list also fails on a swapped, missing or
// extra event.
std::vector<std::string> describe(const std::vector<HttpEvent>& events)
{
    std::vector<std::string> texts;
    for (const HttpEvent& event : events)
        texts.push_back(describe(event));
    return texts;
}

// The 101 answer, then what the script does with the open connection.
Script afterOpen(std::function<void(LoopbackHttpServer::Connection&)> then)
{
    // The script owns the callback, since it runs after afterOpen has returned. When the callback
    // returns, the script is over and the stream ends; the end-of-stream case relies on this.
    return [then = std::move(then)](LoopbackHttpServer::Connection& connection, const LoopbackHttpServer::Request& request) {
        connection.write(LoopbackHttpServer::switchingProtocols(request));
        then(connection);
    };
}

// Adds the steps that several WebSocket tests share: looking for stray events after an end,
// opening an echo connection, and stalling the I/O thread.
class WebSocketTest : public HttpTest
{
protected:
    // Pumps a little longer after a connection's end: nothing may follow it.
    std::vector<HttpEvent> settledEventsOf(int id)
    {
        // The condition is never true, so this pumps for the full 50 ms and an unwanted late event
        // has time to show up.
        pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        return eventsOf(id);
    }

    // A connection to the server's echo at /socket, once it is open.
    int openEcho(LoopbackHttpServer& server)
    {
        // The path gets its script before ws is called, so the upgrade request finds it in place.
        server.on("/socket", LoopbackHttpServer::webSocketEcho());
        const int id = http->ws(server.webSocketUrl("/socket"), Patient);
        EXPECT_TRUE(pumpUntil([&] { return !eventsOf(id).empty(); }));
        EXPECT_EQ(describe(eventsOf(id).front()), "onWsOpen code::websocket_open");
        return id;
    }

    // The I/O thread waits until the gate opens.
    void holdIoThread(std::promise<void>& gate)
    {
        // The shared future can be copied along with the handler that holds it. A promise gives
        // out its future once, so each gate serves a single call. Should a failed ASSERT leave the
        // test early, destroying the promise also ends the wait, and the I/O thread is not stuck.
        http->service().post([opened = gate.get_future().share()] { opened.wait(); });
    }
};

// Each case runs the same steps with a different server script: hand over the messages, close if
// asked, wait for the end, then compare the whole sequence of events and the close code the server
// received.
TEST_F(WebSocketTest, EachServerScriptGivesItsSequenceOfEvents)
{
    // 17 MiB, one more than the 16 MiB a message may have. The script below captures it by
    // reference, so it has to outlive the servers made in the loop.
    const std::string tooBig((17 << 20), 'b');
    struct Case
    {
        const char* name;
        Script script;
        // Handed to wsSend right after ws, before the connection is open.
        std::vector<std::string> send;
        // wsClose once the first message arrived.
        bool closeOnMessage;
        // The complete sequence in the form describe gives; an additional event fails the case as
        // well.
        std::vector<std::string> events;
        // The close frame the server got from the client (0: none).
        int closeCode;
    };
    // The close codes here are the client's answers: it returns the server's 1000 or 4000, and
    // sends 1009, the protocol's code for a message that is too big, by itself. A server close
    // with 4000 still reaches the script as close_code::normal.
    const Case cases[] = {
        {"echo, closed by the script", LoopbackHttpServer::webSocketEcho(), {"hello"}, true,
         {"onWsOpen code::websocket_open", "onWsMessage hello", "onWsClose close_code::normal"}, 1000},
        {"the server closes with 1000", LoopbackHttpServer::webSocket([](WebSocketPeer& peer) {
             peer.send("bye");
             peer.close(1000, "done");
         }),
         {}, false, {"onWsOpen code::websocket_open", "onWsMessage bye", "onWsClose close_code::normal"}, 1000},
        {"the server closes with 4000", LoopbackHttpServer::webSocket([](WebSocketPeer& peer) { peer.close(4000, "go away"); }),
         {}, false, {"onWsOpen code::websocket_open", "onWsClose close_code::normal"}, 4000},
        {"refused upgrade", LoopbackHttpServer::raw("HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\nno way"), {"unsent"}, false,
         {"onWsError close_code::error http_status::403"}, 0},
        {"101 without the accept key", LoopbackHttpServer::raw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"),
         {}, false, {"onWsError close_code::error invalid response"}, 0},
        {"an upgrade answer over the header limit",
         LoopbackHttpServer::raw("HTTP/1.1 101 Switching Protocols\r\nX-Big: " + std::string(100 * 1024, 'h') + "\r\n\r\n"), {}, false,
         {"onWsError close_code::error header too large"}, 0},
        {"silence after the upgrade request", LoopbackHttpServer::silence(), {}, false, {"onWsError close_code::error timed out"}, 0},
        {"a reset after open", afterOpen([](LoopbackHttpServer::Connection& connection) {
             // The client's first frame shows it is open.
             connection.read();
             // Cuts the connection without a close frame. The next case simply lets the stream
             // end, and both must be reported as closed early.
             connection.reset();
         }),
         {"first"}, false, {"onWsOpen code::websocket_open", "onWsError close_code::error closed early"}, 0},
        {"the end of the stream after open", afterOpen([](LoopbackHttpServer::Connection& connection) { connection.read(); }), {"first"},
         false, {"onWsOpen code::websocket_open", "onWsError close_code::error closed early"}, 0},
        {"a close frame with a one-byte body", afterOpen([](LoopbackHttpServer::Connection& connection) {
             // A final close frame whose length is one, followed by that single byte. A close body
             // is either empty or starts with a two-byte status code, so one byte cannot be valid.
             connection.write(std::string("\x88\x01\x03", 3));
             // Until the client's own close frame.
             connection.read();
         }),
         {}, false, {"onWsOpen code::websocket_open", "onWsError close_code::error invalid response"}, 0},
        {"a message over 16 MiB", LoopbackHttpServer::webSocket([&tooBig](WebSocketPeer& peer) {
             // A small message first shows that the connection works and that the error comes from
             // the size of the second one.
             peer.send("small");
             peer.send(tooBig, true);
             // Keeps reading until the connection ends, so that the client's close frame with 1009
             // is received and recorded.
             while (peer.read()) {
             }
         }),
         {}, false, {"onWsOpen code::websocket_open", "onWsMessage small", "onWsError close_code::error message too big"}, 1009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so its first record belongs to this case's connection.
        LoopbackHttpServer server;
        server.on("/socket", c.script);
        // Long enough for 17 MiB to drain on a busy machine, 20 script seconds
        // (1 s here); the silent server gets the default.
        // The I/O thread waits until the messages are handed over: a server
        // that ends the connection at once would otherwise beat them to it.
        std::promise<void> gate;
        // Posted before ws, so the I/O thread is already held when the connection's own work is
        // queued behind it.
        http->service().post([handedOver = gate.get_future().share()] { handedOver.wait(); });
        // The time-out depends on how the case's name begins, so renaming the silence case changes
        // it. There 0 stands for two script seconds, 100 ms here.
        const int id = http->ws(server.webSocketUrl("/socket"), std::string_view(c.name).starts_with("silence") ? 0 : 20);
        // Sends are accepted while the connection is still being made, even in the case whose
        // upgrade is refused later.
        for (const std::string& message : c.send)
            EXPECT_TRUE(http->wsSend(id, message));
        gate.set_value();
        if (c.closeOnMessage) {
            // Two events are the open and the first message, so the close comes after the echo has
            // arrived.
            ASSERT_TRUE(pumpUntil([&] { return eventsOf(id).size() >= 2; }));
            EXPECT_TRUE(http->wsClose(id));
        }
        webSocketEventsUntilEnd(id);
        EXPECT_THAT(describe(settledEventsOf(id)), ElementsAreArray(c.events));

        if (c.closeCode != 0) {
            // The client's last event and the server's record come from different threads, so the
            // record may lag behind. Waiting for ended makes the close code final.
            ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return !records.empty() && records[0].ended; }));
            EXPECT_EQ(server.webSockets()[0].closeCode, c.closeCode);
        }
        // The connection is gone from the tables.
        EXPECT_FALSE(http->wsSend(id, "late"));
    }
}

// Covers a refused connection, a certificate that is not trusted and URLs that ws does not accept.
// Each must give exactly one error event and no onWsOpen, even with a message waiting to be sent.
TEST_F(WebSocketTest, FailuresBeforeAnyByteReachesAServer)
{
    // A self-signed certificate does not come from the test authority, so the client must give up
    // during the TLS handshake.
    LoopbackHttpServer untrusted(TestCertificates::get().selfSigned);
    LoopbackHttpServer plain;
    const struct
    {
        std::string url;
        const char* event;
    } cases[] = {
        {"ws://127.0.0.1:" + std::to_string(closedPort()) + "/", "onWsError close_code::error connection refused"},
        {untrusted.webSocketUrl("/socket", "localhost"), "onWsError close_code::error untrusted certificate"},
        {plain.url("/socket"), "onWsError close_code::error invalid URL"},
        {"ws://user:secret@127.0.0.1/", "onWsError close_code::error invalid URL"},
        {"ws://127.0.0.1/a b", "onWsError close_code::error invalid URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const int id = http->ws(c.url, Patient);
        http->wsSend(id, "never sent");
        webSocketEventsUntilEnd(id);
        EXPECT_THAT(describe(settledEventsOf(id)), ElementsAre(c.event));
    }
    // The untrusted server saw a connection but no request, so nothing of the upgrade was sent to
    // it. The plain server saw no connection at all: its http URL was turned down beforehand.
    EXPECT_EQ(untrusted.connectionCount(), 1u);
    EXPECT_EQ(untrusted.requestCount(), 0u);
    EXPECT_EQ(plain.connectionCount(), 0u);
}

// get and ws draw from one counter, so a script can tell requests and connections apart by id
// alone. A get, a ws and a get therefore receive 1, 2 and 3.
TEST_F(WebSocketTest, ConnectionsTakeTheirIdsFromTheSequenceOfRequests)
{
    LoopbackHttpServer server;
    server.on("/a", LoopbackHttpServer::respond(200, "A"));
    server.on("/socket", LoopbackHttpServer::webSocketEcho());

    const int first = http->get(server.url("/a"), 0);
    const int socket = http->ws(server.webSocketUrl("/socket"), Patient);
    const int third = http->get(server.url("/a"), 0);
    EXPECT_THAT(std::vector<int>({first, socket, third}), ElementsAre(1, 2, 3));
    ASSERT_TRUE(completionOf(third));
    ASSERT_TRUE(pumpUntil([&] { return !eventsOf(socket).empty(); }));
    EXPECT_EQ(eventsOf(socket)[0].name, "onWsOpen");
    // cancel reaches a connection as wsClose does.
    EXPECT_TRUE(http->cancel(socket));
    EXPECT_EQ(webSocketEventsUntilEnd(socket).back().name, "onWsClose");
}

// The server takes the request but never answers, so the time-out must go on running after the TCP
// connection is made.
TEST_F(WebSocketTest, TheHandshakeTimeOutCoversTheUpgradeAndZeroMeansTwoSeconds)
{
    LoopbackHttpServer server;
    server.on("/silent", LoopbackHttpServer::silence());
    for (const int timeout : {0, 4}) {
        SCOPED_TRACE(timeout);
        // With a script second of 50 ms, 0 gives 100 ms and 4 gives 200 ms.
        const std::chrono::milliseconds expected = ScriptSecond * (timeout == 0 ? 2 : timeout);
        const auto started = std::chrono::steady_clock::now();
        const int id = http->ws(server.webSocketUrl("/silent"), timeout);
        const std::vector<HttpEvent> sequence = webSocketEventsUntilEnd(id);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_THAT(describe(sequence), ElementsAre("onWsError close_code::error timed out"));
        EXPECT_GE(elapsed, expected);
        // The lower bound is strict, as a time-out must not fire early; the 900 ms on top allow
        // for a busy machine.
        EXPECT_LT(elapsed, expected + std::chrono::milliseconds(900));
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(WebSocketTest, AnOpenConnectionPingsAtTheTimingsInterval)
{
    LoopbackHttpServer server;
    server.on("/socket", LoopbackHttpServer::webSocketEcho());

    // One connection at the default interval, 10 s ...
    http->ws(server.webSocketUrl("/socket"), Patient);
    // Waiting here fixes the order of the records: the slow connection is the first, the fast one
    // the second.
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return records.size() == 1; }));
    // ... and one of a service whose interval is 20 ms, open at the same time.
    Http fast;
    HttpTimings timings;
    // Five pings at this interval need at least 100 ms, the lower bound checked below. That is far
    // less than the 10 s after which the first connection would send its own.
    timings.pingInterval = std::chrono::milliseconds(20);
    fast.setTimings(timings);
    fast.init();
    // Taken before the connection is started, so the measured time includes the whole of the first
    // interval.
    const auto started = std::chrono::steady_clock::now();
    fast.ws(server.webSocketUrl("/socket"), 0);
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return records.size() == 2 && records[1].pings >= 5; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5 * timings.pingInterval);
    EXPECT_EQ(server.webSockets()[0].pings, 0);
    EXPECT_EQ(HttpTimings().pingInterval, std::chrono::seconds(10));
    fast.terminate();
    // Its queued events refer to it: they run (and find it terminated) before it goes.
    g_dispatcher.poll();
}

// Sending begins without waiting for onWsOpen, so messages handed over early and those sent on the
// open connection must still form one ordered sequence.
TEST_F(WebSocketTest, AThousandMessagesComeBackInTheOrderTheyWereSent)
{
    LoopbackHttpServer server;
    server.on("/socket", LoopbackHttpServer::webSocketEcho());
    const int id = http->ws(server.webSocketUrl("/socket"), Patient);
    std::vector<std::string> sent;
    for (int i = 0; i < 1000; ++i) {
        sent.push_back("message " + std::to_string(i));
        ASSERT_TRUE(http->wsSend(id, sent.back()));
    }
    // A thousand echoes under the sanitizers take a while on a loaded machine.
    ASSERT_TRUE(pumpUntil([&] { return receivedMessages().size() == sent.size(); }, std::chrono::seconds(60)));
    EXPECT_EQ(receivedMessages(), sent);
    // Compares the server's side too, so a failure shows whether the order was lost on the way out
    // or on the way back.
    EXPECT_EQ(server.webSockets().at(0).messages, sent);
    EXPECT_THAT(eventsOf(id).front().name, "onWsOpen");
}

TEST_F(WebSocketTest, MessageBytesArriveIntactBinaryOrText)
{
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    // The explicit length 6 keeps the zero bytes, at the first of which a plain C string would
    // end. The others try each byte value, an empty message, and 70000 bytes, more than a 16-bit
    // frame length can express.
    const std::vector<std::string> fromServer = {std::string("\0\0nul\0", 6), everyByte, "", std::string(70000, '\0')};
    LoopbackHttpServer server;
    server.on("/binary", LoopbackHttpServer::webSocket([&fromServer](WebSocketPeer& peer) {
        for (const std::string& message : fromServer)
            peer.send(message, true);
        // Keeps the peer reading after its own sends, so the client's message is received and
        // recorded.
        while (peer.read()) {
        }
    }));

    const int id = http->ws(server.webSocketUrl("/binary"), Patient);
    // 4 letters, the zero byte and 11 more characters make 16; without the length the text would
    // end after "text".
    const std::string textWithNul("text\0with a zero", 16);
    http->wsSend(id, textWithNul);
    ASSERT_TRUE(pumpUntil([&] { return receivedMessages().size() == fromServer.size(); }));
    EXPECT_EQ(receivedMessages(), fromServer);
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return !records[0].messages.empty(); }));
    EXPECT_THAT(server.webSockets()[0].messages, ElementsAre(textWithNul));
}

TEST_F(WebSocketTest, WsCloseSendsWhatWasHandedOverFirstAndThenTheNormalClosure)
{
    LoopbackHttpServer server;
    const int id = openEcho(server);

    // The I/O thread waits here, so the close cannot complete before the
    // send after it is handed over.
    std::promise<void> gate;
    holdIoThread(gate);
    EXPECT_TRUE(http->wsSend(id, "one"));
    EXPECT_TRUE(http->wsSend(id, "two"));
    EXPECT_TRUE(http->wsClose(id));
    // Known until the close completes, but no longer sent.
    EXPECT_TRUE(http->wsSend(id, "after the close"));
    // A second close while the first is pending is accepted too and must not lead to a second
    // onWsClose, which the count at the end would show.
    EXPECT_TRUE(http->wsClose(id));
    gate.set_value();

    const std::vector<HttpEvent> sequence = webSocketEventsUntilEnd(id);
    ASSERT_FALSE(sequence.empty());
    EXPECT_EQ(describe(sequence.back()), "onWsClose close_code::normal");
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return records[0].ended; }));
    const WebSocketRecord record = server.webSockets()[0];
    EXPECT_THAT(record.messages, ElementsAre("one", "two"));
    EXPECT_EQ(record.closeCode, 1000);
    EXPECT_EQ(record.closeReason, "Normal closure");

    // Once it has ended, the id behaves like 12345, which was never given out: a send is refused,
    // while a close still returns true because there is nothing left to close.
    EXPECT_FALSE(http->wsSend(id, "after onWsClose"));
    EXPECT_TRUE(http->wsClose(id));
    EXPECT_FALSE(http->wsSend(12345, "unknown"));
    EXPECT_TRUE(http->wsClose(12345));
    EXPECT_EQ(settledEventsOf(id).size(), sequence.size());
}

// A peer that reads nothing holds no more of a script's sends than the send
// queue's limit: a send past it is refused, and written messages give their
// room back.
TEST_F(WebSocketTest, ASendPastTheQueueLimitIsRefusedUntilWrittenMessagesGiveRoomBack)
{
    // Set before the connection is opened. The sizes below are chosen around this limit of 1000
    // bytes.
    http->setWebSocketSendLimit(1000);
    LoopbackHttpServer server;
    const int id = openEcho(server);

    // The I/O thread waits here: nothing handed over is written meanwhile.
    std::promise<void> gate;
    holdIoThread(gate);
    // 600 bytes fit; another 600 would make 1200 and are refused without using up room. 400 more
    // reach exactly 1000, which is allowed, so the single byte after them is refused. The last,
    // 1001 bytes, would not fit even into an empty queue.
    EXPECT_TRUE(http->wsSend(id, std::string(600, 'a')));
    EXPECT_FALSE(http->wsSend(id, std::string(600, 'b')));
    EXPECT_TRUE(http->wsSend(id, std::string(400, 'c')));
    EXPECT_FALSE(http->wsSend(id, "d"));
    EXPECT_FALSE(http->wsSend(id, std::string(1001, 'e')));
    // One line for each refusal: b, d and e. Counted before the gate opens, because the retries
    // below may be refused and logged as well.
    EXPECT_EQ(log.count(Fw::LogError, "its send queue is full"), 3);
    gate.set_value();

    // Repeats the send until it is accepted. A message of 1000 bytes needs the whole limit, so
    // success means both earlier messages have given their room back; the pump stops at the first
    // success, so it is sent once.
    ASSERT_TRUE(pumpUntil([&] { return http->wsSend(id, std::string(1000, 'f')); }));
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return records[0].messages.size() == 3; }));
    EXPECT_THAT(server.webSockets()[0].messages,
                ElementsAre(std::string(600, 'a'), std::string(400, 'c'), std::string(1000, 'f')));
}

// Any thread may send on a connection: senders racing for the queue's last
// room never take more than its limit between them. A connection never
// started writes nothing, so each round's queue only fills.
TEST_F(WebSocketTest, SendersOnSeveralThreadsNeverTakeMoreThanTheQueueLimitTogether)
{
    // Each message is one byte, so the limit is also the number of sends that can succeed. Eight
    // threads with 64 tries each make 512 attempts for 64 places.
    constexpr uint64_t Limit = 64;
    constexpr int Senders = 8;
    for (int round = 0; round < 300; ++round) {
        WebSocketSettings settings;
        settings.url = "ws://127.0.0.1:1/unused";
        settings.sendQueueLimit = Limit;
        const auto connection = WebSocketConnection::create(http->service(), std::move(settings), {});
        std::latch start(Senders);
        std::atomic<uint64_t> taken{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < Senders; ++i)
            senders.emplace_back([&] {
                // Holds the threads until the last one is ready, so that they compete for the
                // queue instead of running one after another.
                start.arrive_and_wait();
                // Each thread tries often enough to fill the queue alone, so the total must be
                // exactly the limit however the threads are scheduled: more would mean the room
                // was overdrawn, fewer that some was lost.
                for (uint64_t n = 0; n < Limit; ++n)
                    if (connection->send("x"))
                        ++taken;
            });
        for (std::thread& sender : senders)
            sender.join();
        ASSERT_EQ(taken.load(), Limit) << "round " << round;
        EXPECT_FALSE(connection->send("x"));
    }
}

TEST_F(WebSocketTest, ACloseWhileConnectingEndsAsClosed)
{
    LoopbackHttpServer server;
    server.on("/silent", LoopbackHttpServer::silence());
    // 600 script seconds are 30 s, far beyond the 5 s allowed for the close below, so a time-out
    // cannot be what ends this connection.
    const int id = http->ws(server.webSocketUrl("/silent"), 600);
    http->wsSend(id, "never sent");
    // The request has arrived and stays unanswered, so the close falls in the middle of the
    // upgrade.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(http->wsClose(id));
    // The close is the sole event: no onWsOpen, and no error for the abandoned attempt.
    EXPECT_THAT(describe(webSocketEventsUntilEnd(id, std::chrono::seconds(5))), ElementsAre("onWsClose close_code::normal"));
}

TEST_F(WebSocketTest, TheUpgradeCarriesTheUserAgentAndCustomHeadersButKeepsItsOwnFields)
{
    // Uses TLS with a certificate for localhost, which is why the URL names that host and not the
    // numeric address.
    LoopbackHttpServer server(TestCertificates::get().localhost);
    server.on("/socket", LoopbackHttpServer::webSocketEcho());
    http->setUserAgent("Talvuren-Test/1");
    http->addCustomHeader("X-Session", "secret-session-value");
    // Meant for plain requests; the upgrade needs its own.
    http->addCustomHeader("Connection", "close");

    const int id = http->ws(server.webSocketUrl("/socket?room=1", "localhost"), Patient);
    http->wsSend(id, "private message text");
    ASSERT_TRUE(pumpUntil([&] { return receivedMessages().size() == 1; })) << ::testing::PrintToString(describe(eventsOf(id)));
    http->wsClose(id);
    webSocketEventsUntilEnd(id);

    ASSERT_EQ(server.requestCount(), 1u);
    const LoopbackHttpServer::Request request = server.requests()[0];
    EXPECT_EQ(request.serverName, "localhost");
    EXPECT_EQ(request.target, "/socket?room=1");
    EXPECT_EQ(request.header("Host"), "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(request.header("User-Agent"), "Talvuren-Test/1");
    EXPECT_EQ(request.header("X-Session"), "secret-session-value");
    // Exactly one Connection field means the custom value was neither added nor sent in a second
    // line.
    EXPECT_EQ(request.headerCount("Connection"), 1);
    EXPECT_EQ(request.header("Upgrade"), "websocket");
    // Compression is not offered.
    EXPECT_EQ(request.headerCount("Sec-WebSocket-Extensions"), 0);
    // Header values and message text are private to the script and must not turn up in the log.
    EXPECT_EQ(log.count("secret-session-value"), 0);
    EXPECT_EQ(log.count("private message text"), 0);
}

TEST_F(WebSocketTest, TerminateClosesEveryConnectionNormallyAndRaisesNothing)
{
    // A close wait far beyond any closing handshake: on a loaded machine the
    // default second can run out first, and the connections are then cut.
    http->terminate();
    // These timings replace the fixture's, so the short script second has to be set again along
    // with the close wait.
    HttpTimings timings;
    timings.second = ScriptSecond;
    timings.closeWait = std::chrono::seconds(60);
    http->setTimings(timings);
    http->init();
    LoopbackHttpServer server;
    server.on("/socket", LoopbackHttpServer::webSocketEcho());
    const int first = http->ws(server.webSocketUrl("/socket"), Patient);
    const int second = http->ws(server.webSocketUrl("/socket"), Patient);
    // Both connections must be open before terminate, otherwise there would be no closing
    // handshake to observe.
    ASSERT_TRUE(pumpUntil([&] { return !eventsOf(first).empty() && !eventsOf(second).empty(); }));
    const size_t raised = events().size();

    const auto started = std::chrono::steady_clock::now();
    http->terminate();
    // It returns once both handshakes are done, not when the wait runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, timings.closeWait);
    ASSERT_TRUE(server.waitForWebSockets([](const Records& records) { return records.size() == 2 && records[0].ended && records[1].ended; }));
    for (const WebSocketRecord& record : server.webSockets()) {
        EXPECT_EQ(record.closeCode, 1000);
        EXPECT_EQ(record.closeReason, "Normal closure");
    }
    // Gives events that were still queued a chance to run; the count must stay as it was before
    // terminate.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(events().size(), raised);
    EXPECT_FALSE(http->wsSend(first, "after terminate"));
}

// The call returns -1 in place of an id. Its log line must be the only one and show the URL with
// the token's value masked.
TEST_F(WebSocketTest, WsWhileNotRunningIsRefusedWithItsLine)
{
    http->terminate();
    EXPECT_EQ(http->ws("ws://127.0.0.1:1/socket?token=abc", 0), -1);
    EXPECT_THAT(log.texts(), ElementsAre("Http::ws called while the client is not running (ws://127.0.0.1:1/socket?token=***)"));
}

}
