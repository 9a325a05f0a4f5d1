/*
 * Checks what the game sends to the server for chat, the VIP list, the party analyser, debug
 * reports and trades, and when it stays silent. The fixture goes online at version 1100 and adds
 * one VIP, id 5, which the VIP tests edit and remove. Tests call g_game and compare the text
 * records from sender->take(), which also empties the recorder, so a later take shows what came
 * after. Several tests make the refused calls first and expect an empty recorder before trying
 * accepted ones.
 */
#include "CreatureFixture.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class GameSocialActions : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        g_game.setClientVersion(1100);
        g_game.setProtocolVersion(1100);
        g_game.enableFeature(32);
        player = goOnline(center);
        g_game.processAddVip(5, "Eve", 1, "old", 2, false, {1});
    }
    // Drops the player before the base teardown runs, so the test holds no reference to it during
    // that step.
    void TearDown() override
    {
        player = nullptr;
        CreatureFixture::TearDown();
    }

    LocalPlayerPtr player;
};

// A private message needs both a receiver and a text; either one empty stops it.
TEST_F(GameSocialActions, TalkNeedsAText)
{
    g_game.talk("");
    g_game.talkPrivate(5, "", "hi");
    g_game.talkPrivate(5, "Eve", "");
    g_game.talkChannel(7, 3, "");
    EXPECT_THAT(sender->take(), IsEmpty());

    g_game.talk("hi");
    g_game.talkPrivate(5, "Eve", "hi");
    g_game.talkChannel(7, 3, "yo");
    EXPECT_THAT(sender->take(), ElementsAre("talk 1 \"hi\"", "talk 5 \"Eve\" \"hi\"", "talk 7 3 \"yo\""));
}

TEST_F(GameSocialActions, NamesMustNotBeEmpty)
{
    g_game.addVip("");
    g_game.openPrivateChannel("");
    g_game.inviteToOwnChannel("");
    g_game.excludeFromOwnChannel("");
    EXPECT_THAT(sender->take(), IsEmpty());
    g_game.addVip("Bob");
    g_game.openPrivateChannel("Bob");
    EXPECT_THAT(sender->take(), ElementsAre("add vip \"Bob\"", "private channel \"Bob\""));
}

// An empty sent list says nothing about the entry: without feature 52 the edit still changes it
// locally.
struct VipEdit
{
    const char* what;
    std::vector<uint8_t> features;
    uint32_t id;
    std::vector<std::string> sent;
};

TEST_F(GameSocialActions, EditingAVipChangesTheEntryAndSendsByFeature)
{
    const std::vector<VipEdit> cases = {
        {"unknown id", {52, 96}, 6, {}},
        {"without 52", {}, 5, {}},
        {"with 52, without 96", {52}, 5, {"edit vip 5 \"new\" 9 1"}},
        {"with 52 and 96", {52, 96}, 5, {"edit vip 5 \"new\" 9 1 [ 2 3 ]"}},
    };
    for (const VipEdit& edit : cases) {
        SCOPED_TRACE(edit.what);
        // Adding id 5 again leaves one entry, which the size check below relies on.
        g_game.processAddVip(5, "Eve", 1, "old", 2, false, {1});
        for (const uint8_t feature : edit.features)
            g_game.enableFeature(feature);
        g_game.editVip(edit.id, "new", 9, true, {2, 3});
        EXPECT_EQ(sender->take(), edit.sent);
        const auto& vips = g_game.getVips();
        ASSERT_EQ(vips.size(), 1u) << "nothing added";
        const Game::Vip& vip = vips.at(5);
        if (edit.id == 5) {
            EXPECT_EQ(vip.description, "new");
            EXPECT_EQ(vip.iconId, 9u);
            EXPECT_TRUE(vip.notifyLogin);
            EXPECT_EQ(vip.groups, (std::vector<uint8_t>{2, 3})) << "kept even when not sent";
            EXPECT_EQ(vip.name, "Eve");
        } else {
            EXPECT_EQ(vip.description, "old");
        }
        // The first case turns on 52 and 96 and the second expects silence because 52 is off, so
        // features must not carry over.
        for (const uint8_t feature : edit.features)
            g_game.disableFeature(feature);
    }
}

// An unknown id sends nothing; a known one is erased in the call that sends the message, with no
// reply awaited.
TEST_F(GameSocialActions, ARemovedVipIsGoneBeforeTheServerAnswers)
{
    g_game.removeVip(6);
    EXPECT_THAT(sender->take(), IsEmpty());
    g_game.removeVip(5);
    EXPECT_TRUE(g_game.getVips().empty());
    EXPECT_THAT(sender->take(), ElementsAre("remove vip 5"));
}

TEST_F(GameSocialActions, PartyAnalyserActionsCarryNoPrices)
{
    g_game.sendPartyAnalyzerReset();
    g_game.sendPartyAnalyzerPriceType();
    g_game.sendPartyAnalyzerPriceValue();
    EXPECT_THAT(sender->take(), ElementsAre("analyser 0", "analyser 1", "analyser 2"));
}

TEST_F(GameSocialActions, ADebugReportNeedsOnlyAProtocol)
{
    // The report goes out although the game has ended; taking the protocol away is what stops it.
    g_game.processGameEnd();
    sender->connect();
    g_game.debugReport("a", "b", "c", "d");
    EXPECT_THAT(sender->take(), ElementsAre("debug report \"a\" \"b\" \"c\" \"d\""));
    g_game.setProtocolGame(nullptr);
    g_game.debugReport("a", "b", "c", "d");
    EXPECT_THAT(sender->take(), IsEmpty());
}

TEST_F(GameSocialActions, TradesAndItemsNeedTheirObjects)
{
    // Buying passes the raw count field, selling and item information the
    // computed subtype (0 for a plain item at 1100).
    const ItemPtr stone = Item::create(Stone);
    // A count of 6 tells the two apart: the buy record carries 6, the sell and item info records
    // 0.
    stone->setCount(6);
    // The trade message names the stone by its place, 100,101,7, so it has to lie on the map.
    g_map.addThing(stone, center.offsetBy(0, 1, 0), -1);
    const auto rat = being(3);
    g_game.requestTrade(stone, nullptr);
    g_game.requestTrade(nullptr, rat);
    g_game.inspectNpcTrade(nullptr);
    g_game.buyItem(nullptr, 1, false, false);
    g_game.sellItem(nullptr, 1, false);
    g_game.requestItemInfo(nullptr, 1);
    EXPECT_THAT(sender->take(), IsEmpty());

    g_game.requestTrade(stone, rat);
    g_game.inspectNpcTrade(stone);
    g_game.buyItem(stone, 4, true, false);
    g_game.sellItem(stone, 2, true);
    g_game.requestItemInfo(stone, 1);
    EXPECT_THAT(sender->take(), ElementsAre("request trade 100,101,7 101 1 3", "inspect npc trade 101 1",
                                            "buy 101 6 4 1 0", "sell 101 0 2 1", "item info 0 101 1"));
}

}
