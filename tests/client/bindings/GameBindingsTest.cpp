/*
 * Runs Lua chunks against the real g_game table and checks what comes out on the C++ side. A call
 * can show up in three places: the recording protocol, whose messages sender->take() hands over,
 * the Lua list of raised event names, and the captured log. The tests for lists and online edges
 * start a session first and then empty both recorders, so that what the start itself produced is
 * not mistaken for the effect of the calls under test. Offline checks skip processGameStart, which
 * is what turns the session on.
 */
#include "../world/CreatureFixture.h"
#include "client/core/ClientLuaFunctions.h"
#include "client/core/GameConfig.h"
#include "client/world/Container.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The whole game table in a world with the player, a connected recording
// protocol and every event raised on g_game noted by name in "raised".
class GameBindings : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        // The limit has to go up before version 1332 is set below. g_gameConfig is a global that
        // outlives the test, so TearDown puts back 740, the value a fresh GameConfig starts with.
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(1332);
        g_game.setProtocolVersion(1332);
        g_game.enableFeature(32);
        // The fixture put a plain table in its place.
        bindings::registerGame();
        // Lua asks __index just for keys the table lacks, so registered entries are still called
        // directly. A missing name such as onMarketLeave yields a function that notes it, while
        // another missing name yields nil and fails when called.
        run("raised = {}\n"
            "setmetatable(g_game, {__index = function(_, name)\n"
            "  if type(name) == 'string' and name:sub(1, 2) == 'on' then\n"
            "    return function() raised[#raised + 1] = name end\n"
            "  end\n"
            "end})");
        player = being<LocalPlayer>(7);
        g_game.setLocalPlayer(player);
        g_map.addThing(player, center, -1);
    }
    void TearDown() override
    {
        // The reference is dropped before the base tears down, so this fixture no longer holds the
        // creature at that point.
        player = nullptr;
        CreatureFixture::TearDown();
        g_gameConfig.setLastSupportedVersion(740);
    }

    // Reading also empties the list, so each call answers with the events since the last one, and
    // a bare call discards them. The noting function looks up the global "raised" whenever it
    // runs, so putting a new table there is enough.
    static std::vector<std::string> raised()
    {
        const auto names = eval<std::vector<std::string>>("raised");
        run("raised = {}");
        return names;
    }

    // A script error of the chunk, or "" when it ran.
    static std::string errorOf(const std::string& code)
    {
        // The chunk runs with no arguments and no results. On failure the message is left on the
        // Lua stack, and popString both reads it and takes it off.
        g_lua.loadBuffer(code, "=test");
        if (g_lua.pcall(0, 0) == 0)
            return "";
        return g_lua.popString();
    }

    LocalPlayerPtr player;
};

// Offline with a player and a connected protocol: only the online flag fails.
TEST_F(GameBindings, EveryGatedEntryDoesNothingWhileOffline)
{
    ASSERT_FALSE(g_game.isOnline());
    // Granted up front so that sendExivaOptions cannot be stopped by this permission instead of by
    // the online flag.
    g_game.setCanUseExivaOptions(true);
    // Each name is called with exactly 11 values, nil where args gives none. The explicit bounds
    // of unpack matter because a list like that of move begins with nil, where the length operator
    // is unreliable. A script error or an answer other than nil is collected under the name of its
    // entry; walk and open are expected to give false and -1 instead. A name with no binding also
    // lands in the results, as a call of nil.
    run("P = {x = 100, y = 100, z = 7}\n"
        "gated = [[walk autoWalk forceWalk turn stop look move moveToParentContainer rotate wrap use useWith useInventoryItem useInventoryItemWith open openParent close refreshContainer attack follow cancelAttackAndFollow talk talkChannel talkPrivate openPrivateChannel requestChannels joinChannel leaveChannel closeNpcChannel openOwnChannel inviteToOwnChannel excludeFromOwnChannel partyInvite partyJoin partyRevokeInvitation partyPassLeadership partyLeave partyShareExperience sendPartyAnalyzerReset sendPartyAnalyzerPriceType sendPartyAnalyzerPriceValue requestOutfit changeOutfit addVip removeVip editVip editVipGroups setChaseMode setFightMode setPVPMode setSafeFight inspectNpcTrade buyItem sellItem closeNpcTrade requestTrade inspectTrade acceptTrade rejectTrade openRuleViolation closeRuleViolation cancelRuleViolation reportBug reportRuleViolation editText editList requestQuestLog requestQuestLine equipItem equipItemId mount requestItemInfo changeMapAwareRange sendExivaOptions answerModalDialog browseField seekInContainer buyStoreOffer sendRequestStoreSearch sendRequestStoreOfferById sendRequestStorePremiumBoost sendRequestUsefulThings sendRequestStoreHome requestTransactionHistory requestStoreOffers openStore transferCoins openTransactionHistory leaveMarket browseMarket createMarketOffer cancelMarketOffer acceptMarketOffer preyAction preyRequest bountyTaskAction weeklyTaskAction taskHuntingShopRequest taskHuntingShopPurchase bountyTalismanUpgrade bountyPreferredAction soulsealFightAction openPortableForgeRequest forgeRequest sendForgeBrowseHistoryRequest applyImbuement clearImbuement closeImbuingWindow selectImbuementItem selectImbuementScroll stashWithdraw stashStowItem requestHighscore imbuementDurations requestBless sendQuickLoot requestQuickLootBlackWhiteList openContainerQuickLoot sendGmTeleport inspectionNormalObject inspectionObject inspectCharacter requestBestiary requestBestiaryOverview requestBestiarySearch BuyCharmRune requestCharacterInfo requestBosstiaryInfo requestBossSlootInfo requestBossSlotAction sendStatusTrackerBestiary sendCyclopediaHouseAuction sendOpenRewardWall requestOpenRewardHistory requestGetRewardDaily sendRequestTrackerQuestLog openWheel sendApplyWheelPoints gemAction sendWeaponProficiencyAction sendWeaponProficiencyApply sendStartOfflineTraining sendTutorialChangeVocation]]\n"
        // Arguments that nil does not stand for; numbers, texts, flags and
        // objects read nil as 0, '', false and none.
        "args = {\n"
        "  move = {nil, P, 1}, autoWalk = {{0, 1}, P}, sendGmTeleport = {P}, browseField = {P},\n"
        "  changeOutfit = {{type = 1}}, editVip = {1, '', 0, false, {1}}, stashStowItem = {P, 1, 1, 1, 0},\n"
        "  selectImbuementItem = {1, P, 1}, openContainerQuickLoot = {0, 1, P, 1, 1, false},\n"
        "  inspectionNormalObject = {P}, requestQuickLootBlackWhiteList = {1, 1, {1}},\n"
        "  requestBestiaryOverview = {'a', true, {1}}, requestGetRewardDaily = {1, {[2] = 3}},\n"
        "  sendRequestTrackerQuestLog = {{1}, true, true, 1}, sendApplyWheelPoints = {{1}, 1, 1, 1, 1},\n"
        "  sendWeaponProficiencyApply = {1, {1}, {1}},\n"
        "  sendExivaOptions = {true, true, true, true, true, true, {'a'}, {'b'}, {'c'}, {'d'}},\n"
        "  walk = {0}, talk = {'hi'}, bountyTaskAction = {3, 0}, weeklyTaskAction = {0, 0},\n"
        "  bountyTalismanUpgrade = {9}, bountyPreferredAction = {9, 1, 1}, soulsealFightAction = {5},\n"
        "  inspectCharacter = {5, 1}, sendStartOfflineTraining = {1}, inspectionObject = {1, 1, 1},\n"
        "}\n"
        "neutral = {walk = false, open = -1}\n"
        "results = {}\n"
        "count = 0\n"
        "for name in gated:gmatch('%S+') do\n"
        "  count = count + 1\n"
        "  local a = args[name] or {}\n"
        "  local ok, result = pcall(g_game[name], unpack(a, 1, 11))\n"
        "  if not ok then results[#results + 1] = name .. ': ' .. tostring(result)\n"
        "  elseif result ~= neutral[name] then results[#results + 1] = name .. ' gave ' .. tostring(result) end\n"
        "end");
    // Pins the number of names tried, so a list that splits wrongly or loses an entry cannot pass
    // with empty results. It must change along with the list.
    EXPECT_EQ(eval<int>("count"), 143);
    EXPECT_THAT(eval<std::vector<std::string>>("results"), IsEmpty());
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(raised(), IsEmpty());
    EXPECT_EQ(log.count(Fw::LogWarning), 0) << "no refused action logs";
    EXPECT_EQ(log.count(Fw::LogError), 0);
}

TEST_F(GameBindings, ScriptsHandListsMapsAndNameTablesToTheirRequests)
{
    g_game.processGameStart();
    sender->take();
    raised();
    g_game.setCanUseExivaOptions(true);
    // The arguments are chosen to show what the conversion does with them. The reward map is
    // written 5 then 3 but arrives by ascending key, "3 1 5 2". The two proficiency lists are
    // joined in pairs, 1 with 4 and 2 with 5, and the 3 that has no partner is dropped.
    run("g_game.requestGetRewardDaily(1, {[5] = 2, [3] = 1})\n"
        "g_game.requestQuickLootBlackWhiteList(1, 5, {7, 8})\n"
        "g_game.sendExivaOptions(true, false, false, false, false, true, {'Eve'}, {}, {'A', 'B'}, {})\n"
        "g_game.sendWeaponProficiencyApply(3031, {1, 2, 3}, {4, 5})\n"
        "g_game.requestBestiaryOverview('Mammals', true, {1, 2})\n"
        "g_game.leaveMarket()");
    EXPECT_THAT(sender->take(), ElementsAre("daily reward 1 [ 3 1 5 2 ]", "loot list 1 [ 7 8 ]",
                                            "exiva options 1 0 0 0 0 1 [ \"Eve\" ] [ ] [ \"A\" \"B\" ] [ ]",
                                            "proficiency 3 3031 [ 1 4 2 5 ]", "bestiary overview 1 [ 1 2 ]",
                                            "leave market"));
    // Of the six requests, leaving the market is the one that also raises an event.
    EXPECT_THAT(raised(), ElementsAre("onMarketLeave"));

    // The session is online here, so this refusal does not come from the flag the offline test
    // covers.
    EXPECT_FALSE(eval<bool>("g_game.walk(8)"));
    EXPECT_THAT(raised(), IsEmpty());
    EXPECT_THAT(sender->take(), IsEmpty());
}

TEST_F(GameBindings, VipsReachScriptsAsSixValueTables)
{
    // The id 5 becomes the key in the table of getVips and is not repeated among the six values.
    // The group list {3, 4} stays a nested table at place 6.
    g_game.processAddVip(5, "Eve", 1, "friend", 2, true, {3, 4});
    run("local vip = g_game.getVips()[5]\n"
        "summary = vip[1] .. ' ' .. vip[2] .. ' ' .. vip[3] .. ' ' .. vip[4] .. ' ' .. tostring(vip[5]) .. ' ' ..\n"
        "  table.concat(vip[6], ',') .. ' ' .. #vip");
    EXPECT_EQ(eval<std::string>("summary"), "Eve 1 friend 2 true 3,4 6");
}

TEST_F(GameBindings, SessionAndVersionEntriesRaiseScriptErrors)
{
    struct Case
    {
        const char* code;
        const char* error;
    };
    // Without a session: no game protocol.
    g_game.setProtocolGame(nullptr);
    // A version of 0 is accepted by the setter, and the error comes from the login or playback
    // that follows in the same chunk.
    const Case offline[] = {
        {"g_game.setClientVersion(739)", "Client version 739 not supported"},
        {"g_game.setProtocolVersion(739)", "Protocol version 739 not supported"},
        {"g_game.setProtocolVersion(0) g_game.loginWorld('a', 'b', 'w', 'h', 7171, 'c', '', '', '')",
         "Must set a valid game protocol version before logging."},
        {"g_game.setProtocolVersion(0) g_game.playRecord('x.record')",
         "Must set a valid game protocol version before logging."},
    };
    // A substring is compared because Lua may put the chunk name and line in front of the message.
    for (const Case& c : offline) {
        SCOPED_TRACE(c.code);
        EXPECT_THAT(errorOf(c.code), HasSubstr(c.error));
    }
    EXPECT_EQ(errorOf("g_game.setClientVersion(0)"), "");
    // The cases above left both versions at 0. They have to be restored before the session starts,
    // since changing them while online is an error.
    g_game.setClientVersion(1332);
    g_game.setProtocolVersion(1332);

    // The protocol was set to null at the top of the test, so the sender is connected before the
    // game starts.
    sender->connect();
    g_game.processGameStart();
    const Case online[] = {
        {"g_game.setClientVersion(1100)", "Unable to change client version while online"},
        {"g_game.setProtocolVersion(1100)", "Unable to change protocol version while online"},
        {"g_game.loginWorld('a', 'b', 'w', 'h', 7171, 'c', '', '', '')",
         "Unable to login into a world while already online or logging."},
        {"g_game.playRecord('x.record')", "Unable to login into a world while already online or logging."},
    };
    for (const Case& c : online) {
        SCOPED_TRACE(c.code);
        EXPECT_THAT(errorOf(c.code), HasSubstr(c.error));
    }
    EXPECT_EQ(errorOf("g_game.setClientVersion(1332)"), "") << "the current version is no change";
}

TEST_F(GameBindings, OnlineEdgesSeenFromScripts)
{
    g_game.processGameStart();
    sender->take();
    // Ids 0 and 1 are taken, which makes 2 the first free one for the open call below.
    for (const uint8_t id : {0, 1})
        g_game.setContainer(id, std::make_shared<Container>(id, 8, "bag", Item::create(Rug), false, true, false, 0, 0));
    const ItemPtr rug = Item::create(Rug);
    g_map.addThing(rug, center.offsetBy(0, 1, 0), -1);
    luavalue_push(rug);
    g_lua.setGlobal("rug");
    luavalue_push(player);
    g_lua.setGlobal("me");
    raised();

    // The message starts with the position of the rug, one step along y from the player at
    // 100,100,7, and ends with the same 2 that the script gets back.
    EXPECT_EQ(eval<int>("g_game.open(rug, nil)"), 2) << "the lowest free container id";
    EXPECT_THAT(sender->take(), ElementsAre("use 100,101,7 103 1 2"));
    // Calls refused although the session is online, among them an empty text, an unknown VIP, an
    // attack on the player itself and a path of 128 steps.
    run("g_game.talk('')\n"
        "g_game.setPVPMode(1)\n"
        "g_game.editVip(99, 'x', 1, true, {})\n"
        "g_game.attack(me)\n"
        "local path = {} for i = 1, 128 do path[i] = 1 end\n"
        "g_game.autoWalk(path, {x = 100, y = 100, z = 7})");
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(raised(), IsEmpty());
    EXPECT_EQ(log.count(Fw::LogError, "Auto walk path too great"), 1);

    // 127 steps is the longest path accepted, one less than the path refused above. The record
    // shows the full length but just eight of the steps.
    run("local path = {} for i = 1, 127 do path[i] = 1 end\n"
        "g_game.autoWalk(path, {x = 100, y = 100, z = 7})");
    EXPECT_THAT(sender->take(), ElementsAre("autowalk 127 11111111"));
    EXPECT_THAT(raised(), ElementsAre("onAutoWalk"));
}

}
