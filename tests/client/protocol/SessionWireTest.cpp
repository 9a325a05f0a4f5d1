#include "SessionTestSupport.h"

#include "client/game/GameValueCasts.h"
#include "client/map/Position.h"

namespace {

using sessionwire::Profile;
namespace sw = sessionwire;

// Every writer of the test server reads back through the reference reader
// under its own layout, field for field and to the last byte.
TEST(SessionWire, EveryWriterRoundTripsThroughTheReferenceReader)
{
    for (const Profile& profile : sw::profiles()) {
        SCOPED_TRACE(profile.name);
        const std::vector<sw::Fields> messages = {
            sw::loginAnswer(profile), sw::pendingGame(), sw::enterGame(), sw::gmActions(profile, 1),
            sw::updateNeeded("sig"), sw::loginError("no", 1), sw::loginAdvice("hint"), sw::loginWait("wait", 5),
            sw::sessionEnd(2), sw::twoIgnoredBytes(1, 2), sw::bugReport(1), sw::offlineTrainingDialog(),
            sw::npcChatWindowClose(), sw::npcChatWindow({1, 2}, {{3, "ok"}}), sw::serverPing(profile),
            sw::pingAnswer(profile), sw::challenge(profile, 5, 6), sw::extendedOpcode(7, "x"),
            sw::featureList({{1, 1}}), sw::blessings(profile, 1, 1), sw::ignoredU32(1), sw::ignoredU8(1),
            sw::ignoredU32U8(1, 2), sw::resourceBalance(31, 1), sw::resourceBalance(0, uint64_t(1) << 40)};
        for (const sw::Fields& fields : messages) {
            const std::string bytes = sw::encode(fields);
            const std::optional<sw::Fields> read = sw::decode(bytes, fields);
            ASSERT_TRUE(read.has_value()) << int(fields[0].number);
            EXPECT_EQ(sw::encode(*read), bytes);
            EXPECT_FALSE(sw::decode(bytes.substr(0, bytes.size() - 1), fields).has_value()) << "a short message";
            EXPECT_FALSE(sw::decode(bytes + "!", fields).has_value()) << "a long message";
        }
    }
}

class FightModes : public SessionTest
{};

// The fight-mode message follows features 50 and 136; a ping with feature
// 25 is an extended opcode and no 0x1D.
TEST_F(FightModes, TheClientMessagesFollowTheirGates)
{
    const struct
    {
        std::vector<uint8_t> features;
        std::string bytes;
    } cases[] = {
        {{}, std::string("\xA0\x02\x00\x01", 4)},
        {{50}, std::string("\xA0\x02\x00\x01\x01", 5)},
        {{136}, std::string("\xA0\x00\x01\x01", 4)},
        {{50, 136}, std::string("\xA0\x00\x01\x01", 4)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.bytes.size());
        Profile profile = sw::profile("1100 bare");
        profile.features = each.features;
        const ProtocolGamePtr protocol = logging(profile);
        protocol->sendFightModes(2, 0, true, 1);
        ASSERT_EQ(sent->sent.size(), 1u);
        EXPECT_EQ(sent->sent[0], each.bytes);
        const sw::ClientMessage read = sw::decodeClientMessage(profile, sent->sent[0]);
        EXPECT_EQ(read.problem, "");
        sent->sent.clear();
        g_game.cancelLogin();
        sent->sent.clear();
    }
    Profile profile = sw::profile("1100 bare");
    profile.features = {25};
    const ProtocolGamePtr protocol = logging(profile);
    feed(protocol, sw::encode(sw::extendedOpcode(0, "")));
    protocol->sendPing();
    EXPECT_EQ(sent->sent, std::vector<std::string>{std::string("\x32\x02\x00\x00", 4)});
}

class GameSession : public SessionTest
{};

// Refusals of a login, and what a cancelled login leaves.
TEST_F(GameSession, LoginRefusalsAndCancel)
{
    auto refusal = [&] {
        try {
            loginTo("hang.test", 7171);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal(), "Must set a valid game protocol version before logging.");
    EXPECT_FALSE(g_game.getProtocolGame());
    const ProtocolGamePtr protocol = logging(sw::profile("1100 bare"));
    EXPECT_TRUE(g_game.isLogging());
    EXPECT_EQ(refusal(), "Unable to login into a world while already online or logging.");
    EXPECT_EQ(g_game.getProtocolGame(), protocol);

    g_game.cancelLogin();
    EXPECT_EQ(sent->sent, std::vector<std::string>{"\x14"});
    EXPECT_FALSE(g_game.getProtocolGame());
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_TRUE(takeEvents().empty()) << "no game end without a game";
}

// The OS code: a custom one wins; otherwise this platform is 10.
TEST_F(GameSession, TheOsCode)
{
    EXPECT_EQ(g_game.getOs(), 10);
    g_game.setCustomOs(5);
    EXPECT_EQ(g_game.getOs(), 5);
}

// Forwarders of server events that the game state keeps or passes on.
TEST_F(GameSession, ForwardedServerEvents)
{
    run(R"(
        for _, name in ipairs({'onFightModeChange', 'onChaseModeChange', 'onSafeFightChange', 'onPVPModeChange',
                               'onTalk', 'onTextMessage', 'onPlayerHelpersUpdate'}) do
            g_game[name] = function(...)
                local args = {}
                for i = 1, select('#', ...) do
                    local v = select(i, ...)
                    args[i] = type(v) == 'table' and (v.x .. '/' .. v.y .. '/' .. v.z) or tostring(v)
                end
                events[#events + 1] = name .. '(' .. table.concat(args, ',') .. ')'
            end
        end
    )");
    g_game.processPlayerModes(1, 2, false, 3);
    EXPECT_EQ(g_game.getFightMode(), 1);
    EXPECT_EQ(g_game.getChaseMode(), 2);
    EXPECT_FALSE(g_game.isSafeFight());
    EXPECT_EQ(g_game.getPVPMode(), 3);
    g_game.processTalk("Ana", 8, 1, "hi", 0, Position(100, 200, 7));
    g_game.processTextMessage(19, "welcome");
    g_game.processPlayerHelpersUpdate(4);
    g_game.processDeath(1, 30);
    EXPECT_TRUE(g_game.isDead());
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"onFightModeChange(1)", "onChaseModeChange(2)",
                                                      "onSafeFightChange(false)", "onPVPModeChange(3)",
                                                      "onTalk(Ana,8,1,hi,0,100/200/7)", "onTextMessage(19,welcome)",
                                                      "onPlayerHelpersUpdate(4)", "onDeath(1,30)"}));
    g_game.init();
    EXPECT_FALSE(g_game.isDead());
    EXPECT_EQ(g_game.getFightMode(), 2) << "the reset restores the modes";
}

// Creature names are capitalised word by word only with feature 22.
TEST_F(GameSession, CreatureNamesAreCapitalisedUnderTheirFeature)
{
    EXPECT_EQ(g_game.capitalizeCreatureName("old man"), "old man");
    g_game.enableFeature(22);
    const std::pair<const char*, const char*> cases[] = {
        {"old man", "Old Man"}, {"", ""}, {"a  b", "A  B"}, {"ürk ok", "ürk Ok"}, {"x-ray y", "X-ray Y"}};
    for (const auto& [name, capitalised] : cases)
        EXPECT_EQ(g_game.capitalizeCreatureName(name), capitalised) << name;
    g_game.disableFeature(22);
}

// The unjustified points reach scripts as a table of their seven counters.
TEST_F(GameSession, UnjustifiedPointsAsATable)
{
    UnjustifiedPoints points{1, 2, 3, 4, 5, 6, 7};
    luavalue_push(points);
    g_lua.setGlobal("points");
    run(R"(
        local names = {'killsDay', 'killsDayRemaining', 'killsWeek', 'killsWeekRemaining', 'killsMonth',
                       'killsMonthRemaining', 'skullTime'}
        for i, name in ipairs(names) do events[i] = name .. '=' .. tostring(points[name]) end
    )");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"killsDay=1", "killsDayRemaining=2", "killsWeek=3",
                                                      "killsWeekRemaining=4", "killsMonth=5", "killsMonthRemaining=6",
                                                      "skullTime=7"}));
}

}
