/*
 * Checks how window actions turn into protocol messages: the task board, quick loot, inspection,
 * imbuing, exiva options and the market. The fixture goes online at version 1332 and hooks
 * onMarketLeave so that the event can be seen. Tables of cases pair a callable with what it should
 * send; the loops empty the recorder after each case, and in the task board test the warnings too,
 * so a stray message fails its own case. The last test runs after the game end and expects
 * silence.
 */
#include "CreatureFixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The player online with a connected recording protocol at a version that
// carries every field the windows send.
class GameWindowActions : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        field();
        g_game.setClientVersion(1332);
        g_game.setProtocolVersion(1332);
        g_game.enableFeature(32);
        player = goOnline(center);
        // The handler notes its own name in the events list, which is how the test sees from C++
        // that it was called.
        run("g_game.onMarketLeave = function() events[#events + 1] = 'onMarketLeave' end");
    }
    void TearDown() override
    {
        player = nullptr;
        CreatureFixture::TearDown();
    }

    // The warnings logged so far, each once taken.
    std::vector<std::string> takeWarnings()
    {
        std::vector<std::string> warnings;
        for (const LogCapture::Line& line : log.lines())
            if (line.level == Fw::LogWarning)
                warnings.push_back(line.text);
        // The log keeps its earlier lines, so the first seenWarnings entries are dropped. With two
        // taken before and a third logged since, three are collected, one is returned and the
        // count becomes 3. The log must not shrink between calls, or the range would pass the end
        // of the vector.
        warnings.erase(warnings.begin(), warnings.begin() + static_cast<std::ptrdiff_t>(seenWarnings));
        seenWarnings += warnings.size();
        return warnings;
    }

    LocalPlayerPtr player;
    // Counts warnings, not log lines, because it indexes the filtered list.
    size_t seenWarnings = 0;
};

TEST_F(GameWindowActions, TaskBoardActionsPickTheirOptionAndValues)
{
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sent;
        // Left out by cases that must log nothing; the comparison still runs for them.
        std::vector<std::string> warnings{};
    };
    // Difficulties go out one lower than in the UI, so weekly 1 is sent as 0 and bounty 2 as 1,
    // with 7 held at 3. Zero is logged and then sent as 1.
    const std::string zeroDifficulty = "ToServerDifficulty received invalid UI difficulty 0";
    // The first number after "task board" is the option, which does not follow the action number:
    // bounty 0 sends option 3. A bounty value of 300 is cut to 255, while a preferred race of 300
    // goes out whole. A zero race is refused without a warning, unlike an unknown action type.
    const std::vector<Case> cases = {
        {"bounty 0: claim", [] { g_game.bountyTaskAction(0, 9); }, {"task board 3"}},
        {"bounty 1: select", [] { g_game.bountyTaskAction(1, 300); }, {"task board 5 255"}},
        {"bounty 2: reward", [] { g_game.bountyTaskAction(2, 9); }, {"task board 6"}},
        {"bounty 3 with difficulty 0", [] { g_game.bountyTaskAction(3, 0); }, {"task board 2 1"}, {zeroDifficulty}},
        {"bounty 3 with difficulty 2", [] { g_game.bountyTaskAction(3, 2); }, {"task board 2 1"}},
        {"bounty 3 with difficulty 7", [] { g_game.bountyTaskAction(3, 7); }, {"task board 2 3"}},
        {"bounty 4: reroll", [] { g_game.bountyTaskAction(4, 9); }, {"task board 0"}},
        {"bounty 5: cancel", [] { g_game.bountyTaskAction(5, 9); }, {"task board 4"}},
        {"bounty 6", [] { g_game.bountyTaskAction(6, 9); }, {}, {"Unknown bounty task action type 6"}},
        {"weekly 0 with difficulty 1", [] { g_game.weeklyTaskAction(0, 1); }, {"task board 9 0"}},
        {"weekly 1", [] { g_game.weeklyTaskAction(1, 4); }, {"task board 8 4"}},
        {"weekly 2", [] { g_game.weeklyTaskAction(2, 4); }, {"task board 1"}},
        {"weekly 3", [] { g_game.weeklyTaskAction(3, 1); }, {}, {"Unknown weekly task action type 3"}},
        {"preferred 0", [] { g_game.bountyPreferredAction(0, 5, 6); }, {"task board 0"}},
        {"preferred 1", [] { g_game.bountyPreferredAction(1, 300, 6); }, {"task board 12 300"}},
        {"preferred 1 without a race", [] { g_game.bountyPreferredAction(1, 0, 6); }, {}},
        {"preferred (2, 5, 0)", [] { g_game.bountyPreferredAction(2, 5, 0); }, {}},
        {"preferred (2, 5, 6)", [] { g_game.bountyPreferredAction(2, 5, 6); }, {"task board 15 5 6"}},
        {"preferred (3, 5, 6)", [] { g_game.bountyPreferredAction(3, 5, 6); }, {"task board 16 5 6"}},
        {"preferred 4", [] { g_game.bountyPreferredAction(4, 5, 0); }, {"task board 13 5"}},
        {"preferred 5", [] { g_game.bountyPreferredAction(5, 5, 0); }, {"task board 14 5"}},
        {"preferred (6, 1, 1)", [] { g_game.bountyPreferredAction(6, 1, 1); }, {},
         {"Unknown bounty preferred action type 6"}},
        {"talisman 3", [] { g_game.bountyTalismanUpgrade(3); }, {"task board 7 3"}},
        {"talisman 4", [] { g_game.bountyTalismanUpgrade(4); }, {}, {"BountyTalismanUpgrade: invalid pathIndex 4"}},
        {"shop request", [] { g_game.taskHuntingShopRequest(); }, {"task board 10"}},
        {"shop purchase", [] { g_game.taskHuntingShopPurchase(200); }, {"task board 11 200 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(sender->take(), c.sent);
        EXPECT_EQ(takeWarnings(), c.warnings);
    }
}

TEST_F(GameWindowActions, RequestsThatDecideWhatToSend)
{
    const ItemPtr sword = Item::create(Rug);
    g_map.addThing(sword, center.offsetBy(0, 1, 0), -1);
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> sent;
    };
    // Without an item, quick loot fills the item's fields with zeros instead of refusing.
    // Character 0 and soulseal 0 send nothing, and inspect character writes its second argument
    // before the id.
    const std::vector<Case> cases = {
        {"quick loot without an item", [] { g_game.sendQuickLoot(1, nullptr); }, {"quick loot 1 0,0,0 0 0"}},
        {"quick loot of an item on the map", [&] { g_game.sendQuickLoot(1, sword); },
         {"quick loot 1 100,101,7 103 1"}},
        {"inspect character 0", [] { g_game.inspectCharacter(0, 1); }, {}},
        {"inspect character 5", [] { g_game.inspectCharacter(5, 1); }, {"inspect character 1 5"}},
        {"soulseal 0", [] { g_game.soulsealFightAction(0); }, {}},
        {"imbuement scroll: the kind only", [] { g_game.selectImbuementScroll(); }, {"imbuement item 2"}},
        {"imbuement item", [] { g_game.selectImbuementItem(3031, {1, 2, 3}, 4); },
         {"imbuement item 1 1,2,3 3031 4"}},
        {"exiva options not allowed", [] { g_game.sendExivaOptions(true, true, true, true, true, true, {}, {}, {}, {}); },
         {}},
        {"leave market", [] { g_game.leaveMarket(); }, {"leave market"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(sender->take(), c.sent);
    }
    // One event for the whole table: none of the other cases raises it.
    EXPECT_THAT(events(), ElementsAre("onMarketLeave"));

    // The table above shows such a call sending nothing; the permission is what lets it through.
    g_game.setCanUseExivaOptions(true);
    g_game.sendExivaOptions(true, false, false, false, false, false, {"Eve"}, {}, {}, {});
    EXPECT_THAT(sender->take(), ElementsAre("exiva options 1 0 0 0 0 0 [ \"Eve\" ] [ ] [ ] [ ]"));
}

TEST_F(GameWindowActions, LeavingTheMarketOfflineNeitherSendsNorRaises)
{
    g_game.processGameEnd();
    // Clears whatever the game end left behind, so the checks below see the two refused calls
    // alone.
    sender->take();
    events();
    g_game.leaveMarket();
    // Online, difficulty 0 would log a warning; the empty log shows that the online check comes
    // before the conversion.
    g_game.bountyTaskAction(3, 0);
    EXPECT_THAT(sender->take(), IsEmpty());
    EXPECT_THAT(events(), IsEmpty());
    EXPECT_THAT(takeWarnings(), IsEmpty()) << "a refused action logs nothing";
}

}
