#include "SessionTestSupport.h"

#include "framework/net/NetworkError.h"
#include "support/FrameClock.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>

namespace {

using sessionwire::Profile;
namespace sw = sessionwire;

class SessionFlow : public SessionTest
{
protected:
    // The script after the login packet: the login answer, with feature 35
    // the pending game and, once the client asked to enter, the enter-game
    // message; without it an ignored opcode above 50 that starts the game.
    ServerScript toGameStart(const Profile& profile)
    {
        ServerScript script;
        std::string answer = sw::encode(sw::loginAnswer(profile));
        if (!profile.has(3))
            answer = sw::firstBody(profile, answer);
        if (profile.has(35)) {
            script.send(answer + sw::encode(sw::pendingGame()));
            script.expectFrame();
            script.send(sw::encode(sw::enterGame()));
        } else {
            script.send(answer + sw::encode(sw::ignoredU32(7)));
        }
        // The fight modes, sent at game start.
        script.expectFrame();
        script.awaitCue();
        // The logout request.
        script.expectFrame();
        script.close();
        return script;
    }
};

// Every profile logs in, reaches the game and logs out cleanly: the events
// of each stage in order, the client's answers as the server reads them, and
// a session that ends by the server closing the connection without an error.
// The local player is made at the login, named after the character, takes
// its id from the login answer and is pending from the pending game until
// after the game start.
TEST_F(SessionFlow, EveryProfileReachesTheGameAndEndsCleanly)
{
    run(R"(
        function LocalPlayer:onCreate() events[#events + 1] = 'player.onCreate()' end
        for _, name in ipairs({'onEnterGame', 'onGameStart'}) do
            local told = g_game[name]
            g_game[name] = function(...) told(...) events[#events + 1] = 'pending=' .. tostring(playerPending()) end
        end
    )");
    for (const Profile& profile : sw::profiles()) {
        SCOPED_TRACE(profile.name);
        const auto login = connect(profile, toGameStart(profile), profile.has(2) ? "fenwick" : "4711");
        ASSERT_EQ(login->problem, "");
        ASSERT_TRUE(pollBoth([] { return g_game.isOnline(); }));
        const std::vector<std::string> expected =
            profile.has(35) ? std::vector<std::string>{"player.onCreate()", "onLogin()", "onPendingGame()",
                                                       "onEnterGame()", "pending=true", "onGameStart()", "pending=true"}
                            : std::vector<std::string>{"player.onCreate()", "onLogin()", "onGameStart()", "pending=false"};
        std::vector<std::string> events = takeEvents();
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const std::string& e) { return e.starts_with("onStoreInit"); }),
                     events.end());
        EXPECT_EQ(events, expected);
        EXPECT_EQ(g_game.getCharacterName(), "Knight");
        EXPECT_EQ(g_game.getWorldName(), "Meridian");
        g_dispatcher.poll();
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->getName(), "Knight");
        EXPECT_EQ(player->getId(), sw::LoginAnswer{}.playerId);
        EXPECT_FALSE(player->isPending());

        const size_t frames = server.record(connection).received.size();
        server.cue();
        g_game.safeLogout();
        ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onGameEnd()"});
        EXPECT_FALSE(g_game.isOnline());
        EXPECT_FALSE(g_game.getLocalPlayer());
        EXPECT_EQ(g_game.getCharacterName(), "");
        EXPECT_EQ(g_game.getWorldName(), "");
        EXPECT_EQ(g_game.getClientVersion(), profile.client) << "versions outlive the session";
        EXPECT_EQ(g_game.getFeature(profile.features.empty() ? 0 : profile.features.back()), !profile.features.empty());

        const ConnectionRecord record = server.record(connection);
        ASSERT_GE(record.received.size(), frames + 1);
        std::vector<sw::ClientMessage> sentByClient;
        for (size_t i = record.received.size() - (profile.has(35) ? 3 : 2); i < record.received.size(); ++i) {
            EXPECT_EQ(record.received[i].frame.problem, "");
            sentByClient.push_back(sw::decodeClientMessage(profile, record.received[i].frame.body));
        }
        if (profile.has(35)) {
            EXPECT_EQ(sentByClient.front().opcode, 0x0F);
            sentByClient.erase(sentByClient.begin());
        }
        EXPECT_EQ(sentByClient[0].opcode, 0xA0);
        EXPECT_EQ(sentByClient[0].problem, "");
        EXPECT_EQ(sentByClient[1].opcode, 0x14);
    }
}

// The connection's end decides what scripts hear: the server closing in
// order ends the game quietly, a reset is an error first.
TEST_F(SessionFlow, EndOfStreamEndsQuietlyAndAResetIsAnError)
{
    const Profile& profile = sw::profile("1100 bare");
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        ServerScript script;
        script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
        script.expectFrame();
        if (reset)
            script.reset();
        else
            script.close();
        connect(profile, std::move(script));
        ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
        std::vector<std::string> events = takeEvents();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[0], "onLogin()");
        EXPECT_EQ(events[1], "onGameStart()");
        if (reset) {
            EXPECT_TRUE(events[2].starts_with("onConnectionError(")) << events[2];
            EXPECT_EQ(events.at(3), "onGameEnd()");
        } else {
            EXPECT_EQ(events[2], "onGameEnd()");
            EXPECT_EQ(events.size(), 3u);
        }
    }
}

// Silence of five seconds makes the connection count as failing, at the
// connection check of the fifth or sixth second; data makes it well again,
// and the game end clears it.
TEST_F(SessionFlow, SilenceIsReportedAsAFailingConnection)
{
    const Profile& profile = sw::profile("1100 bare");
    ServerScript script;
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
    script.awaitCue();
    script.send(sw::encode(sw::ignoredU8(1)));
    script.awaitCue();
    connect(profile, std::move(script));
    ASSERT_TRUE(pollBoth([] { return g_game.isOnline(); }));
    takeEvents();

    int64_t now = g_clock.millis();
    int failingAt = 0;
    for (int second = 1; second <= 7 && failingAt == 0; ++second) {
        advanceNetworkClock(std::chrono::milliseconds(1000));
        now += 1000;
        advanceFrameClockTo(now);
        pollSome();
        g_dispatcher.poll();
        if (!takeEvents().empty())
            failingAt = second;
    }
    EXPECT_GE(failingAt, 5);
    EXPECT_LE(failingAt, 6);
    EXPECT_FALSE(g_game.isConnectionOk());

    server.cue();
    ASSERT_TRUE(pollUntil([] { return g_game.isConnectionOk(); }));
    advanceFrameClockTo(now += 1000);
    g_dispatcher.poll();
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"onConnectionFailing(false)"});
    g_game.forceLogout();
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"onGameEnd()"});
}

// A record replayed from a file reaches the game like a login, under the
// names of a replay.
TEST_F(SessionFlow, AReplayedRecordReachesTheGame)
{
    const Profile& profile = sw::profile("1100 bare");
    use(profile);
    TemporaryDirectory dir{"zrc-replay"};
    auto hex = [](const std::string& bytes) {
        std::string text;
        for (const char c : bytes)
            text += fmt::format("{:02x}", static_cast<uint8_t>(c));
        return text;
    };
    dir.write("records/session.rec", "< 0 " + hex(sw::encode(sw::loginAnswer(profile))) + "\n< 0 " +
                                         hex(sw::encode(sw::ignoredU32(9))) + "\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    run("function LocalPlayer:onCreate() events[#events + 1] = 'player.onCreate()' end");
    g_game.playRecord("session.rec");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(g_game.getLocalPlayer());
    EXPECT_EQ(g_game.getLocalPlayer()->getName(), "Player");
    EXPECT_EQ(g_game.getCharacterName(), "Player");
    EXPECT_EQ(g_game.getWorldName(), "Record");
    EXPECT_THROW(g_game.playRecord("session.rec"), stdext::exception) << "a session exists";
    // The replay ends once nothing is left, as a connection closed in order.
    advanceFrameClockTo(g_clock.millis() + 100);
    ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onLogin()", "onGameStart()", "onGameEnd()"}));

    try {
        g_game.playRecord("missing.rec");
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid record file.");
    }
    EXPECT_FALSE(g_game.getProtocolGame());
}

// Cancelling the login from a handler inside the dispatch loop drops the
// rest of the message; the protocol outlives its handler although the game
// let it go.
TEST_F(SessionFlow, CancellingTheLoginFromAHandlerStopsTheMessage)
{
    const Profile& profile = sw::profile("1100 bare");
    for (const char* handler : {"function g_game.onLoginError() cancelLogin() end",
                                "function protocol.onOpcode(self, opcode) if opcode == 0x14 then cancelLogin() end end"}) {
        SCOPED_TRACE(handler);
        ServerScript script;
        script.awaitCue();
        script.send(sw::body({sw::loginError("bye"), sw::sessionEnd(1)}));
        connect(profile, std::move(script));
        keepSent();
        exposeProtocol();
        run(handler);
        run("protocol = nil collectgarbage()");
        server.cue();
        ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
        EXPECT_EQ(sent->sent.back(), "\x14") << "the logout request";
        sent->sent.clear();
        for (const std::string& event : takeEvents())
            EXPECT_FALSE(event.starts_with("onSessionEnd")) << "the rest of the message is dropped";
        run("g_game.onLoginError = nil");
    }
}

// Keep-alive pings, by opcode or (feature 25) by extended opcode: one ping
// outstanding at a time, the round trip told when it changes, and a stray
// answer logged, not counted, with pinging going on.
TEST_F(SessionFlow, PingsKeepTheSessionAlive)
{
    for (const uint8_t feature : {24, 25}) {
        SCOPED_TRACE(int(feature));
        Profile profile = sw::profile("1100 bare");
        profile.features = {feature};
        const std::string answer = feature == 25 ? sw::encode(sw::extendedOpcode(2, "")) : sw::encode(sw::pingAnswer(profile));
        ServerScript script;
        script.send(sw::body({sw::loginAnswer(profile), sw::extendedOpcode(0, ""), sw::ignoredU32(1)}));
        script.expectFrame();
        script.expectFrame();
        script.awaitCue();
        script.send(answer);
        script.expectFrame();
        script.awaitCue();
        script.send(answer);
        script.awaitCue();
        script.send(answer);
        script.expectFrame();
        connect(profile, std::move(script));
        const size_t base = loginSteps;
        ASSERT_TRUE(pollBoth([] { return g_game.isOnline(); }));
        takeEvents();
        int64_t now = g_clock.millis();
        auto nextPing = [&] {
            advanceFrameClockTo(now += 1000);
            g_dispatcher.poll();
        };

        pingMicros = 1'000'000;
        nextPing();
        g_game.ping();
        EXPECT_EQ(g_game.getPingsSent(), 1) << "one ping outstanding at a time";
        ASSERT_TRUE(pollUntil([&] { return server.record(connection).stepsDone >= base + 3; }));
        const std::string ping = server.record(connection).received.back().frame.body;
        EXPECT_EQ(ping, feature == 25 ? std::string("\x32\x02\x00\x00", 4) : std::string("\x1D"));

        pingMicros = 1'042'700;
        server.cue();
        ASSERT_TRUE(pollBoth([] { return g_game.getPingsReceived() == 1; }));
        EXPECT_EQ(g_game.getPing(), 42);
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onPingBack(42)"});

        pingMicros = 5'000'000;
        nextPing();
        ASSERT_TRUE(pollUntil([&] { return server.record(connection).stepsDone >= base + 6; }));
        pingMicros = 5'042'100;
        server.cue();
        ASSERT_TRUE(pollBoth([] { return g_game.getPingsReceived() == 2; }));
        EXPECT_TRUE(takeEvents().empty()) << "the same round trip is not told again";

        server.cue();
        ASSERT_TRUE(pollBoth([&] {
            const auto texts = log.texts();
            return std::find(texts.begin(), texts.end(), "Got an invalid ping from server") != texts.end();
        }));
        EXPECT_EQ(g_game.getPingsReceived(), 2);
        EXPECT_EQ(g_game.getPing(), 42);
        nextPing();
        ASSERT_TRUE(pollUntil([&] { return server.record(connection).stepsDone >= base + 11; }))
            << "pinging goes on after a stray answer";
        g_game.forceLogout();
        takeEvents();
    }
}

// Without features 24 and 25 the game start schedules no ping.
TEST_F(SessionFlow, NoPingWithoutTheFeatures)
{
    const Profile& profile = sw::profile("1100 bare");
    ServerScript script;
    script.send(sw::body({sw::loginAnswer(profile), sw::ignoredU32(1)}));
    connect(profile, std::move(script));
    ASSERT_TRUE(pollBoth([] { return g_game.isOnline(); }));
    advanceFrameClockTo(g_clock.millis() + 3000);
    g_dispatcher.poll();
    // The fight modes may reach the server a while after the login on a loaded machine.
    ASSERT_TRUE(pollUntil([&] { return server.record(connection).received.size() >= 2; }));
    pollSome();
    EXPECT_EQ(g_game.getPingsSent(), 0);
    EXPECT_EQ(server.record(connection).received.size(), 2u) << "login and fight modes";
}

// A first message whose size field disagrees ends the session as a
// connection error instead of leaving a connection that never reads again.
TEST_F(SessionFlow, AWrongFirstMessageSizeEndsTheSession)
{
    Profile profile = sw::profile("1100 bare");
    profile.features = {61};
    ServerScript script;
    script.send(gamewire::u16(9) + sw::encode(sw::loginAnswer(profile)));
    connect(profile, std::move(script));
    ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
    const std::vector<std::string> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("onConnectionError(")) << events[0];
    const auto texts = log.texts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& text) { return text.find("invalid message size") != std::string::npos; }),
              texts.end());
}

// A frame that cannot be taken apart ends the session as a connection error,
// before the game as during it, instead of leaving it waiting for a message
// that can never be read.
TEST_F(SessionFlow, ABrokenFrameEndsTheSessionAsAConnectionError)
{
    Profile checksummed = sw::profile("1100 bare");
    checksummed.features = {1};
    struct Case
    {
        const char* name;
        Profile profile;
        gamewire::Fault fault;
        bool inGame;
    };
    const Case cases[] = {
        {"size zero at the login", sw::profile("1100 bare"), gamewire::Fault::SizeZero, false},
        {"bad checksum in the game", checksummed, gamewire::Fault::BadChecksum, true},
        {"bad padding in the game", sw::profile("1405"), gamewire::Fault::OversizePadding, true},
        {"bad padding at the login", sw::profile("1405"), gamewire::Fault::OversizePadding, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerScript script;
        if (c.inGame) {
            std::string answer = sw::encode(sw::loginAnswer(c.profile)) + sw::encode(sw::ignoredU32(1));
            if (!c.profile.has(3))
                answer = sw::firstBody(c.profile, answer);
            script.send(answer);
        }
        script.sendFault(c.fault);
        connect(c.profile, std::move(script));
        ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
        EXPECT_FALSE(g_game.isOnline());
        std::vector<std::string> events = takeEvents();
        std::erase_if(events, [](const std::string& e) { return e.starts_with("onStoreInit"); });
        const std::string error = fmt::format("onConnectionError({},{})",
                                              std::make_error_code(std::errc::bad_message).message(),
                                              static_cast<int>(std::errc::bad_message));
        const std::vector<std::string> expected = c.inGame
            ? std::vector<std::string>{"onLogin()", "onGameStart()", error, "onGameEnd()"}
            : std::vector<std::string>{error};
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(pollUntil([&] { return server.record(connection).peerClosed; })) << "the connection is closed";
    }
}


// The player's own messages of the session reach the local player: its
// blessings (with a status byte from 1200), its resource balances of either
// width and the offline-training dialog.
TEST_F(SessionFlow, ThePlayersOwnMessagesReachTheLocalPlayer)
{
    run(R"(
        function LocalPlayer:onBlessingsChange(...)
            events[#events + 1] = 'player.onBlessingsChange(' .. table.concat({...}, ',') .. ')'
        end
        function LocalPlayer:onMultiOfflineTrainingDialog()
            events[#events + 1] = 'player.onMultiOfflineTrainingDialog()'
        end
    )");
    const struct
    {
        const char* profile;
        std::vector<std::string> events;
    } cases[] = {
        {"1100 bare",
         {"onLogin()", "onGameStart()", "player.onBlessingsChange(3,0,0)", "onResourcesBalanceChange(5,0,31)",
          "onResourcesBalanceChange(1099511627776,0,0)", "player.onMultiOfflineTrainingDialog()"}},
        {"1530",
         {"onLogin()", "player.onBlessingsChange(3,0,1)", "onResourcesBalanceChange(5,0,31)",
          "onResourcesBalanceChange(1099511627776,0,0)", "player.onMultiOfflineTrainingDialog()"}},
    };
    for (const auto& each : cases) {
        const Profile& profile = sw::profile(each.profile);
        SCOPED_TRACE(profile.name);
        std::string messages = sw::body({sw::loginAnswer(profile), sw::blessings(profile, 3, 1),
                                         sw::resourceBalance(31, 5), sw::resourceBalance(0, uint64_t(1) << 40),
                                         sw::offlineTrainingDialog()});
        if (!profile.has(3))
            messages = sw::firstBody(profile, messages);
        ServerScript script;
        script.send(messages);
        script.awaitCue();
        script.close();
        connect(profile, std::move(script));
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        ASSERT_TRUE(player);
        ASSERT_TRUE(pollBoth([&] { return player->getResourceBalance(0) != 0; }));
        EXPECT_EQ(player->getBlessings(), 3);
        EXPECT_EQ(player->getResourceBalance(31), 5u);
        EXPECT_EQ(player->getResourceBalance(0), uint64_t(1) << 40);
        EXPECT_EQ(takeEvents(), each.events);
        server.cue();
        ASSERT_TRUE(pollBoth([] { return !g_game.getProtocolGame(); }));
        takeEvents();
    }
}

}
