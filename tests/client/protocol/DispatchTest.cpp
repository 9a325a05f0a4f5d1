#include "SessionTestSupport.h"

#include "framework/core/Stats.h"
#include "framework/core/stdext/Time.h"
#include "support/SplitLines.h"
#include "support/TemporaryDirectory.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace {

using sessionwire::Profile;
namespace sw = sessionwire;

class Dispatch : public SessionTest
{
protected:
    std::vector<std::string> warnings(std::string_view containing) const
    {
        std::vector<std::string> found;
        for (const std::string& text : log.texts())
            if (text.find(containing) != std::string::npos)
                found.push_back(text);
        return found;
    }
};

// An unknown opcode shows its next 32 bytes at most and ends the message;
// the next message is parsed as usual.
TEST_F(Dispatch, AnUnknownOpcodeEndsItsMessage)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    feed(protocol, "\x02" + std::string(40, '\x5A'));
    const auto lines = warnings("Unhandled opcode");
    ASSERT_EQ(lines.size(), 1u);
    std::string shown;
    for (int i = 0; i < 32; ++i)
        shown += "5A ";
    EXPECT_EQ(lines[0], "[1100] Unhandled opcode 0x02 (2) with 40 unread bytes; previous opcode: 0x-1 (-1); next bytes: " +
                            shown);
    feed(protocol, sw::body({sw::sessionEnd(3)}));
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"onSessionEnd(3)"});
}

// The script hook sees each opcode first: true consumes it wherever the
// script left the read position; false leaves the message as it was.
TEST_F(Dispatch, TheOpcodeHookConsumesOrPassesOn)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    exposeProtocol();
    run(R"(
        seen = {}
        function protocol.onOpcode(self, opcode, message)
            seen[#seen + 1] = opcode
            if opcode == 0x18 and #seen == 2 then message:getU8() message:getU8() message:getU8() message:getU8() message:getU8() end
            return opcode == 0x64
        end
    )");
    // 0x64 is consumed without reading: its byte 0x18 is the next opcode, whose
    // hook reads five bytes and passes it on, so the parser still reads reason 7.
    feed(protocol, "\x64" + sw::body({sw::sessionEnd(7), sw::sessionEnd(8), sw::sessionEnd(9)}));
    EXPECT_EQ(takeEvents(),
              (std::vector<std::string>{"onGameStart()", "onSessionEnd(7)", "onSessionEnd(8)", "onSessionEnd(9)"}));
    EXPECT_TRUE(warnings("Unhandled").empty());
}

// The hook keeps the missing-handler record of events: a miss is remembered
// until the scripts invalidate the cache, but a hook assigned on the protocol
// itself is asked from the next opcode on. Each way a hook can be provided is
// tried on a session of its own, whose protocol met the opcodes without one.
TEST_F(Dispatch, AnOpcodeHookProvidedLaterIsAskedAsTheCacheAllows)
{
    const auto seen = [] {
        g_lua.loadBuffer("return table.concat(seen, ' ')", "=seen");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    };
    struct Way
    {
        const char* provide;
        const char* remove;
        bool atOnce;
    };
    const Way ways[] = {
        {"function ProtocolGame:onOpcode(...) return hook(self, ...) end", "ProtocolGame.onOpcode = nil", false},
        {"function Protocol:onOpcode(...) return hook(self, ...) end", "Protocol.onOpcode = nil", false},
        {"rawset(ProtocolGame, 'onOpcode', hook)", "rawset(ProtocolGame, 'onOpcode', nil)", false},
        {"setmetatable(LuaObject, { __index = { onOpcode = hook } })", "setmetatable(LuaObject, nil)", false},
        {"setmetatable(Protocol, { __index = function(t, k) if k == 'onOpcode' then return hook end end })",
         "setmetatable(Protocol, { __index = LuaObject })", false},
        {"function ProtocolGame_fieldmethods.get_onOpcode() return hook end",
         "ProtocolGame_fieldmethods.get_onOpcode = nil", false},
        {"protocol.onOpcode = hook", "protocol.onOpcode = nil", true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.provide);
        const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
        exposeProtocol();
        run("seen = {} function hook(self, opcode) seen[#seen + 1] = opcode return false end");
        feed(protocol, sw::body({sw::ignoredU8(1)}));
        run(way.provide);
        const std::string hooked = sw::body({sw::ignoredU8(2), sw::ignoredU32(3), sw::sessionEnd(4)});
        feed(protocol, hooked);
        if (!way.atOnce) {
            EXPECT_EQ(seen(), "") << "the remembered miss answers until the cache is invalidated";
            takeEvents();
            LuaObject::invalidateEventCache();
            feed(protocol, hooked);
        }
        EXPECT_EQ(seen(), "168 157 24");
        EXPECT_THAT(takeEvents(), testing::Contains("onSessionEnd(4)")) << "the parsers still read what the hook passed on";
        run(way.remove);
        feed(protocol, sw::body({sw::ignoredU8(5)}));
        EXPECT_EQ(seen(), "168 157 24") << "a hook taken away is not asked";
        g_game.processDisconnect();
        pollSome();
    }
}

// A protocol whose class the scripts were never given asks nothing and
// remembers nothing: once the class is registered, a hook its class provides
// is asked from the next opcode on, with no invalidation.
TEST_F(Dispatch, AnOpcodeHookIsAskedFromTheFirstOpcodeAfterItsClassIsRegistered)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    g_lua.terminate();
    g_lua.init();
    feed(protocol, sw::body({sw::ignoredU8(1)}));
    EXPECT_FALSE(protocol->isHandlerMissing("onOpcode"));
    bindings::registerProtocol();
    bindings::registerInputMessage();
    bindings::registerOutputMessage();
    bindings::registerProtocolGame();
    run("seen = {} function ProtocolGame:onOpcode(opcode) seen[#seen + 1] = opcode return false end");
    feed(protocol, sw::body({sw::ignoredU8(2)}));
    g_lua.loadBuffer("return table.concat(seen, ' ')", "=seen");
    g_lua.protectedCall(0, 1);
    EXPECT_EQ(g_lua.popString(), "168");
}

// With statistics on, the opcodes of a message count under their own names
// once it ends; one slower than the slow-call limit is also kept alone.
TEST_F(Dispatch, StatisticsCountEachOpcodeByNameAndKeepASlowOne)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    exposeProtocol();
    // The monotonic clock the statistics read: the process's processor time
    // (os.clock) runs ahead of it while other threads work.
    g_lua.bindGlobalFunction("steadyMicros", [] { return stdext::steadyMicros(); });
    run(R"(
        function protocol.onOpcode(self, opcode, message)
            if opcode == 0x18 then
                local start = steadyMicros()
                while steadyMicros() - start < 3000 do end
            end
            return false
        end
    )");
    constexpr int Opcodes = 6;
    g_stats.clearAll();
    g_stats.resume();
    feed(protocol, sw::body({sw::ignoredU32(1), sw::ignoredU8(2), sw::ignoredU32(3), sw::sessionEnd(4)}));
    g_stats.pause();
    feed(protocol, sw::body({sw::ignoredU8(5)}));
    takeEvents();

    const std::string counted = g_stats.get(Opcodes, 10, false);
    EXPECT_THAT(counted, testing::HasSubstr("\n157 (0x9D)|2|"));
    EXPECT_THAT(counted, testing::HasSubstr("\n168 (0xA8)|1|")) << "paused, the last message is not counted";
    EXPECT_THAT(counted, testing::HasSubstr("\n24 (0x18)|1|"));
    // A loaded machine may make another opcode slow too.
    const std::vector<std::string> slow = splitLines(g_stats.getSlow(Opcodes, 10, 0, false));
    const auto hooked = std::find_if(slow.begin(), slow.end(),
                                     [](const std::string& line) { return line.starts_with("24 (0x18)|"); });
    ASSERT_NE(hooked, slow.end()) << g_stats.getSlow(Opcodes, 10, 0, false);
    const uint64_t micros = std::stoull(hooked->substr(hooked->find('|') + 1));
    EXPECT_GE(micros, 3000u);
    EXPECT_LT(micros, 1'000'000u) << "microseconds, not ticks";
    g_stats.clearAll();
}

// The opcode statistics as name -> {calls, microseconds}.
std::map<std::string, std::pair<uint64_t, uint64_t>> opcodeStatistics()
{
    constexpr int Opcodes = 6;
    std::map<std::string, std::pair<uint64_t, uint64_t>> rows;
    const std::vector<std::string> lines = splitLines(g_stats.get(Opcodes, 300, false));
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t first = lines[i].find('|');
        const size_t second = lines[i].find('|', first + 1);
        rows[lines[i].substr(0, first)] = {std::stoull(lines[i].substr(first + 1, second - first - 1)),
                                           std::stoull(lines[i].substr(second + 1))};
    }
    return rows;
}

// Small opcodes are timed only now and then, their time counted for the
// ones not timed. The first opcode of a message is always timed, so the same
// small opcode's time per call, read first in many messages and read among
// many in one, must agree: counted once for each sampled timing, it would
// come out about sixteen times smaller. Both are measured by the same clock
// in alternating rounds after a few rounds to warm up, and a loaded machine
// may stall a few rounds: the median of the ratios is what must agree. A
// first opcode runs on colder caches, so the two may differ by a few times,
// not by sixteen. Every call is counted.
TEST_F(Dispatch, StatisticsEstimateTheTimeOfSmallOpcodes)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1340"));
    constexpr uint64_t Calls = 2000;
    const std::string alone = sw::body({sw::ignoredU32(1)});
    std::vector<sw::Fields> many{sw::ignoredU8(2)};
    for (uint64_t i = 0; i < Calls; ++i)
        many.push_back(sw::ignoredU32(1));
    const std::string among = sw::body(many);

    // The microseconds per call of the one opcode in the ignoredU32 row.
    const auto perCall = [&](const std::function<void()>& feedAll) {
        g_stats.clearAll();
        g_stats.resume();
        feedAll();
        g_stats.pause();
        for (const auto& [name, row] : opcodeStatistics()) {
            if (row.first == Calls)
                return static_cast<double>(row.second) / Calls;
        }
        ADD_FAILURE() << "no row with " << Calls << " calls:\n" << g_stats.get(6, 300, false);
        return 0.0;
    };
    std::vector<double> ratios;
    for (int round = 0; round < 12; ++round) {
        const double exact = perCall([&] {
            for (uint64_t i = 0; i < Calls; ++i)
                feed(protocol, alone);
        });
        const double sampled = perCall([&] { feed(protocol, among); });
        if (round >= 3)
            ratios.push_back(exact > 0 ? sampled / exact : 0.0);
    }
    g_stats.clearAll();
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GT(median, 0.15) << testing::PrintToString(ratios);
    EXPECT_LT(median, 4.0) << testing::PrintToString(ratios);
}

// An opcode whose last timing was long is timed every time, wherever it
// stands in its message: each slow run is kept as a slow call.
TEST_F(Dispatch, AnOpcodeOnceSlowIsTimedEveryTime)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1340"));
    // The monotonic clock the statistics read: the process's processor time
    // (os.clock) runs ahead of it while other threads work.
    g_lua.bindGlobalFunction("steadyMicros", [] { return stdext::steadyMicros(); });
    run(R"(
        function g_game.onLoginError()
            local start = steadyMicros()
            while steadyMicros() - start < 3000 do end
        end
    )");
    g_stats.clearAll();
    g_stats.resume();
    feed(protocol, sw::body({sw::loginError("first")}));
    for (int i = 0; i < 3; ++i)
        feed(protocol, sw::body({sw::ignoredU8(1), sw::ignoredU8(2), sw::loginError("later")}));
    g_stats.pause();
    const std::vector<std::string> slow = splitLines(g_stats.getSlow(6, 10, 0, false));
    g_stats.clearAll();
    EXPECT_EQ(std::count_if(slow.begin(), slow.end(), [](const std::string& line) { return line.starts_with("20 (0x14)|"); }),
              4);
}

// Without feature 35 the first opcode above 50 starts the game, once, before
// it is dispatched; the login opcode 0x0A does not. With feature 35 only the
// enter-game message does.
TEST_F(Dispatch, TheGameStartsOnceAtItsOpcode)
{
    {
        const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
        feed(protocol, sw::body({sw::loginAnswer(sw::profile("1100 bare"), {}, 0x0A)}));
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onLogin()"});
        feed(protocol, sw::body({sw::ignoredU32(1), sw::ignoredU8(2)}));
        feed(protocol, sw::body({sw::ignoredU32(1)}));
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onGameStart()"});
        EXPECT_TRUE(protocol->isGameInitialized());
        ASSERT_EQ(sent->sent.size(), 1u);
        EXPECT_EQ(sent->sent[0], std::string("\xA0\x02\x00\x01", 4)) << "fight modes at game start";
        g_game.forceLogout();
        takeEvents();
    }
    {
        const Profile& profile = sw::profile("1340");
        const ProtocolGamePtr protocol = logging(profile);
        feed(protocol, sw::body({sw::ignoredU32(1), sw::pendingGame()}));
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onPendingGame()"});
        EXPECT_EQ(sent->sent.back(), "\x0F") << "the client asks to enter";
        feed(protocol, sw::body({sw::enterGame(), sw::enterGame()}));
        EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onEnterGame()", "onGameStart()", "onEnterGame()"}));
    }
}

// Gates of the dispatcher: 0x8A has no body below 1281; the ping opcodes
// swap with feature 24.
TEST_F(Dispatch, GatesChooseTheParser)
{
    Profile profile = sw::profile("1100 bare");
    const ProtocolGamePtr protocol = logging(profile);
    feed(protocol, "\x8A" + sw::body({sw::sessionEnd(1)}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onGameStart()", "onSessionEnd(1)"}));

    for (const bool serverPing : {false, true}) {
        SCOPED_TRACE(serverPing);
        g_game.setFeature(24, serverPing);
        profile.features = serverPing ? std::vector<uint8_t>{24} : std::vector<uint8_t>{};
        sent->sent.clear();
        feed(protocol, sw::body({sw::serverPing(profile)}));
        EXPECT_EQ(takeEvents(), std::vector<std::string>{"onPing()"});
        EXPECT_EQ(sent->sent, std::vector<std::string>{"\x1E"});
    }
}

// Extended opcode 0 enables sending them, whatever its buffer holds; 2 is a
// ping answer; the others go to the script field "onExtendedOpcode".
TEST_F(Dispatch, ExtendedOpcodes)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    exposeProtocol();
    run("function protocol.onExtendedOpcode(self, opcode, buffer) events[#events + 1] = opcode .. ':' .. buffer end");
    protocol->sendExtendedOpcode(5, "early");
    EXPECT_TRUE(sent->sent.empty());
    EXPECT_EQ(warnings("Unable to send extended opcode 5, extended opcodes are not enabled").size(), 1u);
    feed(protocol, sw::body({sw::extendedOpcode(0, "not empty"), sw::extendedOpcode(9, "hello")}));
    EXPECT_EQ(takeEvents(), std::vector<std::string>{"9:hello"});
    protocol->sendExtendedOpcode(5, "now");
    EXPECT_EQ(sent->sent, std::vector<std::string>{std::string("\x32\x05\x03\x00now", 7)});
}

// Later pairs of the feature list win; a number past the feature set is
// skipped with a warning and the rest still applies.
TEST_F(Dispatch, TheFeatureListAppliesInOrder)
{
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    feed(protocol, sw::body({sw::featureList({{1, 1}, {1, 0}, {200, 1}, {90, 1}}), sw::sessionEnd(4)}));
    EXPECT_FALSE(g_game.getFeature(1));
    EXPECT_TRUE(g_game.getFeature(90));
    EXPECT_EQ(warnings("feature 200").size(), 1u);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onGameStart()", "onSessionEnd(4)"}));
}

// A parser that runs out of message logs where and why, appends the same
// to the private "packet.log" of the write directory, drops the rest of the
// message and parses the next one.
TEST_F(Dispatch, AFailedParseIsLoggedAndTheSessionGoesOn)
{
    TemporaryDirectory dir{"zrc-packet-log"};
    ProtocolGame::setPacketLogDirectory(dir.path().string());
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    feed(protocol, sw::body({sw::sessionEnd(2)}) + std::string("\x16\x05\x00wait", 7));
    const auto errors = warnings("ProtocolGame parse message exception");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ProtocolGame parse message exception (9 bytes, 6 unread at pos 11, last opcode: 0x16 (22), "
                         "prev opcode: 0x18 (24), protocol: 1100): InputMessage eof reached\n"
                         "Next unread bytes: 05 00 77 61 69 74 \n");
    const std::string logged = dir.read("packet.log");
    EXPECT_EQ(logged, "[EXCEPTION] 6 unread bytes at pos: 11, protocol: 1100, current: 0x16 (22), prev: 0x18 (24), "
                      "error: InputMessage eof reached\nBytes: 05 00 77 61 69 74 \n");
    struct stat info{};
    ASSERT_EQ(::stat((dir.path() / "packet.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    feed(protocol, sw::body({sw::sessionEnd(3)}));
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onSessionEnd(2)", "onSessionEnd(3)"}));

    // The file keeps to its limit by one rotation.
    dir.write("packet.log", std::string(ProtocolGame::PacketLogLimit - 10, 'x'));
    feed(protocol, "\x16");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "packet.log.1"));
    EXPECT_LT(std::filesystem::file_size(dir.path() / "packet.log"), 1000u);
    ProtocolGame::setPacketLogDirectory({});
}

// Messages of the session: each reads its gated fields and tells scripts.
TEST_F(Dispatch, SessionMessagesReadTheirFields)
{
    struct Case
    {
        const char* profile;
        std::vector<sw::Fields> messages;
        std::vector<std::string> events;
    };
    const Profile& full = sw::profile("1100 full");
    const Profile& late = sw::profile("1530");
    Profile v845 = sw::profile("1100 bare");
    v845.client = 845;
    Profile v850 = v845;
    v850.client = 850;
    const Case cases[] = {
        {"1100 bare", {sw::loginError("denied"), sw::loginAdvice("advice")}, {"onLoginError(denied)", "onLoginAdvice(advice)"}},
        {"1522", {sw::loginError("denied"), sw::loginWait("busy", 9)}, {"onLoginError(denied)", "onLoginWait(busy,9)"}},
        {"1530", {sw::loginError("denied", 1)}, {"onLoginError(denied)"}},
        {"1530", {sw::loginError("denied")}, {"onLoginError(denied)"}},
        {"1100 bare", {sw::updateNeeded("abc"), sw::sessionEnd(1)}, {"onUpdateNeeded(abc)", "onSessionEnd(1)"}},
        {"1100 bare", {sw::npcChatWindowClose(), sw::sessionEnd(1)}, {"onNpcChatWindowClose()", "onSessionEnd(1)"}},
        {"1100 bare", {sw::npcChatWindow({}, {})}, {"onNpcChatWindow({buttons={} npcIds={}})"}},
        {"1100 bare",
         {sw::npcChatWindow({7, 4000000000u}, {{1, "Yes"}})},
         {"onNpcChatWindow({buttons={1={id=1 text=Yes}} npcIds={1=7 2=4000000000}})"}},
        {"1300", {sw::loginAnswer(sw::profile("1300"))}, {"onStoreInit(https://store.test/,25)", "onLogin()"}},
        {"1100 bare",
         {sw::twoIgnoredBytes(1, 2), sw::ignoredU32(3), sw::ignoredU8(4), sw::ignoredU32U8(5, 6), sw::sessionEnd(1)},
         {"onGameStart()", "onSessionEnd(1)"}},
        {"1100 bare",
         {sw::resourceBalance(31, 5), sw::resourceBalance(0, 6), sw::resourceBalance(34, 7), sw::sessionEnd(1)},
         {"onGameStart()", "onSessionEnd(1)"}},
        {"1100 bare", {sw::blessings(sw::profile("1100 bare"), 3, 0), sw::sessionEnd(1)}, {"onGameStart()", "onSessionEnd(1)"}},
        {"1530", {sw::blessings(late, 3, 1), sw::sessionEnd(1)}, {"onSessionEnd(1)"}},
        {"1530", {sw::gmActions(late, 1), sw::sessionEnd(1)}, {"onSessionEnd(1)"}},
        {"1100 full", {sw::gmActions(full, 1), sw::sessionEnd(1)}, {"onGMActions({10=1 11=1 12=1 13=1 14=1 15=1 16=1 17=1 18=1 19=1 1=1 20=1 2=1 3=1 4=1 5=1 6=1 7=1 8=1 9=1})", "onSessionEnd(1)"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.events.front());
        const ProtocolGamePtr protocol = logging(sw::profile(each.profile));
        feed(protocol, sw::body(each.messages));
        EXPECT_EQ(takeEvents(), each.events);
        EXPECT_TRUE(warnings("Unhandled").empty());
        EXPECT_TRUE(warnings("exception").empty());
        g_game.cancelLogin();
        takeEvents();
    }

    // The number of action flags follows the version below 1200.
    for (const auto& [profile, count] : {std::pair{v845, 23}, std::pair{v850, 20}}) {
        SCOPED_TRACE(profile.client);
        const ProtocolGamePtr protocol = logging(profile);
        feed(protocol, sw::body({sw::gmActions(profile, 0), sw::sessionEnd(1)}));
        EXPECT_EQ(g_game.getGMActions().size(), static_cast<size_t>(count));
        EXPECT_EQ(takeEvents().back(), "onSessionEnd(1)");
        g_game.cancelLogin();
    }
}

// The login answer sets the server beat and both flags; feature 111 takes
// away the bug-report byte, and a later 0x1A still sets the flag.
TEST_F(Dispatch, TheLoginAnswerSetsTheSessionValues)
{
    Profile profile = sw::profile("1340");
    const ProtocolGamePtr protocol = logging(profile);
    sw::LoginAnswer answer;
    answer.serverBeat = 40;
    answer.exivaOptions = 1;
    feed(protocol, sw::body({sw::loginAnswer(profile, answer)}));
    EXPECT_EQ(g_game.getServerBeat(), 40);
    EXPECT_FALSE(g_game.canReportBugs());
    EXPECT_TRUE(g_game.canExivaOptions());
    feed(protocol, sw::body({sw::bugReport(1)}));
    EXPECT_TRUE(g_game.canReportBugs());
}

// One login packet per connection: a second challenge is ignored.
TEST_F(Dispatch, ASecondChallengeIsIgnored)
{
    const Profile& profile = sw::profile("1404");
    const ProtocolGamePtr protocol = logging(profile);
    feed(protocol, sw::body({sw::challenge(profile, 1, 2), sw::challenge(profile, 3, 4)}));
    EXPECT_EQ(sent->sent, std::vector<std::string>{"\x0A"}) << "the record gets the opcode only";
    EXPECT_EQ(warnings("second login challenge").size(), 1u);
}

}
